#include "server/http_session.h"

#include "server/log.h"
#include "server/query.h"
#include "server/ws_session.h"

#include <boost/asio/dispatch.hpp>
#include <boost/asio/post.hpp>
#include <boost/beast/websocket.hpp>
#include <sys/socket.h>

#include <cerrno>

namespace server {

namespace beast = boost::beast;
namespace net = boost::asio;
namespace websocket = beast::websocket;
using tcp = net::ip::tcp;

namespace {

constexpr std::string_view kContinue = "HTTP/1.1 100 Continue\r\n\r\n";
constexpr size_t kReadSize = 16 * 1024;  // what one read may add to the buffer

std::string PeerOf(const tcp::socket& socket) {
  beast::error_code ec;
  const tcp::endpoint ep = socket.remote_endpoint(ec);
  if (ec) return "unknown peer";
  return ep.address().to_string() + ":" + std::to_string(ep.port());
}

// After a refusal the client may still be sending a body we never read. Closing with unread
// data makes the kernel reset the connection, which can destroy our answer before the client
// reads it; so stop sending, read and discard for a moment, then close.
struct Lingerer : std::enable_shared_from_this<Lingerer> {
  Lingerer(beast::tcp_stream s, ConnectionSlot sl) : stream(std::move(s)), slot(std::move(sl)) {}
  void Run() {
    beast::error_code ec;
    stream.socket().shutdown(tcp::socket::shutdown_send, ec);
    stream.expires_after(std::chrono::seconds(2));
    Read();
  }
  void Read() {
    stream.async_read_some(net::buffer(scratch),
                           [self = shared_from_this()](beast::error_code ec, size_t n) {
                             self->drained += n;
                             if (ec || self->drained > 1024 * 1024) {
                               beast::error_code ignored;
                               self->stream.socket().close(ignored);
                               return;
                             }
                             self->Read();
                           });
  }
  beast::tcp_stream stream;
  ConnectionSlot slot;  // a lingering connection still counts against the limit
  std::array<char, 4096> scratch{};
  size_t drained = 0;
};

}  // namespace

HttpSession::HttpSession(tcp::socket socket, net::io_context& ioc, ServerContext& ctx,
                         ConnectionSlot slot)
    : mStream(std::move(socket)),
      mIoc(ioc),
      mExecutor(mStream.get_executor()),
      mTimer(mExecutor),
      mCtx(ctx),
      mSlot(std::move(slot)) {
  mPeer = PeerOf(mStream.socket());
  // Answers and STOMP frames are small and each is written whole: send them at once.
  beast::error_code ec;
  mStream.socket().set_option(tcp::no_delay(true), ec);
}

HttpSession::~HttpSession() { mCtx.registry.Remove(this); }

void HttpSession::Run() {
  mCtx.registry.Add(shared_from_this());
  net::dispatch(mExecutor, [self = shared_from_this()] { self->ReadHeader(); });
}

void HttpSession::Stop() {
  net::post(mExecutor, [self = shared_from_this()] {
    self->mStopping = true;
    if (self->mHandedOff) return;
    // Only an idle keep-alive wait is cut short; a request already arriving is answered.
    if (self->mReading && self->mBuffer.size() == 0 && self->mParser &&
        !self->mParser->got_some()) {
      self->mStream.cancel();
    }
  });
}

void HttpSession::SetDeadline(std::chrono::steady_clock::duration limit) {
  // One timer per connection that only moves on when it fires: re-arming it for every request
  // would cost more than the request's read. An earlier deadline re-arms it.
  mDeadline = std::chrono::steady_clock::now() + limit;
  mDeadlineSet = true;
  if (mTimerArmed && mTimerExpiry <= mDeadline) return;
  mTimerArmed = true;
  mTimerExpiry = mDeadline;
  mTimer.expires_at(mDeadline);  // cancels the wait for a later expiry
  mTimer.async_wait([self = shared_from_this()](beast::error_code ec) {
    if (ec) return;  // re-armed, or the connection is done
    self->mTimerArmed = false;
    if (self->mHandedOff || !self->mDeadlineSet) return;
    const auto now = std::chrono::steady_clock::now();
    if (now < self->mDeadline) return self->SetDeadline(self->mDeadline - now);
    self->Close();  // the pending wait for data ends with an error
  });
}

void HttpSession::ReadHeader() {
  if (mStopping) return Close();
  mParser.emplace();
  mParser->header_limit(static_cast<std::uint32_t>(mCtx.limits.header));
  mParser->body_limit(mCtx.limits.body);
  SetDeadline(mCtx.limits.idle);
  mReading = true;
  if (mBuffer.size() > 0) {
    // A pipelined request is already here. Parse it from a fresh handler: answering it may end
    // here again, and a long pipeline must not pile up on the stack.
    net::post(mExecutor, [self = shared_from_this()] { self->ReadAvailable(); });
    return;
  }
  // The client is only now receiving our answer: its next request cannot be here yet, so wait
  // for it rather than try a read that would fail.
  WaitReadable();
}

void HttpSession::WaitReadable() {
  mStream.socket().async_wait(tcp::socket::wait_read,
                              [self = shared_from_this()](beast::error_code ec) {
                                if (ec) {
                                  self->mReading = false;
                                  return self->Close();
                                }
                                self->ReadAvailable();
                              });
}

void HttpSession::ReadAvailable() {
  // Reads what the socket holds and parses it; waits for more while the request is incomplete.
  for (;;) {
    beast::error_code ec;
    while (mBuffer.size() > 0 && !mParser->is_done()) {
      const bool headerWasDone = mParser->is_header_done();
      const size_t used = mParser->put(mBuffer.data(), ec);
      mBuffer.consume(used);
      if (ec == http::error::need_more) {
        ec = {};
        break;
      }
      if (ec) {
        mReading = false;
        return RefuseParse(ec);
      }
      if (!headerWasDone && mParser->is_header_done()) {
        mReading = false;
        return OnHeader();
      }
      if (used == 0) break;
    }
    if (mParser->is_done()) {
      mReading = false;
      return OnBody();
    }
    const auto space = mBuffer.prepare(kReadSize);
    const ssize_t n =
        ::recv(mStream.socket().native_handle(), space.data(), space.size(), MSG_DONTWAIT);
    if (n > 0) {
      mBuffer.commit(static_cast<size_t>(n));
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return WaitReadable();
    // The client closed (mid-request or between requests) or the connection failed.
    mReading = false;
    return Close();
  }
}

void HttpSession::OnHeader() {
  mArrivalMs = NowMs();
  ++mCtx.counters.requests;
  const auto& req = mParser->get();

  if (websocket::is_upgrade(req) && SplitTarget(req.target()).first == "/chat" && !mStopping) {
    HandOff();
    mStream.expires_never();  // the WebSocket keeps its own time-outs
    mSlot.Rekind(mCtx.counters.wsConnections);
    auto ws = std::make_shared<WsSession>(std::move(mStream), mCtx, std::move(mSlot), mPeer);
    ws->Accept(mParser->release());
    return;
  }

  if (auto refusal = mCtx.api.CheckHeader(req)) {
    return Answer(std::move(*refusal), false);
  }
  const auto expect = req.find(http::field::expect);
  if (expect != req.end() && beast::iequals(expect->value(), "100-continue")) {
    mDeadlineSet = false;
    mStream.expires_after(mCtx.limits.request);
    net::async_write(mStream, net::buffer(kContinue.data(), kContinue.size()),
                     [self = shared_from_this()](beast::error_code ec, size_t) {
                       if (ec) return self->Close();
                       self->SetDeadline(self->mCtx.limits.request);
                       self->mReading = true;
                       self->ReadAvailable();
                     });
    return;
  }
  // A small request's body usually came in with its header: it is parsed straight from the
  // buffer. The deadline set for the header also covers the body.
  mReading = true;
  ReadAvailable();
}

void HttpSession::OnBody() {
  const bool keepAlive = mParser->get().keep_alive();
  // The store may answer from its writer thread, when no operation of ours is pending: the work
  // guard keeps the io threads running until the answer is written, also in a graceful stop.
  // No read or write is pending meanwhile, so no deadline runs.
  mDeadlineSet = false;
  mWork.emplace(mIoc.get_executor());
  mCtx.api.Handle(
      mParser->get(), mArrivalMs,
      [self = shared_from_this(), keepAlive](HttpAnswer answer) {
        net::dispatch(self->mExecutor, [self, keepAlive, a = std::move(answer)]() mutable {
          self->mWork.reset();
          self->Answer(std::move(a), keepAlive);
        });
      },
      mCtx.SinkFor(mIoc));
}

void HttpSession::RefuseParse(beast::error_code ec) {
  if (ec == http::error::header_limit) {
    return Answer(HttpAnswer::Error(http::status::request_header_fields_too_large,
                                    "request line and headers exceed " +
                                        std::to_string(mCtx.limits.header) + " bytes"),
                  false);
  }
  if (ec == http::error::body_limit) {
    return Answer(
        HttpAnswer::Error(http::status::payload_too_large,
                          "request body exceeds " + std::to_string(mCtx.limits.body) + " bytes"),
        false);
  }
  Answer(HttpAnswer::Error(http::status::bad_request, "malformed request: " + ec.message()), false);
}

void HttpSession::Answer(HttpAnswer answer, bool keepAlive) {
  if (mStopping) keepAlive = false;
  unsigned version = 11;
  bool head = false;
  const bool headerRead = mParser && mParser->is_header_done();
  if (headerRead) {
    const auto& req = mParser->get();
    version = req.version() == 10 ? 10 : 11;
    head = req.method() == http::verb::head;
  }
  if (static_cast<unsigned>(answer.status) >= 400) {
    std::string what = "request";
    if (headerRead) {
      const auto& req = mParser->get();
      what = std::string(req.method_string()) + " " + Printable(SplitTarget(req.target()).first);
    }
    // A client that sent something wrong starts afresh on a new connection.
    keepAlive = false;
    ++mCtx.counters.rejected;
    std::string reason = answer.body;
    if (!reason.empty() && reason.back() == '\n') reason.pop_back();
    LogClientError(
        fmt::format("{} {}: {} {}", mPeer, what, static_cast<unsigned>(answer.status), reason));
  }
  // Written out by hand into one buffer: Beast's serializer walks a chain of buffer views per
  // answer, which costs more than the answer itself on this hot path.
  std::string& out = mOut;
  out.clear();
  const unsigned code = static_cast<unsigned>(answer.status);
  out += version == 10 ? "HTTP/1.0 " : "HTTP/1.1 ";
  out += std::to_string(code);
  out += ' ';
  out += http::obsolete_reason(answer.status);
  out += "\r\nServer: arcane-server\r\nContent-Type: ";
  out += answer.contentType;
  out += "\r\nCache-Control: ";
  out += answer.cacheControl;
  out += "\r\n";
  for (const auto& [name, value] : answer.headers) {
    out += name;
    out += ": ";
    out += value;
    out += "\r\n";
  }
  if (!answer.allow.empty()) {
    out += "Allow: ";
    out += answer.allow;
    out += "\r\n";
  }
  if (version == 11 && !keepAlive) out += "Connection: close\r\n";
  if (version == 10 && keepAlive) out += "Connection: keep-alive\r\n";
  // A 304 has no body, and a length there would claim the file's.
  if (answer.status != http::status::not_modified) {
    out += "Content-Length: ";
    out += std::to_string(answer.body.size());
    out += "\r\n";
  }
  out += "\r\n";
  if (!head) out += answer.body;
  // An answer almost always fits the socket's send buffer: sending it now, without waiting,
  // spares a trip through the io thread's queue of handlers before the next read starts.
  const ssize_t sent =
      ::send(mStream.socket().native_handle(), out.data(), out.size(), MSG_DONTWAIT | MSG_NOSIGNAL);
  if (sent == static_cast<ssize_t>(out.size())) return OnWrite({}, keepAlive);
  size_t done = 0;
  if (sent >= 0) {
    done = static_cast<size_t>(sent);
  } else if (errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR) {
    return Close();
  }
  mDeadlineSet = false;  // the stream's own deadline covers the write
  mStream.expires_after(mCtx.limits.request);
  net::async_write(mStream, net::buffer(out.data() + done, out.size() - done),
                   [self = shared_from_this(), keepAlive](beast::error_code ec, size_t) {
                     self->OnWrite(ec, keepAlive);
                   });
}

void HttpSession::OnWrite(beast::error_code ec, bool keepAlive) {
  if (ec) return Close();
  if (!keepAlive) {
    // Whatever the client still sends goes unread: linger so our answer arrives intact.
    HandOff();
    std::make_shared<Lingerer>(std::move(mStream), std::move(mSlot))->Run();
    return;
  }
  ReadHeader();
}

void HttpSession::CancelDeadline() {
  mDeadlineSet = false;
  mTimerArmed = false;  // its wait ends aborted and touches nothing
  mTimer.cancel();
}

void HttpSession::HandOff() {
  mHandedOff = true;
  CancelDeadline();
  mCtx.registry.Remove(this);
}

void HttpSession::Close() {
  if (mHandedOff) return;
  CancelDeadline();
  beast::error_code ec;
  mStream.socket().shutdown(tcp::socket::shutdown_both, ec);
  mStream.socket().close(ec);
}

}  // namespace server
