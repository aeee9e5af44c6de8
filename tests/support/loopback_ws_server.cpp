/*
 * Runs a WebSocket server on one thread and keeps a record that test threads can wait on. Accept
 * hands each socket to a Session, which reads the upgrade request, finishes the handshake and then
 * loops over messages. Texts, targets and the disconnection count share one mutex, and changes to
 * them go through Update, which wakes the waiters. Sending and closing are posted to the server
 * thread, so session state needs no lock.
 */
#include "tests/support/loopback_ws_server.h"

#include <boost/asio/post.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/websocket.hpp>

#include <condition_variable>
#include <deque>
#include <mutex>

#include "tests/support/loopback_listener.h"

namespace testing_support {
namespace {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace websocket = beast::websocket;
using tcp = asio::ip::tcp;

// 4 x 1,048,576 = 4,194,304 bytes; a longer message fails the read, which ends the session like a
// dropped connection.
constexpr std::size_t kMaxMessageBytes = 4u << 20;

}  // namespace

struct LoopbackWsServer::Impl {
  Impl(Responder r, bool s) : responder(std::move(r)), silent(s) {
    // Queued before the thread starts, because io_context::run returns as soon as it has no work.
    Accept();
    net.Start();
  }

  // Pending callbacks hold a shared_ptr to their session, so it lives while an operation is
  // outstanding and goes once none is left.
  struct Session : std::enable_shared_from_this<Session> {
    Session(Impl& o, tcp::socket s) : owner(o), ws(std::move(s)) {}

    void Start() {
      ws.read_message_max(kMaxMessageBytes);
      // Read the upgrade request first so its target can be recorded.
      beast::http::async_read(ws.next_layer(), buffer, request,
                              [self = shared_from_this()](beast::error_code ec, std::size_t) {
                                // A connection that fails here or in the handshake is not counted:
                                // targets and disconnections cover completed handshakes only.
                                if (ec) return;
                                self->ws.async_accept(self->request, [self](beast::error_code ec) {
                                  if (ec) return;
                                  self->open = true;
                                  // Open and listed before Connected wakes a waiter, so a test
                                  // that waits for the connection and then calls SendToAll reaches
                                  // this client.
                                  self->owner.sessions.push_back(self);
                                  self->owner.Connected(std::string(self->request.target()));
                                  self->Read();
                                });
                              });
    }
    void Read() {
      ws.async_read(buffer, [self = shared_from_this()](beast::error_code ec, std::size_t) {
        // A closing handshake and a dropped connection both end up here as an error, so either one
        // is counted once.
        if (ec) {
          self->open = false;
          self->owner.Disconnected();
          return;
        }
        std::string text = beast::buffers_to_string(self->buffer.cdata());
        // async_read appends to the buffer; without this the next message would begin with this
        // one's text.
        self->buffer.consume(self->buffer.size());
        // Recorded before the reply is queued, so a client that has its reply finds the message in
        // Received().
        self->owner.Record(text);
        std::optional<std::string> reply =
            self->owner.responder ? self->owner.responder(text) : std::optional(text);
        if (reply) self->Write(std::move(*reply));
        self->Read();
      });
    }
    // Beast allows one async_write at a time per stream, so texts queue. The first makes the size
    // 1 and starts writing; a second makes it 2 and waits until the callback pops the first.
    void Write(std::string text) {
      if (!open) return;
      outbox.push_back(std::move(text));
      if (outbox.size() == 1) WriteNext();
    }
    void WriteNext() {
      ws.text(true);
      // The buffer only points at the front string, which must stay put until the callback;
      // push_back on a deque does not move existing elements.
      ws.async_write(asio::buffer(outbox.front()),
                     [self = shared_from_this()](beast::error_code ec, std::size_t) {
                       if (ec) return;
                       self->outbox.pop_front();
                       if (!self->outbox.empty()) self->WriteNext();
                     });
    }
    void Close(std::uint16_t code, std::string reason) {
      if (!open) return;
      // Cleared first, so later writes and a second Close are ignored; the pending read then fails
      // and counts the disconnection.
      open = false;
      ws.async_close(websocket::close_reason(static_cast<websocket::close_code>(code), reason),
                     [self = shared_from_this()](beast::error_code) {});
    }

    Impl& owner;
    websocket::stream<beast::tcp_stream> ws;
    beast::http::request<beast::http::empty_body> request;
    beast::flat_buffer buffer;
    std::deque<std::string> outbox;
    bool open = false;
  };

