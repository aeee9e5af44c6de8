#include "engine/platform/websocket_client.h"

#include "engine/core/console.h"

#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/websocket.hpp>
#include <fmt/format.h>

#include <atomic>
#include <cctype>
#include <deque>
#include <future>
#include <thread>

namespace engine {
namespace {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace websocket = beast::websocket;
using tcp = asio::ip::tcp;

struct ParsedUrl {
  std::string host;        // without IPv6 brackets
  std::string port;        // decimal
  std::string target;      // path and query, at least "/"
  std::string hostHeader;  // host:port as the handshake's Host header wants it
};

// The prefix must be given in lower case, since only `text` is folded. The cast matters because
// std::tolower is undefined for negative char values.
bool StartsWithNoCase(std::string_view text, std::string_view prefix) {
  if (text.size() < prefix.size()) return false;
  for (std::size_t i = 0; i < prefix.size(); ++i) {
    if (std::tolower(static_cast<unsigned char>(text[i])) != prefix[i]) return false;
  }
  return true;
}

ParsedUrl ParseUrl(std::string_view url) {
  auto bad = [url](std::string_view why) {
    return WebSocketError(fmt::format("invalid WebSocket URL \"{}\": {}", url, why));
  };
  if (StartsWithNoCase(url, "wss://")) throw bad("secure WebSocket (wss://) is not supported");
  if (!StartsWithNoCase(url, "ws://")) throw bad("expected ws://host[:port][/path]");
  for (const char c : url) {
    // Host and target go into the text of the handshake request, where a space or line break would
    // end a field. The cast lets bytes from 0x80 up pass even where char is signed.
    if (static_cast<unsigned char>(c) <= 0x20 || c == 0x7f)
      throw bad("spaces or control characters");
  }
  std::string_view rest = url.substr(5);
  // A fragment is not sent to a server. Without a '#', find gives npos and substr keeps the whole
  // text.
  rest = rest.substr(0, rest.find('#'));
  const auto targetStart = rest.find_first_of("/?");
  std::string_view authority = rest.substr(0, targetStart);
  ParsedUrl parsed;
  if (targetStart == std::string_view::npos) {
    parsed.target = "/";
  } else {
    parsed.target = std::string(rest.substr(targetStart));
    if (parsed.target.front() == '?') parsed.target.insert(0, "/");
  }
  if (authority.find('@') != std::string_view::npos) throw bad("user information is not supported");
  std::string_view host;
  std::string_view port = "80";
  bool ipv6 = false;
  // Bracketed addresses are handled apart because their own colons would otherwise be taken for
  // the port separator.
  if (authority.starts_with('[')) {
    const auto close = authority.find(']');
    if (close == std::string_view::npos) throw bad("unterminated IPv6 address");
    host = authority.substr(1, close - 1);
    ipv6 = true;
    std::string_view after = authority.substr(close + 1);
    if (!after.empty()) {
      if (after.front() != ':') throw bad("unexpected text after the IPv6 address");
      port = after.substr(1);
    }
  } else {
    const auto colon = authority.find(':');
    host = authority.substr(0, colon);
    if (colon != std::string_view::npos) port = authority.substr(colon + 1);
  }
  if (host.empty()) throw bad("no host");
  // The order of tests protects std::stoi: it only sees one to five digits, so it can neither
  // throw nor overflow. "65535" passes, while "0" and "65536" are refused.
  if (port.empty() || port.size() > 5 ||
      port.find_first_not_of("0123456789") != std::string_view::npos ||
      std::stoi(std::string(port)) == 0 || std::stoi(std::string(port)) > 65535) {
    throw bad("the port must be a number from 1 to 65535");
  }
  parsed.host = std::string(host);
  parsed.port = std::string(port);
  parsed.hostHeader = fmt::format("{}{}{}:{}", ipv6 ? "[" : "", host, ipv6 ? "]" : "", port);
  return parsed;
}

}  // namespace

// Everything below runs on the receive thread ("io thread") unless it says otherwise; fields
// marked io are touched only there, so they need no lock.
struct WebSocketClient::Impl {
  // Moves forward only. The full path is Idle, Connecting, Open, Closing, Closed; a failed connect
  // goes from Connecting to Closed, and a drop or a close by the server goes from Open to Closed.
  enum class State { Idle, Connecting, Open, Closing, Closed };

  Impl(std::string urlIn, ParsedUrl partsIn, WebSocketHandlers handlersIn,
       WebSocketSettings settingsIn)
      : url(std::move(urlIn)),
        parts(std::move(partsIn)),
        handlers(std::move(handlersIn)),
        settings(settingsIn) {}

