// A WebSocket server on 127.0.0.1 for tests. It binds a free port, accepts any number of clients
// on its own thread, records every text message and handshake target, and answers each message
// with what the responder returns (by default the message itself: an echo). It can push messages
// and close connections from the server side. A silent server accepts TCP connections but never
// answers the opening handshake (for connect time-out tests). The destructor stops it and joins.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace testing_support {

class LoopbackWsServer {
 public:
  /// Given a received message, the reply to send back (nullopt: no reply). Runs on the server's
  /// thread.
  using Responder = std::function<std::optional<std::string>(const std::string& message)>;

  /// An echo server unless `responder` says otherwise.
  explicit LoopbackWsServer(Responder responder = {});
  /// A server that accepts TCP connections and never completes a WebSocket handshake.
  static std::unique_ptr<LoopbackWsServer> Silent();
  ~LoopbackWsServer();
  LoopbackWsServer(const LoopbackWsServer&) = delete;
  LoopbackWsServer& operator=(const LoopbackWsServer&) = delete;

  std::uint16_t Port() const;
  /// "ws://127.0.0.1:<port>" + `path`.
  std::string Url(std::string_view path = "/chat") const;

  /// Text messages received from all clients, in arrival order.
  std::vector<std::string> Received() const;
  /// Waits until `count` messages have arrived; false after `timeout`.
  bool WaitForReceived(std::size_t count,
                       std::chrono::milliseconds timeout = std::chrono::seconds(10)) const;
  /// The request targets ("/chat?x=1") of the handshakes accepted so far.
  std::vector<std::string> Targets() const;
  /// Waits until `count` handshakes have completed; false after `timeout`.
  bool WaitForConnections(std::size_t count,
                          std::chrono::milliseconds timeout = std::chrono::seconds(10)) const;
  /// Waits until `count` connections have ended (closed or dropped); false after `timeout`.
  bool WaitForDisconnections(std::size_t count,
                             std::chrono::milliseconds timeout = std::chrono::seconds(10)) const;

  /// Sends `text` to every open connection.
  void SendToAll(std::string text);
  /// Starts a closing handshake with `code` and `reason` on every open connection.
  void CloseAll(std::uint16_t code, std::string reason);
  /// Stops accepting and drops every connection; the destructor calls it.
  void Stop();

 private:
  struct Impl;
  LoopbackWsServer(Responder responder, bool silent);
  std::unique_ptr<Impl> mImpl;
};

}  // namespace testing_support
