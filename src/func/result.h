#pragma once

#include <string>
#include <utility>
#include <variant>

namespace tabfunc {

/// Why a request was refused: one short sentence for the user.
struct refusal {
  std::string why;
};

/// What a request gives: its value, or the reason it was refused. A refusal
/// is made with `refused("...")`, which converts to any result.
template <class T>
class [[nodiscard]] result {
 public:
  result(T value)
      : state_(std::in_place_index<0>, std::move(value)) {}            // NOLINT: implicit by design
  result(refusal r) : state_(std::in_place_index<1>, std::move(r)) {}  // NOLINT: implicit by design

  bool ok() const { return state_.index() == 0; }
  explicit operator bool() const { return ok(); }

  /// The value; only when ok().
  T& value() & { return std::get<0>(state_); }
  const T& value() const& { return std::get<0>(state_); }
  T&& value() && { return std::get<0>(std::move(state_)); }
  T* operator->() { return &value(); }
  const T* operator->() const { return &value(); }
  T& operator*() & { return value(); }
  const T& operator*() const& { return value(); }

  /// The reason of a refusal; empty when ok().
  const std::string& why() const {
    static const std::string none;
    return ok() ? none : std::get<1>(state_).why;
  }

 private:
  std::variant<T, refusal> state_;
};

/// A request that gives nothing but success or a refusal.
template <>
class [[nodiscard]] result<void> {
 public:
  result() = default;
  result(refusal r) : why_(std::move(r.why)), ok_(false) {}  // NOLINT: implicit by design

  bool ok() const { return ok_; }
  explicit operator bool() const { return ok_; }
  const std::string& why() const { return why_; }

 private:
  std::string why_;
  bool ok_ = true;
};

inline refusal refused(std::string why) { return {std::move(why)}; }

}  // namespace tabfunc
