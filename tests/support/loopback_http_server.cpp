#include "tests/support/loopback_http_server.h"

#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>

#include <cctype>
#include <condition_variable>
#include <mutex>

#include "tests/support/loopback_listener.h"

namespace testing_support {
namespace {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
using tcp = asio::ip::tcp;

// Bounds what a test client can make the server hold.
constexpr std::size_t kMaxBodyBytes = 4u << 20;

}  // namespace

struct LoopbackHttpServer::Impl {
  Impl(Handler h, bool s) : handler(std::move(h)), silent(s) {
    // The first accept is queued before the thread starts, so it has work waiting. Both calls
    // stand in the body because by then every member the thread uses has been constructed.
    Accept();
    net.Start();
  }

  // Owned by the callbacks of its pending operations: when one returns without starting another,
  // the last reference goes and the connection closes.
  struct Session : std::enable_shared_from_this<Session> {
    Session(Impl& o, tcp::socket s) : owner(o), stream(std::move(s)) {}
    void Read() {
      // A parser serves one message only, so each request gets a new one. The buffer stays, as it
      // may already hold the start of the next request.
      parser.emplace();
      parser->body_limit(kMaxBodyBytes);
      http::async_read(stream, buffer, *parser,
                       [self = shared_from_this()](beast::error_code ec, std::size_t) {
                         if (!ec) self->Answer();
                       });
    }
    void Answer() {
      auto& req = parser->get();
      HttpTestRequest recorded{std::string(req.method_string()),
                               std::string(req.target()),
                               req.body(),
                               std::string(req[http::field::content_type]),
                               {}};
      for (const auto& field : req) {
        std::string name(field.name_string());
        // Lower case lets tests look a header up however the client spelled it; the cast keeps
        // negative chars out of tolower. A repeated header keeps its last value.
        for (char& c : name) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        recorded.headers[name] = std::string(field.value());
      }
      const bool keepAlive = req.keep_alive();
      const unsigned version = req.version();
      // Recorded before the handler runs, so a waiting test can wake before the client has its
      // answer.
      owner.Record(recorded);
      if (owner.silent) {
        // Hold the connection open without a word until the server stops.
        owner.held.push_back(shared_from_this());
        return;
      }
      // The handler runs on the server thread, so while it blocks, other connections wait too.
      HttpTestResponse answer =
          owner.handler ? owner.handler(recorded) : HttpTestResponse{200, "ok"};
      response.emplace(static_cast<http::status>(answer.status), version);
      response->set(http::field::content_type, answer.contentType);
      response->body() = std::move(answer.body);
      response->keep_alive(keepAlive);
      // Sets Content-Length from the body, so it has to follow the body's assignment.
      response->prepare_payload();
      http::async_write(stream, *response,
                        [self = shared_from_this(), keepAlive](beast::error_code ec, std::size_t) {
                          if (ec) return;
                          if (keepAlive) {
                            self->Read();
                          } else {
                            beast::error_code ignored;
                            self->stream.socket().shutdown(tcp::socket::shutdown_send, ignored);
                          }
                        });
    }

    Impl& owner;
    beast::tcp_stream stream;
    beast::flat_buffer buffer;
    std::optional<http::request_parser<http::string_body>> parser;
    std::optional<http::response<http::string_body>> response;
  };

  void Accept() {
    net.acceptor.async_accept([this](beast::error_code ec, tcp::socket socket) {
      if (ec) return;  // closed by Stop
      std::make_shared<Session>(*this, std::move(socket))->Read();
      Accept();
    });
  }

  void Record(HttpTestRequest request) {
    {
      std::lock_guard lock(mutex);
      requests.push_back(std::move(request));
    }
    // Notified after the lock is released, so a woken test need not wait for it again.
    arrived.notify_all();
  }

  void Stop() {
    if (!net.Stop()) return;
    // The server thread is gone: its objects may be touched from here.
    held.clear();
  }

  const Handler handler;
  const bool silent;
  LoopbackListener net;  // before everything its thread uses, so that it is destroyed last
  std::vector<std::shared_ptr<Session>> held;  // server thread only

  mutable std::mutex mutex;  // guards requests
  mutable std::condition_variable arrived;
  std::vector<HttpTestRequest> requests;
};

LoopbackHttpServer::LoopbackHttpServer(Handler handler)
    : mImpl(std::make_unique<Impl>(std::move(handler), false)) {}

LoopbackHttpServer::LoopbackHttpServer(Handler handler, bool silent)
    : mImpl(std::make_unique<Impl>(std::move(handler), silent)) {}

// The empty handler is never reached, as Answer() returns first when silent.
std::unique_ptr<LoopbackHttpServer> LoopbackHttpServer::Silent() {
  return std::unique_ptr<LoopbackHttpServer>(new LoopbackHttpServer(Handler{}, true));
}

LoopbackHttpServer::~LoopbackHttpServer() { Stop(); }

std::uint16_t LoopbackHttpServer::Port() const { return mImpl->net.port; }

std::string LoopbackHttpServer::BaseUrl() const {
  return "http://127.0.0.1:" + std::to_string(mImpl->net.port);
}

// Returns a copy made under the lock, so a test can inspect it while more requests arrive.
std::vector<HttpTestRequest> LoopbackHttpServer::Requests() const {
  std::lock_guard lock(mImpl->mutex);
  return mImpl->requests;
}

// Counts all requests since the start, not new ones: after two have arrived, waiting for 2 returns
// true at once. False means the timeout passed first.
bool LoopbackHttpServer::WaitForRequests(std::size_t count,
                                         std::chrono::milliseconds timeout) const {
  std::unique_lock lock(mImpl->mutex);
  return mImpl->arrived.wait_for(lock, timeout, [&] { return mImpl->requests.size() >= count; });
}

void LoopbackHttpServer::Stop() { mImpl->Stop(); }

}  // namespace testing_support
