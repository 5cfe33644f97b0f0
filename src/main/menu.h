#pragma once

#include "main/menu_io.h"

namespace tabfunc {

/// The program's dialogue: clears the console, shows the eight menu lines and
/// carries out the choice read, until choice 8 or the end of the input.
/// A choice is a whole word, a number from 1 to 8; choices 1 to 7 are
/// followed by one file name, a word or bytes in quotes (menu_input). "?" or
/// "help" shows on `err` what each entry does and which tables are loaded,
/// and is no refusal. A word that is no choice changes nothing.
/// Every request that does nothing leaves the tables and the named file as
/// they were and says why in one line on `err`; so does one cancelled by
/// `stop` or by Ctrl-C at its name. Files are loaded or written with notes
/// on what the file cannot show. Running out of memory refuses the request
/// and the run goes on. Returns the exit status: 0; 1 when `out` cannot be
/// written, which ends the run at once; and 1 at the end of a run not fed
/// by a terminal in which any request was refused or cancelled.
int run_menu(menu_io io);

}  // namespace tabfunc
