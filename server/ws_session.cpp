#include "server/ws_session.h"

#include "server/log.h"

#include <boost/asio/dispatch.hpp>
#include <boost/asio/post.hpp>

namespace server {

namespace beast = boost::beast;
namespace net = boost::asio;
namespace websocket = beast::websocket;

namespace {

// True when the client's Sec-WebSocket-Protocol list names v12.stomp.
bool OffersStomp12(std::string_view list) {
  // For "v10.stomp, v12.stomp" the first pass compares "v10.stomp", the second " v12.stomp"
  // trimmed of its space. Without a comma, substr takes the whole rest and the loop ends after it.
  while (!list.empty()) {
    const size_t comma = list.find(',');
    std::string_view item = list.substr(0, comma);
    while (!item.empty() && item.front() == ' ') item.remove_prefix(1);
    while (!item.empty() && item.back() == ' ') item.remove_suffix(1);
    if (item == "v12.stomp") return true;
    if (comma == std::string_view::npos) break;
    list.remove_prefix(comma + 1);
  }
  return false;
}

}  // namespace

WsSession::WsSession(beast::tcp_stream stream, ServerContext& ctx, ConnectionSlot slot,
                     std::string peer)
    : mWs(std::move(stream)),
      mCtx(ctx),
      mSlot(std::move(slot)),
      mPeer(std::move(peer)),
      mStomp(ctx.broker, ctx.limits, &ctx.budget) {
  mCtx.budget.Register(*this);
}

WsSession::~WsSession() {
  DropQueued(false);
  // After the frames are freed: unregistering may hand the allocator's free pages back.
  mCtx.budget.Unregister(*this);
  mCtx.registry.Remove(this);
}

size_t WsSession::Cost(const std::string& frame) {
  return frame.size() + MemoryBudget::kFrameOverhead;
}

bool WsSession::Admit(size_t cost) {
  if (evicted()) return false;
  if (queued() + cost > mCtx.limits.wsQueueBytes) {
    RequestClose(TooSlow::kOwnLimit);
    return false;
  }
  if (!mCtx.budget.ReserveQueued(*this, cost)) {
    // Evicted meanwhile (its close is posted already), or this connection holds the most.
    if (!evicted()) RequestClose(TooSlow::kHoldsTheMost);
    return false;
  }
  return true;
}

void WsSession::Evict() {
  // Under the budget's lock: hand the close to this connection's thread, nothing more. A
  // session being destroyed gives its bytes back by itself.
  if (auto self = weak_from_this().lock()) {
    net::post(mWs.get_executor(),
              [self = std::move(self)] { self->CloseTooSlow(TooSlow::kEvicted); });
  }
}

void WsSession::RequestClose(TooSlow why) {
  if (mCloseRequested.exchange(true)) return;
  net::post(mWs.get_executor(), [self = shared_from_this(), why] { self->CloseTooSlow(why); });
}

void WsSession::CloseTooSlow(TooSlow why) {
  if (mOpen && !mClosing) {
    if (why == TooSlow::kOwnLimit) {
      LogClientError(
          fmt::format("{} /chat: client is not reading; more than {} bytes queued; closed", mPeer,
                      mCtx.limits.wsQueueBytes));
    } else {
      LogClientError(
          fmt::format("{} /chat: server-wide client memory ({} bytes) is used up; closed this "
                      "connection, which held the most queued ({} bytes)",
                      mPeer, mCtx.budget.cap(), queued()));
    }
  }
  DropQueued(mWriting);
  mCtx.budget.Settle(*this);
  CloseAfterQueue(websocket::close_reason(websocket::close_code::policy_error, "too slow"));
}

void WsSession::DropQueued(bool keepFront) {
  std::vector<std::shared_ptr<const std::string>> inbox;
  {
    std::lock_guard lock(mInboxMutex);
    inbox.swap(mInbox);
  }
  size_t bytes = 0;
  for (const auto& f : inbox) bytes += Cost(*f);
  inbox.clear();
  const size_t keep = keepFront ? std::min<size_t>(mQueue.size(), 1) : 0;
  while (mQueue.size() > keep) {
    bytes += Cost(*mQueue.back());
    mQueue.pop_back();
  }
  // Freed before they are given back, so a trim the release may start finds them free.
  mCtx.budget.ReleaseQueued(*this, bytes);
}

void WsSession::Accept(http::request<http::string_body> request) {
  // shared_from_this needs an owning shared_ptr, so registration happens here and not in the
  // constructor.
  mCtx.registry.Add(shared_from_this());
  websocket::stream_base::timeout timeouts{};
  timeouts.handshake_timeout = mCtx.limits.request;
  timeouts.idle_timeout = mCtx.limits.wsIdle;
  timeouts.keep_alive_pings = true;  // an idle client is pinged at half the idle time
  mWs.set_option(timeouts);
  mWs.read_message_max(mCtx.limits.wsMessage);
  const bool stomp12 = OffersStomp12(request[http::field::sec_websocket_protocol]);
  mWs.set_option(websocket::stream_base::decorator([stomp12](websocket::response_type& res) {
    res.set(http::field::server, "arcane-server");
    if (stomp12) res.set(http::field::sec_websocket_protocol, "v12.stomp");
  }));
  mWs.async_accept(request, beast::bind_front_handler(&WsSession::OnAccept, shared_from_this()));
}

void WsSession::OnAccept(beast::error_code ec) {
  if (ec) {
    LogClientError(fmt::format("{} WebSocket handshake failed: {}", mPeer, ec.message()));
    return Finish();
  }
  mOpen = true;
  Read();
  // A stop that came during the handshake found mOpen false and closed nothing, so it is honoured
  // now. The read is already running, which lets the client's close reply be received.
  if (mStopRequested) {
    CloseAfterQueue(
        websocket::close_reason(websocket::close_code::going_away, "server shutting down"));
  }
}

void WsSession::Read() {
  mWs.async_read(mBuffer, beast::bind_front_handler(&WsSession::OnRead, shared_from_this()));
}

void WsSession::OnRead(beast::error_code ec, size_t) {
  if (ec) {
    if (ec == websocket::error::message_too_big) {
      // Beast has already sent close code 1009 (too big).
      LogClientError(
          fmt::format("{} /chat: message exceeds {} bytes; closed", mPeer, mCtx.limits.wsMessage));
    } else if (ec != websocket::error::closed && ec != net::error::operation_aborted &&
               ec != net::error::eof && ec != beast::error::timeout &&
               ec != net::error::connection_reset) {
      LogClientError(fmt::format("{} /chat: {}", mPeer, ec.message()));
    }
    return Finish();
  }
  const std::string text = beast::buffers_to_string(mBuffer.data());
  mBuffer.consume(mBuffer.size());
  Handle(mStomp.OnMessage(text, shared_from_this()));
}

void WsSession::SubscriptionConfirmed(bool ok) {
  net::post(mWs.get_executor(), [self = shared_from_this(), ok] {
    if (!self->mPaused) return;  // closing already, and reading again
    if (!ok) return self->FailNow(std::string(kBrokerUnavailable));
    self->mPaused = false;
    self->Handle(self->mStomp.Resume(self));
  });
}

void WsSession::Handle(StompConnection::Outcome out) {
  for (std::string& reply : out.replies) {
    Enqueue(std::make_shared<const std::string>(std::move(reply)));
  }
  if (!out.error.empty()) {
    LogClientError(fmt::format("{} /chat: STOMP ERROR: {}", mPeer, out.error));
  }
  if (out.close) {
    CloseAfterQueue(out.error.empty()
                        ? websocket::close_reason(websocket::close_code::normal)
                        : websocket::close_reason(websocket::close_code::protocol_error,
                                                  "STOMP protocol error"));
    // Keep reading so the client's close reply completes our close handshake.
  }
  // A SUBSCRIBE waiting for the shared broker holds the frames after it, and reading stops
  // until the broker answers, so the client's frames keep their order.
  if (out.paused && !mClosing) {
    mPaused = true;
    return;
  }
  Read();
}

void WsSession::Deliver(std::shared_ptr<const std::string> frame) {
  // Counted from the moment it is held, in the inbox already.
  if (!Admit(Cost(*frame))) return;
  // Frames from other connections wait in the inbox; one posted drain moves all that arrived
  // meanwhile, so a burst costs one hand-over to this io thread instead of one per frame.
  {
    std::lock_guard lock(mInboxMutex);
    mInbox.push_back(std::move(frame));
    if (mDrainPosted) return;
    mDrainPosted = true;
  }
  net::post(mWs.get_executor(), [self = shared_from_this()] { self->DrainInbox(); });
}

void WsSession::Fail(const std::string& reason) {
  net::post(mWs.get_executor(), [self = shared_from_this(), reason] { self->FailNow(reason); });
}

void WsSession::FailNow(const std::string& reason) {
  if (!mOpen || mClosing) return;
  // The outage is logged once by the relay, not once per client.
  Enqueue(std::make_shared<const std::string>(StompConnection::ErrorFrame(reason, nullptr)));
  CloseAfterQueue(websocket::close_reason(websocket::close_code::try_again_later,
                                          "message broker unavailable"));
}

void WsSession::DrainInbox() {
  std::vector<std::shared_ptr<const std::string>> frames;
  {
    std::lock_guard lock(mInboxMutex);
    frames.swap(mInbox);
    mDrainPosted = false;
  }
  for (auto& f : frames) Push(std::move(f));
}

void WsSession::Stop() {
  net::post(mWs.get_executor(), [self = shared_from_this()] {
    self->mStopRequested = true;  // a handshake still in progress closes when it completes
    self->CloseAfterQueue(
        websocket::close_reason(websocket::close_code::going_away, "server shutting down"));
  });
}

void WsSession::Enqueue(std::shared_ptr<const std::string> frame) {
  if (!mOpen || mClosing) return;
  if (Admit(Cost(*frame))) Push(std::move(frame));
}

void WsSession::Push(std::shared_ptr<const std::string> frame) {
  if (!mOpen || mClosing) {
    const size_t cost = Cost(*frame);
    frame.reset();
    mCtx.budget.ReleaseQueued(*this, cost);
    return;
  }
  mQueue.push_back(std::move(frame));
  if (!mWriting) WriteNext();
}

void WsSession::WriteNext() {
  if (mQueue.empty()) {
    mWriting = false;
    // mWriting stays true during the close handshake so that no write starts beside it, and
    // mCloseSent lets it start only once.
    if (mClosing && !mCloseSent && mOpen) {
      mCloseSent = true;
      mWriting = true;
      mWs.async_close(mCloseReason,
                      [self = shared_from_this()](beast::error_code) { self->mWriting = false; });
    }
    return;
  }
  mWriting = true;
  mWs.text(true);
  // The buffer only points at the string, so the frame stays at the front of the queue until
  // OnWrite pops it.
  mWs.async_write(net::buffer(*mQueue.front()),
                  beast::bind_front_handler(&WsSession::OnWrite, shared_from_this()));
}

void WsSession::OnWrite(beast::error_code ec, size_t) {
  mWriting = false;
  if (ec) {
    DropQueued(false);
    mOpen = false;
    return;  // the pending read fails too and finishes the session
  }
  const size_t cost = Cost(*mQueue.front());
  mQueue.pop_front();
  mCtx.budget.ReleaseQueued(*this, cost);
  WriteNext();
}

void WsSession::CloseAfterQueue(websocket::close_reason reason) {
  if (!mOpen || mClosing) return;
  mClosing = true;
  mCloseReason = reason;
  mStomp.Close();
  if (!mWriting) WriteNext();
  if (mPaused) {
    // Read again, so the client's close reply completes the close handshake.
    mPaused = false;
    Read();
  }
}

void WsSession::Finish() {
  mOpen = false;
  mStomp.Close();
  DropQueued(false);
}

}  // namespace server
