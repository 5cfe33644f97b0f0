#include "platform/history_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <deque>
#include <string_view>
#include <utility>

namespace tabfunc::platform {

namespace {

constexpr std::string_view not_regular = "is not a regular file";

std::string because(std::string_view what, int error) {
  return std::string(what) + " (" + std::strerror(error) + ")";
}

// Closes the descriptor when the scope ends.
struct descriptor {
  explicit descriptor(int opened) : fd(opened) {}
  ~descriptor() {
    if (fd >= 0) close(fd);
  }
  descriptor(const descriptor&) = delete;
  descriptor& operator=(const descriptor&) = delete;
  int fd;
};

// Reads up to `size` bytes at `offset`; fewer where the file ends first.
// False on an error, errno telling which.
bool read_at(int fd, std::string& into, std::size_t size, off_t offset) {
  into.resize(size);
  std::size_t got = 0;
  while (got < size) {
    const ssize_t r = pread(fd, into.data() + got, size - got, offset + static_cast<off_t>(got));
    if (r < 0 && errno == EINTR) continue;
    if (r < 0) return false;
    if (r == 0) break;
    got += static_cast<std::size_t>(r);
  }
  into.resize(got);
  return true;
}

}  // namespace

history_read read_history_file(const std::string& path, const std::string& header) {
  history_read result;
  descriptor file{open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC)};
  if (file.fd < 0) {
    if (errno != ENOENT) result.problem = because("cannot be read", errno);
    return result;
  }
  struct stat about {};
  if (fstat(file.fd, &about) != 0) {
    result.problem = because("cannot be read", errno);
    return result;
  }
  if (!S_ISREG(about.st_mode)) {
    result.problem = std::string(not_regular);
    return result;
  }
  if (about.st_size == 0) return result;
  // The header, then at most the bytes that the lines kept can fill, from
  // the end: the newest lines are the last.
  constexpr std::size_t most_bytes = history_most_lines * (history_longest_line + 1);
  const std::size_t size = static_cast<std::size_t>(about.st_size);
  std::string start;
  std::string text;
  const std::size_t from = size > most_bytes ? size - most_bytes : 0;
  if (!read_at(file.fd, start, header.size() + 1, 0) ||
      !read_at(file.fd, text, size - from, static_cast<off_t>(from))) {
    result.problem = because("cannot be read", errno);
    return result;
  }
  if (start != header + '\n') {
    result.problem = "is not a history file";
    return result;
  }
  std::string_view rest = text;
  // A line cut by the start of what was read is dropped, as is the header.
  const std::size_t first = from == 0 ? header.size() + 1 : rest.find('\n', 0) + 1;
  rest.remove_prefix(first == 0 ? rest.size() : first);
  std::deque<std::string> kept;
  while (!rest.empty()) {
    const std::size_t end = rest.find('\n');
    const std::string_view line = rest.substr(0, end);
    if (line.size() <= history_longest_line && !line.empty()) {
      kept.emplace_back(line);
      if (kept.size() > history_most_lines) kept.pop_front();
    }
    rest.remove_prefix(end == std::string_view::npos ? rest.size() : end + 1);
  }
  result.lines.assign(kept.begin(), kept.end());
  return result;
}

std::optional<std::string> write_history_file(const std::string& path, const std::string& header,
                                              const std::vector<std::string>& lines) {
  // No O_TRUNC: a file of another kind is only looked at.
  descriptor file{open(path.c_str(), O_WRONLY | O_CREAT | O_NONBLOCK | O_NOCTTY | O_CLOEXEC, 0600)};
  if (file.fd < 0) return because("cannot be written", errno);
  struct stat about {};
  if (fstat(file.fd, &about) != 0) return because("cannot be written", errno);
  if (!S_ISREG(about.st_mode)) return std::string(not_regular);
  std::string text = header + '\n';
  for (const std::string& line : lines) {
    text += line;
    text += '\n';
  }
  if (ftruncate(file.fd, 0) != 0) return because("cannot be written", errno);
  for (std::size_t done = 0; done < text.size();) {
    const ssize_t r = write(file.fd, text.data() + done, text.size() - done);
    if (r < 0 && errno == EINTR) continue;
    if (r <= 0) return because("cannot be written", r < 0 ? errno : ENOSPC);
    done += static_cast<std::size_t>(r);
  }
  const int fd = std::exchange(file.fd, -1);
  if (close(fd) != 0) return because("cannot be written", errno);
  return std::nullopt;
}

}  // namespace tabfunc::platform
