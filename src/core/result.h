#pragma once

#include <string>
#include <string_view>
#include <utility>
#include <variant>

namespace tabfunc {

/// Why a request gave no value: refused for a reason of its own, or
/// cancelled because its caller asked it to stop.
enum class refusal_kind { refused, cancelled };

/// The sentence a cancelled request gives.
inline constexpr std::string_view cancelled_reason = "cancelled";

/// Why a request gave no value: its kind and one short sentence for the user.
struct refusal {
  std::string why;
  refusal_kind kind = refusal_kind::refused;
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

  /// Whether the request stopped because its caller asked it to.
  bool cancelled() const { return !ok() && std::get<1>(state_).kind == refusal_kind::cancelled; }

  /// The refusal, kind and sentence, to pass on; only when !ok().
  const refusal& failure() const { return std::get<1>(state_); }

 private:
  std::variant<T, refusal> state_;
};

/// A request that gives nothing but success or a refusal.
template <>
class [[nodiscard]] result<void> {
 public:
  result() = default;
  result(refusal r)  // NOLINT: implicit by design
      : why_(std::move(r.why)), kind_(r.kind), ok_(false) {}

  bool ok() const { return ok_; }
  explicit operator bool() const { return ok_; }
  const std::string& why() const { return why_; }
  bool cancelled() const { return !ok_ && kind_ == refusal_kind::cancelled; }
  /// The refusal, kind and sentence, to pass on; only when !ok().
  refusal failure() const { return {why_, kind_}; }

 private:
  std::string why_;
  refusal_kind kind_ = refusal_kind::refused;
  bool ok_ = true;
};

/// A refusal for a reason of the request's own.
inline refusal refused(std::string why) { return {std::move(why), refusal_kind::refused}; }

/// The refusal of a request stopped by its caller.
inline refusal cancelled() { return {std::string(cancelled_reason), refusal_kind::cancelled}; }

}  // namespace tabfunc
