#pragma once

#include <cerrno>

namespace tabfunc::platform {

/// The errno value that a failed call left, or EIO where it left none (the C
/// library need not set errno on a failed fopen, fwrite or fclose), so that
/// every failure has a reason to tell.
inline int last_error() { return errno != 0 ? errno : EIO; }

}  // namespace tabfunc::platform
