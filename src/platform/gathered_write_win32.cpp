#include "platform/gathered_write.h"
#include "platform/last_error.h"

namespace tabfunc::platform {

int write_pieces(std::FILE* f, std::span<const std::string_view> pieces) {
  // A text-mode stream turns "\n" into "\r\n": every piece goes through it.
  for (const std::string_view piece : pieces) {
    if (std::fwrite(piece.data(), 1, piece.size(), f) != piece.size()) return last_error();
  }
  return 0;
}

}  // namespace tabfunc::platform
