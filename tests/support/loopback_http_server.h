// An HTTP server on 127.0.0.1 for tests. It binds a free port, answers every request with the
// handler's response on its own thread, and records the requests. A silent server accepts and
// reads requests but never answers (for time-out tests). The destructor stops it and joins.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace testing_support {

struct HttpTestRequest {
  std::string method;  // "GET", "POST"
  std::string target;  // path and query, as sent
  std::string body;
  std::string contentType;
  std::map<std::string, std::string> headers;  // every header, names in lower case
};

struct HttpTestResponse {
  int status = 200;
  std::string body;
  std::string contentType = "text/plain";
};

class LoopbackHttpServer {
 public:
  /// Runs `handler` (on the server's thread) for each request; without one, answers 200 "ok".
  using Handler = std::function<HttpTestResponse(const HttpTestRequest&)>;

  explicit LoopbackHttpServer(Handler handler = {});
  /// A server that accepts connections and reads requests but never answers.
  static std::unique_ptr<LoopbackHttpServer> Silent();
  ~LoopbackHttpServer();
  LoopbackHttpServer(const LoopbackHttpServer&) = delete;
  LoopbackHttpServer& operator=(const LoopbackHttpServer&) = delete;

  std::uint16_t Port() const;
  /// "http://127.0.0.1:<port>".
  std::string BaseUrl() const;
  /// The requests received so far, in arrival order.
  std::vector<HttpTestRequest> Requests() const;
  /// Waits until `count` requests have arrived; false if that takes longer than `timeout`.
  bool WaitForRequests(std::size_t count,
                       std::chrono::milliseconds timeout = std::chrono::seconds(10)) const;
  /// Stops accepting and closes every connection; the destructor calls it.
  void Stop();

 private:
  struct Impl;
  LoopbackHttpServer(Handler handler, bool silent);
  std::unique_ptr<Impl> mImpl;
};

}  // namespace testing_support
