/*
 * Writes each message to the error stream at once or collects it in one string, in the order told,
 * until release writes everything in one go and empties the string.
 */
#include "main/messages.h"

namespace tabfunc {

void message_board::say(const std::string& line) {
  if (hold_) {
    held_ += "tabfunc: " + line + '\n';
  } else {
    err_ << "tabfunc: " << line << '\n' << std::flush;
  }
}

void message_board::show(const std::string& text) {
  if (hold_) {
    held_ += text;
  } else {
    err_ << text << std::flush;
  }
}

void message_board::say_of(const std::string& name, const std::string& line) {
  std::string text = name;
  text += ": ";
  text += line;
  say(text);
}

void message_board::release() {
  if (held_.empty()) return;
  err_ << held_ << std::flush;
  held_.clear();
}

}  // namespace tabfunc
