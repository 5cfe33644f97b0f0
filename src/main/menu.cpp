#include "main/menu.h"

#include <cerrno>
#include <cstring>
#include <new>
#include <optional>
#include <string>
#include <utility>

#include "main/menu_choices.h"
#include "main/menu_input.h"
#include "main/messages.h"
#include "main/requests.h"

namespace tabfunc {

namespace {

// The loop: the menu shown, a choice read and carried out, what it did told.
class menu {
 public:
  explicit menu(menu_io io)
      : io_(std::move(io)),
        input_(*io_.in.rdbuf(), {.terminal = io_.terminal,
                                 .prompts = &io_.err,
                                 .ask = io_.ask_and_confirm,
                                 .longest_name = io_.longest_name,
                                 .home = io_.home}),
        messages_(io_.err, io_.hold_messages_for_menu),
        requests_(io_, input_, messages_) {}

  int run() {
    for (const std::string& note : io_.notes_at_start) messages_.say(note);
    for (;;) {
      if (!show()) return output_failed();
      std::optional<int> status;
      // Running out of memory anywhere in a pass refuses what it was doing.
      try {
        status = pass();
      } catch (const std::bad_alloc&) {
        tell({outcome::kind::refused, "out of memory"});
      }
      if (status) return *status;
    }
  }

 private:
  // Reads a choice and carries it out; the exit status where the run ends.
  std::optional<int> pass() {
    // The first choice is read once the first menu shows: at a terminal,
    // looking for a byte order mark waits for the first line.
    const choice_read choice = input_.next_choice("choice: ");
    if (io_.terminal) {
      if (std::optional<std::string> note = io_.terminal->take_note()) messages_.say(*note);
    }
    // Ctrl-C at the menu: the line is dropped and the menu shows again.
    if (choice.end && io_.terminal && io_.terminal->take_interrupt()) {
      messages_.say("press Ctrl-C again, Ctrl-D or " + std::to_string(number_of(choice::end)) +
                    " to end");
      return std::nullopt;
    }
    if (choice.end || choice.picked == choice::end) return finish();
    tell(requests_.carry_out(choice));
    return std::nullopt;
  }

  // Clears the console and shows the menu, then the messages held back since
  // the person last saw the screen, unless the next choice is typed ahead
  // already: its pass would clear them away at once. False when standard
  // output cannot be written.
  bool show() {
    io_.clear_console();
    if (!show_menu(io_.out)) return false;
    if (messages_.holding() && !input_.typed_ahead()) messages_.release();
    return true;
  }

  // The end of the run: what is held is shown, and a run fed by a script
  // tells it of any refusal by its status.
  int finish() {
    messages_.release();
    return refusals_ != 0 && !io_.input_is_terminal ? 1 : 0;
  }

  int output_failed() {
    const int err = errno;
    messages_.release();
    io_.err << "tabfunc: standard output cannot be written"
            << (err != 0 ? std::string(": ") + std::strerror(err) : std::string()) << '\n';
    return 1;
  }

  // How a request ended: a request that did nothing is said, and counted
  // for the exit status.
  void tell(const outcome& o) {
    if (o.how != outcome::kind::done) {
      ++refusals_;
      messages_.say(o.line);
    }
    if (io_.on_told) io_.on_told(o.how == outcome::kind::cancelled);
  }

  menu_io io_;
  menu_input input_;
  message_board messages_;
  requests requests_;
  int refusals_ = 0;
};

}  // namespace

int run_menu(menu_io io) { return menu(std::move(io)).run(); }

}  // namespace tabfunc
