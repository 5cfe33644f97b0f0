#pragma once

#include <ostream>
#include <string>

namespace tabfunc {

/// The lines the menu tells on standard error, each after "tabfunc: ".
/// Where clearing the console erases them (both streams on one terminal),
/// they are held back and shown below the menu at which the person looks
/// next.
class message_board {
 public:
  message_board(std::ostream& err, bool hold) : err_(err), hold_(hold) {}

  /// Tells `line`, or holds it back.
  void say(const std::string& line);

  /// Tells `line` about the file `name`, as a message quotes it.
  void say_of(const std::string& name, const std::string& line);

  /// Tells `text`, whole lines without the prefix, or holds it back.
  void show(const std::string& text);

  /// Whether lines are held back.
  bool holding() const { return !held_.empty(); }

  /// Shows the lines held back.
  void release();

 private:
  std::ostream& err_;
  bool hold_;
  std::string held_;
};

}  // namespace tabfunc
