#include "engine/platform/device.h"

#include "engine/core/console.h"
#include "engine/platform/file_link.h"

#include <fcntl.h>
#include <fmt/format.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <ctime>
#include <fstream>
#include <random>
#include <sstream>

namespace engine {
namespace {

constexpr std::size_t kIdLength = 32;

bool IsValidId(std::string_view id) {
  return id.size() == kIdLength &&
         id.find_first_not_of("0123456789abcdef") == std::string_view::npos;
}

std::string NewId() {
  // random_device reads the kernel's entropy pool here; two installations never share an id.
  std::random_device entropy;
  std::string id;
  id.reserve(kIdLength);
  static constexpr char kHex[] = "0123456789abcdef";
  while (id.size() < kIdLength) {
    unsigned bits = entropy();
    for (int i = 0; i < 8 && id.size() < kIdLength; ++i, bits >>= 4) id.push_back(kHex[bits & 0xF]);
  }
  return id;
}

std::optional<std::string> ReadIdFile(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  if (!in) return std::nullopt;
  std::ostringstream text;
  text << in.rdbuf();
  std::string id = text.str();
  while (!id.empty() && (id.back() == '\n' || id.back() == '\r')) id.pop_back();
  return id;
}

std::string Errno() { return std::strerror(errno); }

// Writes `id` to a fresh file and fsyncs it, then links it into place only if no identifier file
// exists: a crash never leaves a half-written identifier, and of two processes starting at once
// both end up with the first one's identifier. Returns false when a file was already there.
bool PublishId(const std::filesystem::path& file, const std::string& id, bool replace) {
  // Named after the new id: unique across threads and processes alike.
  const std::filesystem::path temp = file.string() + "." + id + ".tmp";
  const int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) throw DeviceError(fmt::format("cannot write \"{}\": {}", temp.string(), Errno()));
  const std::string text = id + "\n";
  const bool written = ::write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size()) &&
                       ::fsync(fd) == 0;
  const std::string writeError = written ? "" : Errno();
  ::close(fd);
  if (!written) {
    ::unlink(temp.c_str());
    throw DeviceError(fmt::format("cannot write \"{}\": {}", temp.string(), writeError));
  }
  if (replace) {
    if (::rename(temp.c_str(), file.c_str()) != 0) {
      const std::string e = Errno();
      ::unlink(temp.c_str());
      throw DeviceError(fmt::format("cannot replace \"{}\": {}", file.string(), e));
    }
    return true;
  }
  const int linkErrno = LinkNewName(temp, file);
  const bool linked = linkErrno == 0;
  ::unlink(temp.c_str());
  if (!linked && linkErrno != EEXIST) {
    throw DeviceError(
        fmt::format("cannot create \"{}\": {}", file.string(), std::strerror(linkErrno)));
  }
  return linked;
}

}  // namespace

std::string LocalDateTime::ToString() const {
  return fmt::format("{:04}-{:02}-{:02} {:02}:{:02}:{:02}", year, month, day, hour, minute, second);
}

LocalDateTime ToLocalDateTime(std::chrono::system_clock::time_point time) {
  using namespace std::chrono;
  const auto sinceEpoch = time.time_since_epoch();
  auto secs = duration_cast<seconds>(sinceEpoch);
  auto millis = duration_cast<milliseconds>(sinceEpoch - secs).count();
  if (millis < 0) {  // before 1970: floor, so milliseconds stay in 0..999
    secs -= seconds(1);
    millis += 1000;
  }
  const std::time_t t = static_cast<std::time_t>(secs.count());
  std::tm tm{};
  ::localtime_r(&t, &tm);
  LocalDateTime local;
  local.year = tm.tm_year + 1900;
  local.month = tm.tm_mon + 1;
  local.day = tm.tm_mday;
  local.hour = tm.tm_hour;
  local.minute = tm.tm_min;
  local.second = tm.tm_sec;
  local.millisecond = static_cast<int>(millis);
  local.utcOffsetMinutes = static_cast<int>(tm.tm_gmtoff / 60);
  return local;
}

DesktopDevice::DesktopDevice(std::filesystem::path profileFolder,
                             std::function<std::chrono::system_clock::time_point()> now)
    : mFolder(std::move(profileFolder)), mNow(std::move(now)) {}

std::string DesktopDevice::DeviceId() {
  std::lock_guard lock(mMutex);
  if (mId) return *mId;
  const std::filesystem::path file = mFolder / kIdFileName;
  std::optional<std::string> stored = ReadIdFile(file);
  if (afterIdRead) afterIdRead();
  if (stored && IsValidId(*stored)) {
    mId = *stored;
    return *mId;
  }
  // Only what was read decides: a file that appears after the read is another process's fresh
  // identifier, which the link below then defers to, not damage to replace.
  const bool damaged = stored.has_value();
  if (damaged) {
    Debug::LogWarning(fmt::format("device id file \"{}\" is damaged; a new device id replaces it",
                                  file.string()));
  }
  std::string id = NewId();
  if (!PublishId(file, id, damaged)) {
    // Another process created it between our read and our link: use its identifier.
    stored = ReadIdFile(file);
    if (!stored || !IsValidId(*stored)) {
      throw DeviceError(fmt::format("cannot read the device id from \"{}\"", file.string()));
    }
    id = *stored;
  }
  mId = id;
  return id;
}

std::chrono::system_clock::time_point DesktopDevice::Now() {
  return mNow ? mNow() : std::chrono::system_clock::now();
}

void DesktopDevice::Vibrate() { Debug::Log("Vibrate"); }

}  // namespace engine
