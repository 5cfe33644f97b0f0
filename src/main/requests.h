#pragma once

#include <string>
#include <string_view>

#include "core/result.h"
#include "func/fit.h"
#include "func/func.h"
#include "main/menu_input.h"
#include "main/menu_io.h"
#include "main/messages.h"

namespace tabfunc {

/// How a request ended, told by the menu once.
struct outcome {
  enum class kind { done, refused, cancelled };
  kind how = kind::done;
  std::string line;  ///< why it did nothing; empty when done
};

/// The five slots of the dialogue and the requests on them: loading a table,
/// the sum, difference and product kept in their slots and written, and the
/// interpolation and the line of the sum, written. A request that does
/// nothing leaves every slot and the named file as they were.
class requests {
 public:
  requests(const menu_io& io, menu_input& input, message_board& messages)
      : io_(io), input_(input), messages_(messages) {}

  /// Carries out the choice read: one line a menu entry.
  outcome carry_out(const choice_read& choice);

 private:
  // The results kept in a slot of their own.
  enum class kept { sum, difference, product };

  // What the menu knows of a loaded table.
  struct loaded_table {
    bool loaded = false;
    std::string name;  // the file's, as a message quotes it
  };

  outcome show_help();
  outcome load(func& slot, loaded_table& table, std::string_view which);
  outcome compute_and_keep(kept which);
  template <class Compute>
  outcome compute_and_write(std::string_view what, Compute compute);
  outcome write_result(const func& table, const typed_name& name, std::string_view what);
  template <class Operation>
  auto as_request(Operation op) -> decltype(op());
  template <class Computed>
  outcome not_computed(const Computed& computed, const result<typed_name>& name,
                       std::string_view what) const;
  // "; NAME is left as it was" where the file `name` names exists; empty
  // where there is none to leave.
  std::string left_as_it_was(const typed_name& name) const;

  func& slot(kept which);
  slice_options slices() const;
  result<func> inter_of_sum() const;
  result<line_fit> line_of_sum() const;
  void remark(const func& /*table*/, std::string_view /*what*/) {}
  void remark(const line_fit& fit, std::string_view what);

  const menu_io& io_;
  menu_input& input_;
  message_board& messages_;
  loaded_table first_;
  loaded_table second_;
  bool sum_made_ = false;
  // Whether a table was loaded since the sum in newf3 was made, and from
  // which files that sum came.
  bool sum_outdated_ = false;
  std::string sum_of_;
  func newf1;
  func newf2;
  func newf3;
  func newf4;
  func newf5;
};

}  // namespace tabfunc
