// One WebSocket connection on "/chat" speaking STOMP: accepts the upgrade (offering the
// v12.stomp sub-protocol when asked), feeds each message to its StompConnection, and writes
// replies and delivered MESSAGE frames from one queue, one write at a time. A client that lets
// limits.wsQueueBytes pile up is dropped, and so is the one holding the most queued bytes when
// the server-wide budget is short (see MemoryBudget). Runs on its io thread; Deliver and Stop may
// come from any thread.
#pragma once

#include "server/server_context.h"
#include "server/stomp_connection.h"

#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/websocket.hpp>

#include <atomic>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace server {

class WsSession : public StompSubscriber,
                  public Stoppable,
                  public QueueHolder,
                  public std::enable_shared_from_this<WsSession> {
 public:
  WsSession(boost::beast::tcp_stream stream, ServerContext& ctx, ConnectionSlot slot,
            std::string peer);
  ~WsSession() override;
  void Accept(http::request<http::string_body> request);
  void Deliver(std::shared_ptr<const std::string> frame) override;
  void Fail(const std::string& reason) override;
  void SubscriptionConfirmed(bool ok) override;
  void Stop() override;

 private:
  void OnAccept(boost::beast::error_code ec);
  void Read();
  void OnRead(boost::beast::error_code ec, size_t bytes);
  void DrainInbox();
  /// Sends what `out` holds, closes when it says so, and reads on unless it is paused.
  void Handle(StompConnection::Outcome out);
  /// ERROR with `reason` and a close as "try again later"; on the io thread.
  void FailNow(const std::string& reason);
  /// Why a client is closed as too slow.
  enum class TooSlow { kOwnLimit, kHoldsTheMost, kEvicted };
  /// What a queued frame holds, as the budget counts it.
  static size_t Cost(const std::string& frame);
  /// Reserves `cost` for a frame about to be held (any thread); false when it may not be, and
  /// then this connection's close is under way.
  bool Admit(size_t cost);
  void Evict() override;
  /// Posts CloseTooSlow once (any thread).
  void RequestClose(TooSlow why);
  void CloseTooSlow(TooSlow why);
  /// Drops the frames waiting in the inbox and the queue (but the one being written when
  /// `keepFront`) and gives their bytes back.
  void DropQueued(bool keepFront);
  /// Admits and queues one of our own replies.
  void Enqueue(std::shared_ptr<const std::string> frame);
  /// Queues an admitted frame (gives it back when closing).
  void Push(std::shared_ptr<const std::string> frame);
  void WriteNext();
  void OnWrite(boost::beast::error_code ec, size_t bytes);
  void CloseAfterQueue(boost::beast::websocket::close_reason reason);
  void Finish();

  boost::beast::websocket::stream<boost::beast::tcp_stream> mWs;
  boost::beast::flat_buffer mBuffer;
  ServerContext& mCtx;
  ConnectionSlot mSlot;
  std::string mPeer;
  StompConnection mStomp;
  std::deque<std::shared_ptr<const std::string>> mQueue;  // with the inbox, reserved from budget
  bool mOpen = false;                                     // handshake done and no close begun
  bool mWriting = false;                                  // an async_write is pending
  bool mClosing = false;                                  // close once the queue is written
  bool mCloseSent = false;
  bool mStopRequested = false;  // the server is stopping
  bool mPaused = false;         // a SUBSCRIBE waits for the shared broker: no read is pending
  boost::beast::websocket::close_reason mCloseReason;

  std::mutex
      mInboxMutex;  // guards mInbox, mDrainPosted: Deliver runs on other connections' threads
  std::vector<std::shared_ptr<const std::string>> mInbox;
  bool mDrainPosted = false;
  std::atomic<bool> mCloseRequested{false};  // a too-slow close is posted
};

}  // namespace server
