// The HTTP API: turns one parsed request into an answer. Reads answer at once; writes go to the
// store and answer once committed, from the store's writer thread. Knows nothing of sockets, so
// every route and refusal is testable without one.
#pragma once

#include "server/broker.h"
#include "server/limits.h"
#include "server/store.h"

#include <boost/beast/http.hpp>

#include <atomic>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace server {

namespace http = boost::beast::http;

class StaticFiles;

struct HttpAnswer {
  http::status status = http::status::ok;
  std::string contentType = "text/plain; charset=utf-8";
  std::string body;
  std::string allow;  // the Allow header of a 405
  std::string cacheControl = "no-store";
  std::vector<std::pair<std::string, std::string>> headers;  // further fields, in this order
  /// A one-line refusal: the reason followed by a line feed.
  static HttpAnswer Error(http::status status, std::string reason);
};

/// Live counts that the status page shows; updated by the sessions.
struct LiveCounters {
  std::atomic<int> httpConnections{0};
  std::atomic<int> wsConnections{0};
  std::atomic<std::uint64_t> requests{0};
  std::atomic<std::uint64_t> rejected{0};
};

using Request = http::request<http::string_body>;
using RequestHeader = http::request_header<>;

class Api {
 public:
  Api(Store& store, Broker& broker, LiveCounters& counters, const Limits& limits,
      std::int64_t startedMs, bool durable);

  /// Checks a request from its header alone, before its body is read: an unknown path, a wrong
  /// method, an unacceptable content type, a too-long target or a declared body over the limit
  /// is answered now (the connection is then closed, as its body is left unread).
  std::optional<HttpAnswer> CheckHeader(const RequestHeader& header) const;

  /// Answers `request`, which arrived at `arrivalMs` (Unix milliseconds). `respond` runs exactly
  /// once: on the calling thread for reads and refusals, and once a write is committed through
  /// `sink` (on the store's writer thread when there is none).
  void Handle(const Request& request, std::int64_t arrivalMs,
              std::function<void(HttpAnswer)> respond,
              std::shared_ptr<CompletionSink> sink = nullptr);

  /// Serves `files` at every path that is not the API's (and at "/", before the status page,
  /// which stays at "/status"). Set before the server starts.
  void ServeFiles(std::shared_ptr<const StaticFiles> files) { mFiles = std::move(files); }

  static constexpr int kHighScoreSize = 10;

 private:
  HttpAnswer StatusPage(std::int64_t nowMs);
  HttpAnswer HighScore();
  void SubmitWrite(Write write, std::function<void(HttpAnswer)> respond,
                   std::shared_ptr<CompletionSink> sink);

  Store& mStore;
  Broker& mBroker;
  LiveCounters& mCounters;
  Limits mLimits;
  std::int64_t mStartedMs;
  bool mDurable;
  std::shared_ptr<const StaticFiles> mFiles;
};

/// Unix milliseconds now.
std::int64_t NowMs();

}  // namespace server
