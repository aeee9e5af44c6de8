#include "tests/support/loopback_fault_server.h"

#include <boost/asio/steady_timer.hpp>
#include <boost/asio/write.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/websocket.hpp>

#include <atomic>
#include <deque>
#include <optional>
#include <random>
#include <vector>

#include "tests/support/loopback_listener.h"

namespace testing_support {
namespace {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
namespace websocket = beast::websocket;
using tcp = asio::ip::tcp;

using Answer = LoopbackFaultServer::Answer;
using Open = LoopbackFaultServer::Open;

constexpr std::size_t kMaxBodyBytes = 1u << 20;

std::string HttpAnswer(int status, std::string_view reason, std::string_view body) {
  return "HTTP/1.1 " + std::to_string(status) + " " + std::string(reason) +
         "\r\nContent-Type: text/plain\r\nContent-Length: " + std::to_string(body.size()) +
         "\r\nConnection: close\r\n\r\n" + std::string(body);
}

// The server's half of the opening handshake, byte for byte, for answers written by hand.
std::string UpgradeAnswer(std::string_view key) {
  websocket::detail::sec_ws_accept_type accept;
  if (key.size() <= websocket::detail::sec_ws_key_type::static_capacity) {
    websocket::detail::make_sec_ws_accept(accept, key);
  }
  return "HTTP/1.1 101 Switching Protocols\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n"
         "Sec-WebSocket-Accept: " +
         std::string(accept.data(), accept.size()) + "\r\n\r\n";
}

// Where `answer` is cut on the given turn: inside the status line, inside the headers, or after
// the first byte of the body (for an answer without a body: just before the blank line).
std::size_t CutPoint(const std::string& answer, std::size_t turn) {
  const std::size_t statusEnd = answer.find("\r\n");
  const std::size_t headersEnd = answer.find("\r\n\r\n");
  switch (turn % 3) {
    case 0:
      return statusEnd / 2;
    case 1:
      return statusEnd + (headersEnd - statusEnd) / 2;
    default:
      return headersEnd + 4 < answer.size() ? headersEnd + 5 : headersEnd;
  }
}

// STOMP frames the game must shrug off: empty, heart-beats, no NUL, no colon, a colon too many,
// a length that lies, a huge header, an ERROR, NULs in a binary message, and last a text message
// that is not UTF-8 (which a client must fail the connection for).
std::vector<std::pair<bool, std::string>> BrokenStompMessages() {
  using namespace std::string_literals;
  return {
      {false, ""},
      {false, "\n\n\n"},
      {false, "MESSAGE"},
      {false, "MESSAGE\ndestination\n\nno colon\0"s},
      {false, "MESSAGE\ndestination:/topic/a:b\n\ntwo colons\0"s},
      {false, "MESSAGE\ndestination:/topic\ncontent-length:99999\n\nshort, no NUL"},
      {false, "MESSAGE\ndestination:/topic/\n" + std::string(64 * 1024, 'x') + ":y\n\n\0"s},
      {false, "ERROR\nmessage:go away\n\n\0"s},
      {true, "MESSAGE\0\0\0\n\0destination:/topic\n\n\0"s},
      {false, "MESSAGE\ndestination:/topic\n\n\xff\xfe\xc0\x80\0"s},
  };
}

}  // namespace

struct LoopbackFaultServer::Impl {
  explicit Impl(Behaviour b) : behaviour(b) {
    Accept();
    net.Start();
  }

  struct Session : std::enable_shared_from_this<Session> {
    Session(Impl& o, tcp::socket s) : owner(o), socket(std::move(s)), timer(owner.net.ioc) {}

    void Start() {
      parser.emplace();
      parser->body_limit(kMaxBodyBytes);
      http::async_read(socket, buffer, *parser,
                       [self = shared_from_this()](beast::error_code ec, std::size_t) {
                         if (!ec) self->Dispatch();
                       });
    }

    void Dispatch() {
      auto& req = parser->get();
      const bool upgrade = websocket::is_upgrade(req);
      ++(upgrade ? owner.upgrades : owner.httpRequests);
      const Answer answer = upgrade ? owner.behaviour.webSocket : owner.behaviour.http;
      const std::string normal = upgrade ? UpgradeAnswer(req[http::field::sec_websocket_key])
                                         : HttpAnswer(200, "OK", "ok\n");
      switch (answer) {
        case Answer::Normal:
          if (upgrade) return AcceptWebSocket();
          return WriteThenClose(normal);
        case Answer::Refusing:
          return WriteThenClose(HttpAnswer(503, "Service Unavailable", "busy\n"));
        case Answer::Silent:
          owner.held.push_back(shared_from_this());
          return;
        case Answer::Trickle:
          pending = normal;
          return TrickleNext();
        case Answer::CutShort:
          return WriteThenClose(normal.substr(0, CutPoint(normal, owner.cuts++)));
      }
    }

    void WriteThenClose(std::string bytes) {
      pending = std::move(bytes);
      asio::async_write(socket, asio::buffer(pending),
                        [self = shared_from_this()](beast::error_code, std::size_t) {
                          beast::error_code ignored;
                          self->socket.shutdown(tcp::socket::shutdown_both, ignored);
                          self->socket.close(ignored);
                        });
    }

