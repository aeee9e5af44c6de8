/*
 * Wraps POSIX link(), which refuses an existing target name instead of overwriting it.
 */
#include "engine/platform/file_link.h"

#include <unistd.h>

#include <cerrno>

namespace engine {

int LinkNewName(const std::filesystem::path& from, const std::filesystem::path& to) {
  return ::link(from.c_str(), to.c_str()) == 0 ? 0 : errno;
}

}  // namespace engine