  void Run();
  void StartConnect();
  void FailConnect(const beast::error_code& ec, std::string_view stage);
  void StartRead();
  void OnReadFailed(const beast::error_code& ec);
  void Enqueue(std::string text);
  void WriteNext();
  void RequestClose();
  void StartClose();
  void Drop(int code, const std::string& why);
  void Finish(int code, const std::string& reason);
  template <class F>
  void Deliver(std::string_view what, F&& call);

  const std::string url;
  const ParsedUrl parts;
  const WebSocketHandlers handlers;
  const WebSocketSettings settings;

  // Declared first so that it is destroyed last, after the I/O objects that use it.
  asio::io_context ioc;
  // Keeps ioc.run() from returning while no operation is pending, as before the first post or
  // after a failed connect. The destructor releases it.
  asio::executor_work_guard<asio::io_context::executor_type> work{ioc.get_executor()};
  tcp::resolver resolver{ioc};
  asio::steady_timer deadline{ioc};
  websocket::stream<beast::tcp_stream> ws{ioc};
  beast::flat_buffer readBuffer;  // io

  // Connect makes the first change on the caller's thread; later changes happen on the io thread.
  // It is atomic because Send, Close and IsOpen read it from other threads.
  std::atomic<State> state{State::Idle};
  std::atomic<bool> destroyed{false};  // set when the owner went away from inside a handler
  std::thread thread;

  std::deque<std::string> outbox;  // io: messages not yet written, front being written
  bool writing = false;            // io
  bool closeRequested = false;     // io
  // True once the connect attempt has succeeded or failed. It ensures `connected` is set once, as
  // a second set would throw.
  bool connectSettled = false;     // io
  bool timedOut = false;           // io
  // Set by Finish before onClose runs, so whichever of the read, write and close paths ends the
  // connection first is the one that reports it.
  bool closeNotified = false;      // io