  void Accept() {
    net.acceptor.async_accept([this](beast::error_code ec, tcp::socket socket) {
      if (ec) return;  // closed by Stop
      if (silent) {
        held.push_back(std::move(socket));  // never read from, never answered
      } else {
        std::make_shared<Session>(*this, std::move(socket))->Start();
      }
      Accept();
    });
  }

  // Wakes all waiters, since they may be waiting for different conditions.
  template <class F>
  void Update(F&& change) {
    {
      std::lock_guard lock(mutex);
      change();
    }
    changed.notify_all();
  }
  void Record(std::string text) {
    Update([&] { received.push_back(std::move(text)); });
  }
  void Connected(std::string target) {
    Update([&] { targets.push_back(std::move(target)); });
  }
  void Disconnected() {
    Update([&] { ++disconnections; });
  }

  template <class Pred>
  bool WaitFor(std::chrono::milliseconds timeout, Pred done) const {
    // The predicate runs with the mutex held and compares running totals, so events from before
    // the call count too.
    std::unique_lock lock(mutex);
    return changed.wait_for(lock, timeout, done);
  }

  void Stop() {
    if (!net.Stop()) return;
    // The server thread is gone: its objects may be touched from here.
    held.clear();
    sessions.clear();
  }

  const Responder responder;
  const bool silent;
  LoopbackListener net;           // before everything its thread uses, so that it is destroyed last
  std::vector<tcp::socket> held;  // server thread only
  // Weak, so the list keeps no ended session alive; expired entries stay and are skipped.
  std::vector<std::weak_ptr<Session>> sessions;  // server thread only

  mutable std::mutex mutex;  // guards received, targets, disconnections
  mutable std::condition_variable changed;
  std::vector<std::string> received;
  std::vector<std::string> targets;
  std::size_t disconnections = 0;
};

LoopbackWsServer::LoopbackWsServer(Responder responder)
    : mImpl(std::make_unique<Impl>(std::move(responder), false)) {}

LoopbackWsServer::LoopbackWsServer(Responder responder, bool silent)
    : mImpl(std::make_unique<Impl>(std::move(responder), silent)) {}

std::unique_ptr<LoopbackWsServer> LoopbackWsServer::Silent() {
  // Uses new because make_unique cannot reach the private constructor.
  return std::unique_ptr<LoopbackWsServer>(new LoopbackWsServer(Responder{}, true));
}

LoopbackWsServer::~LoopbackWsServer() { Stop(); }

std::uint16_t LoopbackWsServer::Port() const { return mImpl->net.port; }

std::string LoopbackWsServer::Url(std::string_view path) const {
  return "ws://127.0.0.1:" + std::to_string(mImpl->net.port) + std::string(path);
}

std::vector<std::string> LoopbackWsServer::Received() const {
  std::lock_guard lock(mImpl->mutex);
  return mImpl->received;
}

bool LoopbackWsServer::WaitForReceived(std::size_t count, std::chrono::milliseconds timeout) const {
  return mImpl->WaitFor(timeout, [&] { return mImpl->received.size() >= count; });
}

std::vector<std::string> LoopbackWsServer::Targets() const {
  std::lock_guard lock(mImpl->mutex);
  return mImpl->targets;
}

bool LoopbackWsServer::WaitForConnections(std::size_t count,
                                          std::chrono::milliseconds timeout) const {
  return mImpl->WaitFor(timeout, [&] { return mImpl->targets.size() >= count; });
}

bool LoopbackWsServer::WaitForDisconnections(std::size_t count,
                                             std::chrono::milliseconds timeout) const {
  return mImpl->WaitFor(timeout, [&] { return mImpl->disconnections >= count; });
}

void LoopbackWsServer::SendToAll(std::string text) {
  // The posted copy of the text outlives this call, and each session's queue gets its own copy.
  asio::post(mImpl->net.ioc, [impl = mImpl.get(), text = std::move(text)] {
    for (auto& weak : impl->sessions) {
      if (auto s = weak.lock()) s->Write(text);
    }
  });
}

void LoopbackWsServer::CloseAll(std::uint16_t code, std::string reason) {
  asio::post(mImpl->net.ioc, [impl = mImpl.get(), code, reason = std::move(reason)] {
    for (auto& weak : impl->sessions) {
      if (auto s = weak.lock()) s->Close(code, reason);
    }
  });
}

void LoopbackWsServer::Stop() { mImpl->Stop(); }

}  // namespace testing_support
