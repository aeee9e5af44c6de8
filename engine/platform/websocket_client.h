// A WebSocket client (ws:// only) for text messages, with one receive thread started by Connect:
// the open, message, error and close handlers all run there, one at a time, in order. Connect
// blocks until open or failed within its time-out; Send works from any thread, keeping call order.
// Destroying the client (while connected, or from its own handlers) ends the connection; no
// handler runs after the destructor returns.
#pragma once

#include <chrono>
#include <cstddef>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>

namespace engine {

/// A connection that cannot be made or used; the message names the URL and the reason.
class WebSocketError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

struct WebSocketSettings {
  /// Time allowed for name lookup, TCP connect and the opening handshake together.
  std::chrono::milliseconds connectTimeout{3000};
  /// How long a close waits for the server's answer before dropping the connection.
  std::chrono::milliseconds closeTimeout{1000};
  /// A longer incoming message fails the connection (close code 1009) instead of being buffered.
  std::size_t maxMessageBytes = 1u << 20;
};

/// Handlers run on the client's receive thread; any may be empty. A handler that throws is logged
/// and the client carries on.
struct WebSocketHandlers {
  /// The connection is open; runs before any message.
  std::function<void()> onOpen;
  /// One whole incoming message.
  std::function<void(const std::string& text)> onMessage;
  /// The open connection failed (read or write error, oversized message); onClose follows.
  std::function<void(const std::string& message)> onError;
  /// The open connection ended: `code` is the close code (1000 normal, 1006 dropped without a
  /// close frame). Runs once per connection that opened.
  std::function<void(int code, const std::string& reason)> onClose;
};

class WebSocketClient {
 public:
  /// Prepares a client for `url` (ws://host[:port][/path][?query], port 80 by default). Throws
  /// WebSocketError when the URL is not of that form. Nothing connects yet.
  WebSocketClient(std::string_view url, WebSocketHandlers handlers,
                  WebSocketSettings settings = {});
  ~WebSocketClient();
  WebSocketClient(const WebSocketClient&) = delete;
  WebSocketClient& operator=(const WebSocketClient&) = delete;

  /// Opens the connection; returns once it is open (onOpen has been queued on the receive
  /// thread). Throws WebSocketError naming the URL when it fails or does not complete within
  /// connectTimeout; no handler runs for a failed connect. A client connects at most once.
  void Connect();

  /// Queues `text` as one text message. Throws WebSocketError when the connection is not open; a
  /// write that fails later is reported through onError.
  void Send(std::string text);

  /// Sends what is queued, closes with code 1000 and waits (at most about closeTimeout) for the
  /// server's answer; onClose has run when this returns. Does nothing when not open, and only
  /// waits for the end when a close has begun.
  void Close();
  /// Close() without the wait: the closing handshake goes on on the receive thread, and a later
  /// Close() (or the destructor) waits only for what is left of it.
  void BeginClose();

  /// Whether the connection is open (it may still drop at any moment).
  bool IsOpen() const;
  const std::string& Url() const { return mUrl; }

 private:
  struct Impl;
  std::string mUrl;
  std::shared_ptr<Impl> mImpl;
};

}  // namespace engine
