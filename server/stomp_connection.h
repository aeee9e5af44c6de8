// One client's STOMP conversation, independent of the socket: it turns each received WebSocket
// message into the frames to send back and whether to close. CONNECT (or STOMP) must come
// first; SUBSCRIBE and UNSUBSCRIBE work by id; SEND publishes through the broker; any frame may
// ask for a RECEIPT; DISCONNECT ends the conversation; anything malformed gives one ERROR frame
// and the end of the conversation. Not thread-safe: its socket's strand owns it.
#pragma once

#include "server/broker.h"

#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace server {

inline constexpr size_t kMaxSubscriptionsPerConnection = 256;

class StompConnection {
 public:
  struct Outcome {
    std::vector<std::string> replies;  // serialized frames, to send in order
    bool close = false;                // close the WebSocket after the replies
    std::string error;                 // set when an ERROR frame is among the replies
  };

  explicit StompConnection(Broker& broker) : mBroker(broker) {}
  ~StompConnection();
  StompConnection(const StompConnection&) = delete;
  StompConnection& operator=(const StompConnection&) = delete;

  /// Handles one received message; `self` is who the broker delivers this client's MESSAGEs to.
  Outcome OnMessage(std::string_view text, const std::shared_ptr<StompSubscriber>& self);

  /// Ends the conversation: drops its subscriptions. Idempotent; the destructor calls it.
  void Close();

  bool connected() const { return mConnected; }

  /// An ERROR frame whose "message" header is `message`, with receipt-id when given.
  static std::string ErrorFrame(const std::string& message, const std::string* receiptId);

 private:
  struct Subscription {
    std::string destination;
  };
  /// Handles one frame; false when it produced an ERROR and the conversation is over.
  bool OnFrame(const StompFrame& frame, const std::shared_ptr<StompSubscriber>& self, Outcome& out);
  bool Fail(const std::string& message, const StompFrame* frame, Outcome& out);

  Broker& mBroker;
  StompSubscriber* mSelf = nullptr;  // who our subscriptions belong to, once we have any
  bool mConnected = false;
  bool mClosed = false;
  std::unordered_map<std::string, Subscription> mSubscriptions;  // by subscription id
};

}  // namespace server
