// HTTP over libcurl: blocking GET and POST, one fresh connection (easy handle) per request,
// bounded by connect and total time-outs. A request never throws for network or server trouble:
// the result says what happened and why, naming the URL. Safe to use from many threads at once;
// a client holds only its settings. Responses are not followed through redirects.
#pragma once

#include <chrono>
#include <cstddef>
#include <mutex>
#include <set>
#include <string>
#include <string_view>

namespace engine {

/// Ends requests early: Cancel() cuts off at once every request that uses it (their sockets are
/// shut down, which wakes a request waiting on a silent server) and makes later ones fail
/// before they connect. Thread-safe.
class HttpCancel {
 public:
  void Cancel();
  bool cancelled() const;

  /// For the client: a socket for a request (-1 once cancelled), and its end.
  int OpenSocket(int domain, int type, int protocol);
  void CloseSocket(int fd);

 private:
  mutable std::mutex mMutex;  // guards both below; held while a socket opens, closes or is cut
  std::set<int> mSockets;
  bool mCancelled = false;
};

struct HttpSettings {
  /// Time allowed to establish the connection.
  std::chrono::milliseconds connectTimeout{2000};
  /// Time allowed for the whole request, connection included.
  std::chrono::milliseconds totalTimeout{5000};
  /// A longer response body fails the request rather than growing without bound.
  std::size_t maxResponseBytes = 8u << 20;
  /// When set, its Cancel() ends the request at once (failing with "cancelled"). Not owned: it
  /// must outlive the request.
  HttpCancel* cancel = nullptr;
};

struct HttpResult {
  /// The HTTP status code; 0 when no response arrived.
  long status = 0;
  /// The response body, also for error statuses.
  std::string body;
  /// Empty on success; otherwise what went wrong, with the method and URL.
  std::string error;
  /// libcurl's CURLcode; 0 when the transfer completed (whatever the status).
  int curlCode = 0;

  /// The transfer completed and the server answered 2xx.
  bool Ok() const { return curlCode == 0 && status >= 200 && status < 300; }
};

class HttpClient {
 public:
  explicit HttpClient(HttpSettings settings = {});

  /// GETs `url` and waits for the whole answer (at most totalTimeout).
  [[nodiscard]] HttpResult Get(std::string_view url) const;
  /// POSTs `body` with the Content-Type header `contentType` (sent as given, e.g.
  /// "application/json; charset=utf-8") and waits for the whole answer.
  [[nodiscard]] HttpResult Post(std::string_view url, std::string_view body,
                                std::string_view contentType) const;

  const HttpSettings& Settings() const { return mSettings; }

 private:
  HttpResult Perform(std::string_view method, std::string_view url, const std::string_view* body,
                     std::string_view contentType) const;

  HttpSettings mSettings;
};

/// Percent-encodes `text` for a URL query value or path segment: every byte but the unreserved
/// ones (A-Z a-z 0-9 - . _ ~) becomes %XX, so '&', '=', '+' and spaces survive as one value.
std::string PercentEncode(std::string_view text);

}  // namespace engine
