/*
 * Sends a lone piece through the stream, but several past it straight to the descriptor with
 * writev, repeating until all their bytes are taken.
 */
#include <sys/uio.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstddef>
#include <vector>

#include "platform/gathered_write.h"
#include "platform/last_error.h"

namespace tabfunc::platform {

int write_pieces(std::FILE* f, std::span<const std::string_view> pieces) {
  if (pieces.size() == 1) {
    const std::string_view piece = pieces.front();
    if (std::fwrite(piece.data(), 1, piece.size(), f) != piece.size()) return last_error();
    return 0;
  }
  errno = 0;
  // The stream's buffered bytes must reach the descriptor first, or writev would put the pieces
  // ahead of them.
  if (std::fflush(f) != 0) return last_error();
  const int fd = fileno(f);
  std::vector<iovec> io;
  io.reserve(pieces.size());
  for (const std::string_view piece : pieces) {
    // writev reads the pieces only; its iovec has no const.
    if (!piece.empty()) io.push_back({const_cast<char*>(piece.data()), piece.size()});
  }
  std::size_t next = 0;
  while (next < io.size()) {
    // writev fails with EINVAL when given more than IOV_MAX entries, so longer lists take several
    // rounds.
    const auto count = static_cast<int>(std::min<std::size_t>(io.size() - next, IOV_MAX));
    const ssize_t wrote = ::writev(fd, &io[next], count);
    if (wrote < 0) {
      if (errno == EINTR) continue;
      return last_error();
    }
    // Past the pieces written whole, and into the one written in part.
    auto left = static_cast<std::size_t>(wrote);
    while (next < io.size() && left >= io[next].iov_len) left -= io[next++].iov_len;
    // With pieces of 5 and 7 bytes and 8 written, left is 3 here: the second piece resumes at its
    // byte 3 with 4 to go.
    if (left > 0) {
      io[next].iov_base = static_cast<char*>(io[next].iov_base) + left;
      io[next].iov_len -= left;
    }
  }
  return 0;
}

}  // namespace tabfunc::platform
