/*
 * Picks the player's data folder from the environment and proves it usable by creating a file in
 * it. The lookup is passed in as a function, so callers can replace the process environment.
 * DefaultProfileFolder only computes a path and touches no disk; EnsureProfileFolder does the
 * creating and probing, and reports failures as ProfileFolderError.
 */
#include "engine/platform/profile_folder.h"

#include <fcntl.h>
#include <fmt/format.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <system_error>

namespace engine {
namespace {

constexpr std::string_view kAppFolder = "arcane-arena";

std::optional<std::filesystem::path> AbsoluteFrom(const EnvLookup& env, std::string_view name) {
  auto value = env(name);
  // Unset, empty and relative values all count as absent, which lets the caller fall through to
  // its next choice.
  if (!value || value->empty()) return std::nullopt;
  std::filesystem::path p(*value);
  if (!p.is_absolute()) return std::nullopt;
  return p;
}

}  // namespace

std::optional<std::string> ProcessEnv(std::string_view name) {
  // getenv needs a terminated string, which a string_view does not promise.
  const char* value = std::getenv(std::string(name).c_str());
  if (!value) return std::nullopt;
  return std::string(value);
}

std::filesystem::path DefaultProfileFolder(const EnvLookup& env) {
  if (auto data = AbsoluteFrom(env, "XDG_DATA_HOME")) return *data / kAppFolder;
  if (auto home = AbsoluteFrom(env, "HOME")) return *home / ".local" / "share" / kAppFolder;
  throw ProfileFolderError(
      "cannot find the profile folder: neither XDG_DATA_HOME nor HOME is an absolute path "
      "(or pass the folder explicitly)");
}

std::filesystem::path EnsureProfileFolder(const std::filesystem::path& folder) {
  auto fail = [&](std::string_view why) {
    return ProfileFolderError(fmt::format("profile folder \"{}\": {}", folder.string(), why));
  };
  std::error_code ec;
  // A folder that already exists is not an error here.
  std::filesystem::create_directories(folder, ec);
  if (ec) throw fail("cannot create it: " + ec.message());
  if (!std::filesystem::is_directory(folder, ec)) throw fail("it is not a folder");
  // access(W_OK) would say yes for root even on a read-only mount; creating a file is the test.
  const std::filesystem::path probe = folder / fmt::format(".write-probe.{}", ::getpid());
  // O_EXCL refuses an existing file, so the probe never opens or removes one it did not create;
  // the process id keeps concurrent processes apart.
  const int fd = ::open(probe.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
  if (fd < 0) throw fail(fmt::format("cannot write in it: {}", std::strerror(errno)));
  ::close(fd);
  ::unlink(probe.c_str());
  return folder;
}

}  // namespace engine
