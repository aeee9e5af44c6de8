// The browser's file systems have no hard links. A page runs one game at a time, so creating the
// name exclusively and copying the written file into it keeps the one-winner rule.
#include "engine/platform/file_link.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <fstream>
#include <iterator>
#include <string>

namespace engine {

int LinkNewName(const std::filesystem::path& from, const std::filesystem::path& to) {
  std::ifstream in(from, std::ios::binary);
  if (!in) return ENOENT;
  const std::string bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  const int fd = ::open(to.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
  if (fd < 0) return errno;
  const bool written =
      ::write(fd, bytes.data(), bytes.size()) == static_cast<ssize_t>(bytes.size()) &&
      ::fsync(fd) == 0;
  const int error = written ? 0 : errno;
  ::close(fd);
  if (!written) ::unlink(to.c_str());
  return error;
}

}  // namespace engine
