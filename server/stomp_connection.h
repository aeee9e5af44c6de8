// One client's STOMP conversation, independent of the socket: it turns each received WebSocket
// message into the frames to send back and whether to close. CONNECT (or STOMP) must come
// first; SUBSCRIBE and UNSUBSCRIBE work by id; SEND publishes through the broker; any frame may
// ask for a RECEIPT; DISCONNECT ends the conversation; anything malformed gives one ERROR frame
// and the end of the conversation. Not thread-safe: its socket's io thread owns it.
#pragma once

#include "server/broker.h"
#include "server/limits.h"
#include "server/memory_budget.h"

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace server {

inline constexpr size_t kMaxSubscriptionsPerConnection = 256;
/// What one subscription costs beyond its id and destination: the broker's entry, the map nodes
/// and string headers on both sides. Counted so that tiny subscriptions are not free.
inline constexpr size_t kSubscriptionOverhead = 192;

class StompConnection {
 public:
  struct Outcome {
    std::vector<std::string> replies;  // serialized frames, to send in order
    bool close = false;                // close the WebSocket after the replies
    std::string error;                 // set when an ERROR frame is among the replies
    /// A SUBSCRIBE waits for the shared broker: read no more until Resume (the frames after it
    /// in this message are held meanwhile).
    bool paused = false;
  };

  /// `limits` bounds destinations and this connection's subscription bytes; `budget`, when
  /// given, is the server-wide budget the subscriptions are also taken from.
  explicit StompConnection(Broker& broker, const Limits& limits = {},
                           MemoryBudget* budget = nullptr)
      : mBroker(broker),
        mMaxDestination(limits.stompDestination),
        mMaxSubscriptionBytes(limits.subscriptionBytes),
        mBudget(budget) {}
  ~StompConnection();
  StompConnection(const StompConnection&) = delete;
  StompConnection& operator=(const StompConnection&) = delete;

  /// Handles one received message; `self` is who the broker delivers this client's MESSAGEs to.
  Outcome OnMessage(std::string_view text, const std::shared_ptr<StompSubscriber>& self);

  /// After a pause, once the broker has confirmed the subscription: its receipt, then what the
  /// held frames give (which may pause again).
  Outcome Resume(const std::shared_ptr<StompSubscriber>& self);

  /// Ends the conversation: drops its subscriptions. Idempotent; the destructor calls it.
  void Close();

  bool connected() const { return mConnected; }

  /// An ERROR frame whose "message" header is `message`, with receipt-id when given.
  static std::string ErrorFrame(const std::string& message, const std::string* receiptId);

 private:
  struct Subscription {
    std::string destination;
    size_t cost = 0;  // bytes held against the limits
  };
  /// Handles one frame; false when it produced an ERROR and the conversation is over.
  bool OnFrame(const StompFrame& frame, const std::shared_ptr<StompSubscriber>& self, Outcome& out);
  bool Fail(const std::string& message, const StompFrame* frame, Outcome& out);
  /// Handles `frames` in order, then `error` (a malformed rest of the message), pausing as
  /// OnFrame asks.
  void Run(std::vector<StompFrame> frames, std::string error,
           const std::shared_ptr<StompSubscriber>& self, Outcome& out);
  /// The refusal for a destination past the length limit, or empty.
  std::string CheckDestination(const std::string& destination) const;
  void Release(size_t cost);

  Broker& mBroker;
  StompSubscriber* mSelf = nullptr;  // who our subscriptions belong to, once we have any
  bool mConnected = false;
  bool mClosed = false;
  bool mPaused = false;                       // a SUBSCRIBE waits for the shared broker
  std::optional<std::string> mPausedReceipt;  // that SUBSCRIBE's receipt
  std::vector<StompFrame> mHeld;              // frames after it, handled on Resume
  std::string mHeldError;
  std::unordered_map<std::string, Subscription> mSubscriptions;  // by subscription id
  size_t mMaxDestination;
  size_t mMaxSubscriptionBytes;
  MemoryBudget* mBudget;
  size_t mSubscriptionBytes = 0;  // the costs of mSubscriptions together
};

}  // namespace server
