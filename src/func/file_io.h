#pragma once

#include <functional>
#include <string>
#include <string_view>

#include "func/result.h"

namespace tabfunc {

/// Takes the next piece of a text and passes it on; false once the text can
/// no longer be passed on (a write failed), so that the producer stops.
using text_sink = std::function<bool(std::string_view)>;

/// The whole content of the file `name`, read in binary mode, so that "\r\n"
/// and "\n" files read alike. Refused when it cannot be opened or read.
result<std::string> read_file(const std::string& name);

/// Writes the file `name` in text mode ("\n" is the platform's line end) with
/// the pieces that `fill` hands to the sink it is given, whole or not at all:
/// a regular file, or a name not in use, gets a temporary file beside it that
/// is renamed over it once written and closed without error (see
/// platform::file_replacement); on a failure the file is as it was, or still
/// absent. A device, a FIFO, or a file whose folder refuses the temporary
/// file is written in place, created or emptied first, as it stands; `fill`
/// runs a second time when the folder refuses only the rename. Refused when
/// the file cannot be created or wholly written.
result<void> write_file(const std::string& name, const std::function<void(const text_sink&)>& fill);

}  // namespace tabfunc
