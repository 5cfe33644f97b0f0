#pragma once

#include <cstdio>
#include <span>
#include <string_view>

namespace tabfunc::platform {

/// Writes `pieces` in order to the stream `f`, whatever it had buffered
/// first: 0, or the errno value of the failure (see last_error). Where the
/// system has one, a call writes many pieces at once (writev on POSIX
/// systems): a large text in the page cache goes faster in a few large
/// writes than in many small ones, without copying the pieces together.
/// Elsewhere, and through a text-mode stream that translates line ends
/// (Windows), each piece goes through the stream.
int write_pieces(std::FILE* f, std::span<const std::string_view> pieces);

}  // namespace tabfunc::platform
