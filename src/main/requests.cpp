/*
 * Turns a menu choice into a request: asks for a file name, loads or computes inside as_request,
 * and returns one outcome for the menu to tell, while side notes go to the message board. The func
 * members carry state between choices: two loaded tables and the sum, difference and product made
 * from them, with the interpolation and the line reading only the sum. New tables are built aside
 * and moved into their slot once the load or computation has succeeded. Loading a table after a
 * sum was made marks that sum outdated but keeps it usable.
 */
#include "main/requests.h"

#include <cstdint>
#include <new>
#include <optional>
#include <utility>

#include "core/text.h"
#include "func/notes.h"
#include "main/help.h"
#include "main/note_words.h"
#include "platform/file_system.h"

namespace tabfunc {

namespace {

std::string points(int n) { return std::to_string(n) + (n == 1 ? " point" : " points"); }

outcome done() { return {}; }
outcome refused_with(std::string line) { return {outcome::kind::refused, std::move(line)}; }
outcome cancelled_with(std::string line) { return {outcome::kind::cancelled, std::move(line)}; }

outcome not_a_choice(std::string_view typed) {
  return refused_with(quoted(typed) + " is not a choice: type 1 to 8");
}

std::string missing_name(std::string_view what) {
  return "input ended where the file name for " + std::string(what) + " was due";
}

std::string result_prompt(std::string_view what) {
  return "file to write the " + std::string(what) + " to: ";
}

std::string no_file_written(std::string_view what) {
  return "the " + std::string(what) + " cancelled: no file was written";
}

outcome cancelled_at_name(std::string_view what) { return cancelled_with(no_file_written(what)); }

// These two overloads let compute_and_write pass either kind of result to write_result: a table as
// it is, or the line inside a fit.
const func& table_of(const func& t) { return t; }
const func& table_of(const line_fit& fit) { return fit.line; }

// The name of each kept result and the operation that makes it.
struct kept_operation {
  std::string_view what;
  func::arithmetic_op op;
};

}  // namespace

outcome requests::carry_out(const choice_read& choice) {
  switch (choice.picked) {
    case choice::load_first: return load(newf1, first_, "the first table");
    case choice::load_second: return load(newf2, second_, "the second table");
    case choice::sum: return compute_and_keep(kept::sum);
    case choice::difference: return compute_and_keep(kept::difference);
    case choice::product: return compute_and_keep(kept::product);
    case choice::interpolation: return compute_and_write("interpolation", &requests::inter_of_sum);
    case choice::line: return compute_and_write("line", &requests::line_of_sum);
    case choice::help: return show_help();
    case choice::none:
    case choice::end: break;
  }
  // The choices none and end arrive here too, and are refused with the text that was typed.
  return not_a_choice(choice.text);
}

outcome requests::show_help() {
  const auto state_of = [](const loaded_table& table, const func& t) {
    return slot_state{table.loaded, table.name, t.get_n(), t.get_a(), t.get_b(), t.get_dx()};
  };
  messages_.show(help_text(
      {state_of(first_, newf1), state_of(second_, newf2), sum_made_, !sum_outdated_, sum_of_},
      io_.numbers));
  return done();
}

func& requests::slot(kept which) {
  switch (which) {
    case kept::sum: return newf3;
    case kept::difference: return newf4;
    case kept::product: return newf5;
  }
  // No enumerator gets this far; the return only keeps the function from ending without a value.
  return newf3;
}

// The computations get the count of threads main resolved.
slice_options requests::slices() const {
  slice_options slices;
  slices.threads = io_.threads;
  return slices;
}

result<func> requests::inter_of_sum() const { return newf3.Inter(0.5, slices()); }

result<line_fit> requests::line_of_sum() const {
  return newf3.Approxy(io_.fit_progress, io_.stop, nullptr, io_.threads);
}

// The overload for func in the class does nothing, so compute_and_write can call remark on
// whichever result it has.
void requests::remark(const line_fit& fit, std::string_view what) {
  if (!fit.remark.empty()) messages_.say(std::string(what) + ": " + fit.remark);
}

// Runs `op` as a request that the person may cancel; running out of memory
// refuses it like any other failure.
template <class Operation>
auto requests::as_request(Operation op) -> decltype(op()) {
  // The two on_request calls must stay paired. Catching bad_alloc inside the inner lambda turns it
  // into an ordinary result, so the closing call is reached after running out of memory as well.
  if (io_.on_request) io_.on_request(true);
  // The stated return type lets both the result of op and the refusal convert to one type;
  // deduction would need the two returns to agree.
  auto r = [&]() -> decltype(op()) {
    try {
      return op();
    } catch (const std::bad_alloc&) {
      return refused("out of memory");
    }
  }();
  if (io_.on_request) io_.on_request(false);
  return r;
}

outcome requests::load(func& slot, loaded_table& table, std::string_view which) {
  const std::string what(which);
  const result<typed_name> name = input_.name("file to load as " + what + ": ");
  // Cancelling is tested before the missing value, here and after the reading below, because a
  // cancelled result holds no value either and would be told as a refusal.
  if (name.cancelled()) return cancelled_with("loading cancelled: " + what + " is unchanged");
  if (!name) return refused_with(missing_name(which));
  const std::string shown = shown_name(*name);
  if (const std::optional<std::string> problem = input_.name_problem(*name)) {
    return refused_with(shown + ": " + *problem + "; " + what + " is unchanged");
  }
  // Read into a table of its own, so that a cancel or an error halfway through the file leaves the
  // slot untouched.
  func fresh;
  text_facts facts;
  const result<void> read =
      as_request([&] { return fresh.input(input_.path_of(*name), io_.stop, io_.threads, &facts); });
  if (read.cancelled()) {
    return cancelled_with("loading " + shown + " cancelled: " + what + " is unchanged");
  }
  if (!read) return refused_with(shown + ": " + read.why() + "; " + what + " is unchanged");
  slot = std::move(fresh);
  table = {true, shown};
  // Loading either table outdates the sum, even when the same file is loaded again. Before the
  // first sum there is nothing to mark.
  if (sum_made_) sum_outdated_ = true;
  if (slot.empty()) messages_.say_of(shown, what + " now holds no points");
  if (facts.one_point_a_line) {
    messages_.say_of(shown, "read as a file tabfunc writes: one point a line");
  }
  // The notes are taken from the slot, since fresh has been moved from by now.
  for (const std::string& note : load_note_lines(look_at_loaded(slot, io_.threads), io_.numbers)) {
    messages_.say_of(shown, note);
  }
  if (const std::string note =
          ignored_words_line(facts.words_after, slot.get_n(), facts.count_shares_its_line);
      !note.empty()) {
    messages_.say_of(shown, note);
  }
  // An empty table was already told above as holding no points, so it gets no confirmation.
  if (!slot.empty() && io_.ask_and_confirm) {
    messages_.say_of(shown, points(slot.get_n()) + " loaded as " + what);
  }
  return done();
}

// Choices 3 to 5 need both tables loaded. The result goes into its slot
// whatever the writing then does, unless the request is cancelled, which
// leaves every table as it was.
outcome requests::compute_and_keep(kept which) {
  // Indexed by the value of kept, so the rows must stay in the order of that enum: product has the
  // value 2 and takes the third row.
  static constexpr kept_operation operations[] = {
      {"sum", func::arithmetic_op::sum},
      {"difference", func::arithmetic_op::difference},
      {"product", func::arithmetic_op::product},
  };
  const kept_operation& operation = operations[static_cast<int>(which)];
  const std::string_view what = operation.what;
  // The name is read before the tables are checked, so a request that is then refused has still
  // used up its file name, and a script's next line is read as a choice. Where input ended
  // instead, the work goes on without a name and the refusal comes at the end.
  const result<typed_name> name = input_.name(result_prompt(what));
  if (name.cancelled()) return cancelled_at_name(what);
  // Filled in by the lambda below. It stays "done" when nothing was written, which is why a failed
  // computation and a missing name are both handled before it is returned.
  outcome written;
  result<func> computed = as_request([&]() -> result<func> {
    if (!first_.loaded) return refused("the first table is not loaded yet");
    if (!second_.loaded) return refused("the second table is not loaded yet");
    result<func> r = newf1.arithmetic(newf2, operation.op, slices());
    // Writing inside the request keeps on_request at true until the file is finished, not just
    // until the table is computed.
    if (r && name) written = write_result(*r, *name, what);
    return r;
  });
  if (!computed) return not_computed(computed, name, what);
  if (written.how == outcome::kind::cancelled) return written;
  slot(which) = std::move(computed).value();
  // Only the sum needs this record, because the interpolation and the line are computed from it
  // later. The names are copied now, as the next load replaces the one held for its table.
  if (which == kept::sum) {
    sum_made_ = true;
    sum_outdated_ = false;
    sum_of_ = first_.name + " and " + second_.name;
  }
  if (!name) return refused_with(missing_name("the " + std::string(what)));
  return written;
}

// Choices 6 and 7 work on the sum alone; the result is written and not kept.
template <class Compute>
outcome requests::compute_and_write(std::string_view what, Compute compute) {
  const result<typed_name> name = input_.name(result_prompt(what));
  if (name.cancelled()) return cancelled_at_name(what);
  outcome written;
  // The result type follows from the member function passed in, a func or a line_fit, and selects
  // the matching overloads of remark and table_of.
  auto computed = as_request([&]() -> decltype((this->*compute)()) {
    if (newf3.empty()) return refused("no sum has been computed yet");
    // An outdated sum is still used. The message names the files it came from, so that the result
    // is not taken for one of the tables held now.
    if (sum_outdated_) {
      messages_.say(std::string(what) + ": the sum is of " + sum_of_ +
                    ", the tables loaded before those held now");
    }
    auto r = (this->*compute)();
    if (r) remark(*r, what);
    if (r && name) written = write_result(table_of(*r), *name, what);
    return r;
  });
  if (!computed) return not_computed(computed, name, what);
  if (!name) return refused_with(missing_name("the " + std::string(what)));
  return written;
}

// A computation that gave no table: cancelled or refused.
template <class Computed>
outcome requests::not_computed(const Computed& computed, const result<typed_name>& name,
                               std::string_view what) const {
  // The caller has already found that there is no value, so whatever is not a cancel here is a
  // refusal with a reason.
  if (computed.cancelled()) {
    if (!name) return cancelled_with(no_file_written(what) + "; input ended before its file name");
    return cancelled_with(no_file_written(what) + left_as_it_was(*name));
  }
  const std::string why = std::string(what) + " not computed: " + computed.why();
  if (!name) return refused_with(why + "; input ended before its file name");
  // An empty text means that no existing file can be named, and the general ending is used: "sum
  // not computed: the second table is not loaded yet; no file was written".
  const std::string left = left_as_it_was(*name);
  return refused_with(why + (left.empty() ? "; no file was written" : left));
}

std::string requests::left_as_it_was(const typed_name& name) const {
  if (input_.name_problem(name)) return {};
  // lstat: a link that leads nowhere is there too.
  platform::file_status about;
  // Any failing status leaves the sentence out, not only that of a missing file, so it is said
  // only of a file that was found.
  if (platform::current_file_layer().files->status(input_.path_of(name), false, about) != 0) {
    return {};
  }
  return "; " + shown_name(name) + " is left as it was";
}

// Writes `table` to the file `name`, with its notes.
outcome requests::write_result(const func& table, const typed_name& name, std::string_view what) {
  const std::string shown = shown_name(name);
  if (const std::optional<std::string> problem = input_.name_problem(name)) {
    return refused_with(shown + ": " + *problem);
  }
  const result<file_written> written =
      table.output(input_.path_of(name), io_.numbers, io_.stop, io_.threads);
  if (written.cancelled()) {
    // A file written in place says what it holds now.
    if (written.why() != cancelled_reason) {
      // A reason other than the usual one describes the file's present content, so it is told in
      // place of the words that no file was written.
      return cancelled_with("the " + std::string(what) + " cancelled: " + shown + " " +
                            written.why());
    }
    return cancelled_with(no_file_written(what) + left_as_it_was(name));
  }
  if (!written) return refused_with(shown + ": " + written.why());
  for (const std::string& note :
       write_note_lines(look_at_written(table, io_.numbers, io_.threads), io_.numbers)) {
    messages_.say_of(shown, note);
  }
  // Told last, after the notes on the same file. For a table of one point the line reads "1 point
  // written (the sum)" after the file's name.
  if (io_.ask_and_confirm) {
    messages_.say_of(shown, points(table.get_n()) + " written (the " + std::string(what) + ")" +
                                (written->in_place_for_folder
                                     ? "; written in place: the folder cannot be written"
                                     : ""));
  }
  return done();
}

}  // namespace tabfunc
