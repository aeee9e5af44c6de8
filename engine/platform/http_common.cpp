// What both HTTP backends share: cancelling, the two methods, and URL encoding.
#include "engine/platform/http_client.h"

#include <sys/socket.h>
#include <unistd.h>

namespace engine {

void HttpCancel::Cancel() {
  std::lock_guard lock(mMutex);
  mCancelled = true;
  // The descriptors stay open (their request closes them); shutting them down makes the
  // request's wait end with an error now.
  for (int fd : mSockets) ::shutdown(fd, SHUT_RDWR);
}

bool HttpCancel::cancelled() const {
  std::lock_guard lock(mMutex);
  return mCancelled;
}

int HttpCancel::OpenSocket(int domain, int type, int protocol) {
  std::lock_guard lock(mMutex);
  if (mCancelled) return -1;
  const int fd = ::socket(domain, type | SOCK_CLOEXEC, protocol);
  if (fd >= 0) mSockets.insert(fd);
  return fd;
}

void HttpCancel::CloseSocket(int fd) {
  // Under the lock, so Cancel never shuts down a number the system has given to another file.
  std::lock_guard lock(mMutex);
  mSockets.erase(fd);
  ::close(fd);
}

HttpResult HttpClient::Get(std::string_view url) const { return Perform("GET", url, nullptr, {}); }

HttpResult HttpClient::Post(std::string_view url, std::string_view body,
                            std::string_view contentType) const {
  return Perform("POST", url, &body, contentType);
}

std::string PercentEncode(std::string_view text) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
  out.reserve(text.size());
  for (const char c : text) {
    const auto b = static_cast<unsigned char>(c);
    const bool unreserved = (b >= 'A' && b <= 'Z') || (b >= 'a' && b <= 'z') ||
                            (b >= '0' && b <= '9') || b == '-' || b == '.' || b == '_' || b == '~';
    if (unreserved) {
      out.push_back(c);
    } else {
      out.push_back('%');
      out.push_back(kHex[b >> 4]);
      out.push_back(kHex[b & 0xF]);
    }
  }
  return out;
}

}  // namespace engine
