// A game server on 127.0.0.1 that fails on purpose, for network-fault tests. Like the real one it
// serves HTTP and the WebSocket upgrade on one port; each side answers in the way it is told:
// normally, never, one byte a second, cut off part-way, or (an open WebSocket) with garbage. It
// binds a free port, runs on its own thread and counts what reached it. Stop() or the destructor
// closes every connection and joins.
#pragma once

#include <cstddef>
#include <memory>
#include <string>

namespace testing_support {

class LoopbackFaultServer {
 public:
  /// How a request (an HTTP request, or the WebSocket upgrade request) is answered.
  enum class Answer {
    Normal,    // HTTP 200 "ok"; the upgrade is accepted and STOMP answered (see Open)
    Refusing,  // HTTP 503, the upgrade request too
    Silent,    // read, then never a byte back
    Trickle,   // the normal answer, one byte a second
    CutShort,  // the first bytes of the normal answer, then the connection closes; the cut
               // falls in the status line, the headers and the body in turn
  };
  /// What an open WebSocket gets once the client has subscribed.
  enum class Open {
    Stomp,       // CONNECTED for CONNECT, nothing else; closes when asked
    Garbage,     // random bytes (no WebSocket frame), then silence
    Unfinished,  // the start of a long binary message, then silence: the rest never comes
    BadStomp,    // well-formed WebSocket messages that are broken STOMP frames, ending with text
                 // that is not UTF-8
  };
  struct Behaviour {
    Answer http = Answer::Normal;
    Answer webSocket = Answer::Normal;
    Open open = Open::Stomp;
  };

  explicit LoopbackFaultServer(Behaviour behaviour);
  ~LoopbackFaultServer();
  LoopbackFaultServer(const LoopbackFaultServer&) = delete;
  LoopbackFaultServer& operator=(const LoopbackFaultServer&) = delete;

  /// "http://127.0.0.1:<port>".
  std::string BaseUrl() const;
  /// Plain HTTP requests read so far.
  std::size_t httpRequests() const;
  /// WebSocket upgrade requests read so far (accepted or not).
  std::size_t upgradeRequests() const;
  /// SUBSCRIBE frames received on open WebSockets.
  std::size_t subscribes() const;
  /// Stops accepting and closes every connection; the destructor calls it.
  void Stop();

 private:
  struct Impl;
  std::unique_ptr<Impl> mImpl;
};

}  // namespace testing_support
