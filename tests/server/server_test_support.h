// Helpers for the server tests: a temporary folder, an in-process server on a free loopback
// port, a raw-socket HTTP client for malformed requests, and a WebSocket client (Beast) whose
// every wait is bounded.
#pragma once

#include "server/server.h"

#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/websocket.hpp>

#include <chrono>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace server_test {

/// A fresh folder under the system temp dir, removed with everything in it at the end.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  const std::filesystem::path& path() const { return mPath; }
  std::string File(std::string_view name) const { return (mPath / name).string(); }

 private:
  std::filesystem::path mPath;
};

/// An in-process server on 127.0.0.1 and a free port, with a database in its own temp folder.
class TestServer {
 public:
  explicit TestServer(server::Limits limits = {}, int threads = 2);
  ~TestServer();
  unsigned short port() const { return mServer->port(); }
  server::Server& server() { return *mServer; }
  server::Store& store() { return mServer->store(); }
  std::string dbPath() const { return mDir.File("test.db"); }
  void Stop() { mServer->Stop(); }

 private:
  TempDir mDir;
  std::unique_ptr<server::Server> mServer;
};

struct HttpResponse {
  int status = 0;  // 0 when no status line arrived
  std::string statusLine;
  std::string headers;  // the raw header block, lower-cased names kept as sent
  std::string body;
  std::string raw;  // every byte received
  /// A header's value (name compared case-insensitively), or nothing.
  std::optional<std::string> Header(std::string_view name) const;
};

/// Sends `bytes` as they are on a new connection and reads one answer (the first, after any
/// "100 Continue"): up to its Content-Length, or to the end of the connection. Waits 5 s at most.
HttpResponse RawRequest(unsigned short port, std::string_view bytes);

/// A well-formed request with the given method, target and body (Connection: close).
HttpResponse Request(unsigned short port, std::string_view method, std::string_view target,
                     std::string_view body = {}, std::string_view contentType = "application/json");

/// A LogInfo JSON body; a null optional writes null.
std::string LogInfoJson(std::optional<std::string> deviceId, std::string eventType,
                        std::optional<std::string> eventInfo = std::nullopt,
                        std::optional<std::string> region = std::string("France"));

/// A raw TCP connection kept open across requests (for keep-alive and connection limits).
class RawConnection {
 public:
  /// `receiveBuffer` > 0 sets SO_RCVBUF before the connect, where it bounds the window the
  /// server sees (for clients that read slowly or not at all).
  explicit RawConnection(unsigned short port, int receiveBuffer = 0);
  ~RawConnection();
  RawConnection(const RawConnection&) = delete;
  RawConnection& operator=(const RawConnection&) = delete;
  bool connected() const { return mFd >= 0; }
  bool Send(std::string_view bytes);
  /// Reads one answer as RawRequest does, without waiting for the connection to end.
  HttpResponse ReadResponse(std::chrono::milliseconds timeout = std::chrono::seconds(5));
  /// Reads until `marker` has arrived (true) or `timeout` passed; the bytes up to and with the
  /// marker are taken from the connection into `out`.
  bool ReadUntil(std::string_view marker, std::string& out,
                 std::chrono::milliseconds timeout = std::chrono::seconds(5));
  /// True when the server closed the connection within `timeout`.
  bool ClosedByPeer(std::chrono::milliseconds timeout = std::chrono::seconds(5));
  /// What is left from earlier reads, else the next bytes to come within `quiet`: "" once the
  /// server has ended the connection, nothing when no byte came in time.
  std::optional<std::string> ReadAvailable(std::chrono::milliseconds quiet);

 private:
  int mFd = -1;
  std::string mPending;
};

/// A STOMP-over-WebSocket client. Every receive waits at most `timeout`.
class WsClient {
 public:
  /// Connects and completes the WebSocket handshake on "/chat" (or `target`).
  explicit WsClient(unsigned short port, std::string_view target = "/chat",
                    std::string_view subprotocol = {});
  bool Send(std::string_view text);
  /// The next message's text; nothing on time-out or close (see closeCode()).
  std::optional<std::string> Receive(std::chrono::milliseconds timeout = std::chrono::seconds(5));
  /// True when the server closed the WebSocket within `timeout` with no further message.
  bool ExpectClose(std::chrono::milliseconds timeout = std::chrono::seconds(5));
  int closeCode() const { return mCloseCode; }
  /// Bytes the server sent that no Receive has read yet (without waiting or reading them).
  size_t BytesWaiting();
  std::string acceptedSubprotocol() const { return mSubprotocol; }
  /// CONNECT in the game's own form; true when CONNECTED comes back.
  bool ConnectStomp();
  /// SUBSCRIBE with a receipt; true once the receipt arrives.
  bool Subscribe(std::string_view id, std::string_view destination);

 private:
  boost::asio::io_context mIoc;
  boost::beast::websocket::stream<boost::beast::tcp_stream> mWs;
  int mCloseCode = 0;
  std::string mSubprotocol;
  int mReceipts = 0;
};

/// The game's way of building a frame: headers in order, then content-length counted in
/// UTF-16 characters last unless given, blank line, body, NUL.
std::string GameFrame(std::string_view command,
                      std::initializer_list<std::pair<std::string_view, std::string_view>> headers,
                      std::string_view body = {});

/// Value of `key` in a received frame's header block, or nothing.
std::optional<std::string> FrameHeader(std::string_view frame, std::string_view key);
/// Command line of a received frame.
std::string FrameCommand(std::string_view frame);
/// Body of a received frame (between the blank line and the NUL).
std::string FrameBody(std::string_view frame);

}  // namespace server_test