    // One byte now and the next a second later; the connection closes after the last one.
    void TrickleNext() {
      if (sent == pending.size()) {
        beast::error_code ignored;
        socket.close(ignored);
        return;
      }
      asio::async_write(socket, asio::buffer(&pending[sent], 1),
                        [self = shared_from_this()](beast::error_code ec, std::size_t) {
                          if (ec) return;
                          ++self->sent;
                          self->timer.expires_after(std::chrono::seconds(1));
                          self->timer.async_wait([self](beast::error_code ec) {
                            if (!ec) self->TrickleNext();
                          });
                        });
    }

    void AcceptWebSocket() {
      ws.emplace(std::move(socket));
      ws->read_message_max(kMaxBodyBytes);
      ws->async_accept(parser->get(), [self = shared_from_this()](beast::error_code ec) {
        if (!ec) self->ReadMessage();
      });
    }

    void ReadMessage() {
      ws->async_read(wsBuffer, [self = shared_from_this()](beast::error_code ec, std::size_t) {
        if (ec) return;  // closed by the client, or dropped
        const std::string text = beast::buffers_to_string(self->wsBuffer.cdata());
        self->wsBuffer.consume(self->wsBuffer.size());
        if (self->OnFrame(text.substr(0, text.find('\n')))) self->ReadMessage();
      });
    }

    // Answers one STOMP frame by its command; false when the connection is to be read no more.
    bool OnFrame(const std::string& command) {
      using namespace std::string_literals;
      if (command == "CONNECT") Send({false, false, "CONNECTED\nversion:1.2\n\n\0"s});
      if (command != "SUBSCRIBE") return true;
      ++owner.subscribes;
      switch (owner.behaviour.open) {
        case Open::Stomp:
          return true;
        case Open::Garbage:
        case Open::Unfinished: {
          std::mt19937 random(13);
          std::string bytes(4096, '\0');
          for (char& c : bytes) c = static_cast<char>(random() & 0xff);
          // A final binary frame of 65535 bytes (no UTF-8 to check), of which 4096 are sent.
          if (owner.behaviour.open == Open::Unfinished) bytes.insert(0, "\x82\x7e\xff\xff");
          Send({true, false, std::move(bytes)});
          // Left open and unread: whatever the client's parser waits for never comes.
          owner.held.push_back(shared_from_this());
          return false;
        }
        case Open::BadStomp:
          for (auto& [binary, text] : BrokenStompMessages()) Send({false, binary, std::move(text)});
          return true;
      }
      return true;
    }

    struct Out {
      bool raw;  // straight onto the socket, not as a WebSocket message
      bool binary;
      std::string bytes;
    };
    void Send(Out out) {
      outbox.push_back(std::move(out));
      if (outbox.size() == 1) WriteNext();
    }
    void WriteNext() {
      auto done = [self = shared_from_this()](beast::error_code ec, std::size_t) {
        if (ec) return;
        self->outbox.pop_front();
        if (!self->outbox.empty()) self->WriteNext();
      };
      Out& out = outbox.front();
      if (out.raw) {
        asio::async_write(ws->next_layer(), asio::buffer(out.bytes), done);
      } else {
        ws->binary(out.binary);
        ws->async_write(asio::buffer(out.bytes), done);
      }
    }

    Impl& owner;
    tcp::socket socket;  // until a WebSocket takes it over
    asio::steady_timer timer;
    beast::flat_buffer buffer;
    std::optional<http::request_parser<http::string_body>> parser;
    std::string pending;  // an answer being written
    std::size_t sent = 0;
    std::optional<websocket::stream<tcp::socket>> ws;
    beast::flat_buffer wsBuffer;
    std::deque<Out> outbox;
  };

  void Accept() {
    net.acceptor.async_accept([this](beast::error_code ec, tcp::socket socket) {
      if (ec) return;  // closed by Stop
      std::make_shared<Session>(*this, std::move(socket))->Start();
      Accept();
    });
  }

  void Stop() {
    if (!net.Stop()) return;
    // The server thread is gone: its objects may be touched from here.
    held.clear();
  }

  const Behaviour behaviour;
  LoopbackListener net;  // before everything its thread uses, so that it is destroyed last
  std::vector<std::shared_ptr<Session>> held;  // server thread only
  std::size_t cuts = 0;                        // server thread only
  std::atomic<std::size_t> httpRequests{0};
  std::atomic<std::size_t> upgrades{0};
  std::atomic<std::size_t> subscribes{0};
};

LoopbackFaultServer::LoopbackFaultServer(Behaviour behaviour)
    : mImpl(std::make_unique<Impl>(behaviour)) {}

LoopbackFaultServer::~LoopbackFaultServer() { Stop(); }

std::string LoopbackFaultServer::BaseUrl() const {
  return "http://127.0.0.1:" + std::to_string(mImpl->net.port);
}

std::size_t LoopbackFaultServer::httpRequests() const { return mImpl->httpRequests; }
std::size_t LoopbackFaultServer::upgradeRequests() const { return mImpl->upgrades; }
std::size_t LoopbackFaultServer::subscribes() const { return mImpl->subscribes; }

void LoopbackFaultServer::Stop() { mImpl->Stop(); }

}  // namespace testing_support