  std::promise<void> connected;  // set once by the io thread, read by Connect
  std::promise<void> closedPromise;
  std::shared_future<void> closed = closedPromise.get_future().share();
};

// An exception leaving run() does not stop the context, so the loop can enter it again at once and
// go on with the remaining handlers. A normal return means the context was stopped or has no work
// left.
void WebSocketClient::Impl::Run() {
  for (;;) {
    try {
      ioc.run();
      return;
    } catch (const std::exception& e) {
      // Handlers' own exceptions are caught in Deliver; this is the library failing.
      Debug::LogError(fmt::format("WebSocket {}: receive thread error: {}", url, e.what()));
    }
  }
}

// Wraps each handler call so an exception cannot unwind into the I/O chain and skip the step after
// it. The `destroyed` test comes first because a handler may have deleted the client earlier in
// the same chain, as when onError does so before Drop goes on to onClose.
template <class F>
void WebSocketClient::Impl::Deliver(std::string_view what, F&& call) {
  if (destroyed.load()) return;
  try {
    call();
  } catch (const std::exception& e) {
    Debug::LogError(fmt::format("WebSocket {}: the {} handler threw: {}", url, what, e.what()));
  } catch (...) {
    Debug::LogError(fmt::format("WebSocket {}: the {} handler threw", url, what));
  }
}

// One timer covers all three steps, so a slow lookup leaves less time for the handshake. Each step
// starts the next from its completion handler, and an error at any step ends in FailConnect.
void WebSocketClient::Impl::StartConnect() {
  deadline.expires_after(settings.connectTimeout);
  deadline.async_wait([this](const beast::error_code& ec) {
    // Cancelling a timer does not recall a handler that is already queued, so the settled flag is
    // needed as well as the error code.
    if (ec || connectSettled) return;
    timedOut = true;
    // Aborts whichever step is pending; its handler then reports the time-out.
    resolver.cancel();
    beast::error_code ignored;
    beast::get_lowest_layer(ws).socket().close(ignored);
    FailConnect(asio::error::timed_out, "connect");
  });
  resolver.async_resolve(
      parts.host, parts.port,
      [this](const beast::error_code& ec, const tcp::resolver::results_type& endpoints) {
        if (ec || timedOut) return FailConnect(ec, "name lookup");
        beast::get_lowest_layer(ws).async_connect(endpoints, [this](const beast::error_code& ec,
                                                                    const tcp::endpoint&) {
          if (ec || timedOut) return FailConnect(ec, "connect");
          ws.set_option(websocket::stream_base::decorator([](websocket::request_type& req) {
            req.set(beast::http::field::user_agent, "arcane-arena");
          }));
          ws.read_message_max(settings.maxMessageBytes);
          ws.async_handshake(parts.hostHeader, parts.target, [this](const beast::error_code& ec) {
            if (ec || timedOut) return FailConnect(ec, "handshake");
            connectSettled = true;
            deadline.cancel();
            websocket::stream_base::timeout timeouts{};
            timeouts.handshake_timeout = settings.closeTimeout;  // bounds the closing handshake
            // Without an idle limit, a server that stays silent does not lose the connection.
            timeouts.idle_timeout = websocket::stream_base::none();
            timeouts.keep_alive_pings = false;
            ws.set_option(timeouts);
            ws.text(true);
            // The state must be Open before the promise is set, or a Send made right after Connect
            // returns could be refused. Connect can return before onOpen has finished.
            state = State::Open;
            connected.set_value();
            Deliver("open", [this] {
              if (handlers.onOpen) handlers.onOpen();
            });
            // Reading begins only after onOpen has returned, which is what keeps messages behind
            // it.
            StartRead();
          });
        });
      });
}

// The first failure wins; aborted steps that arrive later find the flag set and return. The
// exception stored here is thrown from Connect on the caller's thread.
void WebSocketClient::Impl::FailConnect(const beast::error_code& ec, std::string_view stage) {
  if (connectSettled) return;
  connectSettled = true;
  deadline.cancel();
  state = State::Closed;
  beast::error_code ignored;
  beast::get_lowest_layer(ws).socket().close(ignored);
  const std::string why =
      timedOut ? fmt::format("no connection within {} ms (WebSocketSettings::connectTimeout)",
                             settings.connectTimeout.count())
               : fmt::format("{} failed: {}", stage, ec.message());
  connected.set_exception(
      std::make_exception_ptr(WebSocketError(fmt::format("cannot connect to {}: {}", url, why))));
}

void WebSocketClient::Impl::StartRead() {
  ws.async_read(readBuffer, [this](const beast::error_code& ec, std::size_t) {
    if (ec) return OnReadFailed(ec);
    std::string text = beast::buffers_to_string(readBuffer.cdata());
    // The text was copied out first, so the buffer can be emptied for the next message. Otherwise
    // async_read would append to the old bytes.
    readBuffer.consume(readBuffer.size());
    Deliver("message", [&] {
      if (handlers.onMessage) handlers.onMessage(text);
    });
    // The next read starts after the handler returns, so a slow onMessage holds up later messages
    // instead of overlapping them.
    StartRead();
  });
}

void WebSocketClient::Impl::OnReadFailed(const beast::error_code& ec) {
  if (closeNotified) return;
  if (ec == websocket::error::closed) {
    // The closing handshake is done, whoever began it.
    const websocket::close_reason& reason = ws.reason();
    // 1005 is the standard code for a close frame that carried no status.
    Finish(reason.code == websocket::close_code::none ? 1005 : static_cast<int>(reason.code),
           std::string(reason.reason.c_str()));
    return;
  }
  if (closeRequested && ec == asio::error::operation_aborted) return;  // StartClose finishes
  Drop(ec == websocket::error::message_too_big ? 1009 : 1006, ec.message());
}

void WebSocketClient::Impl::Enqueue(std::string text) {
  if (state != State::Open || closeRequested) {
    // Send saw the connection open, but it ended before the message's turn came.
    Debug::LogWarning(
        fmt::format("WebSocket {}: a message was not sent: the connection closed", url));
    return;
  }
  outbox.push_back(std::move(text));
  // Beast allows one outstanding write per stream. While one is running, its completion handler
  // picks up the new message.
  if (!writing) WriteNext();
}

void WebSocketClient::Impl::WriteNext() {
  if (outbox.empty()) {
    writing = false;
    if (closeRequested) StartClose();
    return;
  }
  writing = true;
  // The buffer points into the front string, which therefore stays queued until the write
  // completes. Appending to a deque does not move its existing elements.
  ws.async_write(asio::buffer(outbox.front()), [this](const beast::error_code& ec, std::size_t) {
    if (ec) {
      writing = false;
      outbox.clear();
      if (!closeNotified) Drop(1006, "write failed: " + ec.message());
      return;
    }
    outbox.pop_front();
    WriteNext();
  });
}

// Messages posted before this request are already in the queue and still go out; Enqueue refuses
// later ones. A repeated request finds the state changed and returns.
void WebSocketClient::Impl::RequestClose() {
  if (state != State::Open) return;
  state = State::Closing;
  closeRequested = true;
  if (!writing) StartClose();  // otherwise WriteNext closes once the queue is written
}

void WebSocketClient::Impl::StartClose() {
  ws.async_close(websocket::close_code::normal, [this](const beast::error_code& ec) {
    if (ec) {
      Drop(1006, "close failed: " + ec.message());
    } else {
      Finish(1000, "");
    }
  });
}

// Ends the connection without a closing handshake. onError is skipped when a close was asked for,
// so a failure while closing reaches the owner only through onClose.
void WebSocketClient::Impl::Drop(int code, const std::string& why) {
  if (closeNotified) return;
  if (!closeRequested) {
    Deliver("error", [&] {
      if (handlers.onError) handlers.onError(fmt::format("WebSocket {}: {}", url, why));
    });
  }
  beast::error_code ignored;
  beast::get_lowest_layer(ws).socket().close(ignored);
  Finish(code, why);
}

void WebSocketClient::Impl::Finish(int code, const std::string& reason) {
  if (closeNotified) return;
  closeNotified = true;
  state = State::Closed;
  outbox.clear();
  Deliver("close", [&] {
    if (handlers.onClose) handlers.onClose(code, reason);
  });
  // Set last, so a thread waiting in Close wakes only after onClose has returned.
  closedPromise.set_value();
}

WebSocketClient::WebSocketClient(std::string_view url, WebSocketHandlers handlers,
                                 WebSocketSettings settings)
    : mUrl(url),
      mImpl(std::make_shared<Impl>(mUrl, ParseUrl(url), std::move(handlers), settings)) {}

WebSocketClient::~WebSocketClient() {
  Impl& impl = *mImpl;
  if (impl.thread.joinable() && impl.thread.get_id() == std::this_thread::get_id()) {
    // Destroyed by one of its own handlers: the thread cannot wait for itself. It stops after the
    // current handler and keeps the shared state alive until then; nothing more is delivered.
    impl.destroyed = true;
    impl.work.reset();
    impl.ioc.stop();
    // The thread object lives in the state that this thread may be the last to release, and
    // destroying a joinable std::thread terminates the program.
    impl.thread.detach();
    return;
  }
  Close();
  impl.work.reset();
  impl.ioc.stop();  // abandons whatever is still pending
  if (impl.thread.joinable()) impl.thread.join();
}

void WebSocketClient::Connect() {
  Impl& impl = *mImpl;
  auto expected = Impl::State::Idle;
  // The exchange lets a single caller through even if two threads race. It also protects
  // `connected`, whose future can be taken only once.
  if (!impl.state.compare_exchange_strong(expected, Impl::State::Connecting)) {
    throw WebSocketError(fmt::format("cannot connect to {}: a client connects only once", mUrl));
  }
  auto result = impl.connected.get_future();
  // The thread's own shared_ptr keeps Impl alive while Run executes, which is why posted work can
  // use a raw pointer.
  impl.thread = std::thread([keep = mImpl] { keep->Run(); });
  asio::post(impl.ioc, [p = &impl] { p->StartConnect(); });
  result.get();  // rethrows the failure
}

void WebSocketClient::Send(std::string text) {
  Impl& impl = *mImpl;
  // An early check for the caller's benefit. The connection can end before the posted work runs,
  // so Enqueue checks again.
  if (impl.state != Impl::State::Open) {
    throw WebSocketError(fmt::format("cannot send on {}: the connection is not open", mUrl));
  }
  asio::post(impl.ioc,
             [p = &impl, text = std::move(text)]() mutable { p->Enqueue(std::move(text)); });
}

void WebSocketClient::BeginClose() {
  Impl& impl = *mImpl;
  if (impl.state != Impl::State::Open) return;
  asio::post(impl.ioc, [p = &impl] { p->RequestClose(); });
}

void WebSocketClient::Close() {
  Impl& impl = *mImpl;
  const Impl::State state = impl.state;
  if (state != Impl::State::Open && state != Impl::State::Closing) return;
  // A second request (after BeginClose) is ignored on the receive thread.
  if (state == Impl::State::Open) BeginClose();
  if (impl.thread.get_id() == std::this_thread::get_id()) return;  // a handler cannot wait
  // The closing handshake is bounded by closeTimeout on the io thread; the margin only guards
  // against a receive thread stuck in a handler.
  if (impl.closed.wait_for(impl.settings.closeTimeout * 2 + std::chrono::seconds(1)) !=
      std::future_status::ready) {
    Debug::LogWarning(
        fmt::format("WebSocket {}: close did not complete; dropping the connection", mUrl));
  }
}

bool WebSocketClient::IsOpen() const { return mImpl->state == Impl::State::Open; }

}  // namespace engine
