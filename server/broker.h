// The STOMP broker: which connection subscribed to which destination under which id, and the
// fan-out of one SEND to every subscription of its destination. Thread-safe: connections on
// any io thread subscribe and publish at once. The broker holds connections weakly; a closed
// connection's subscriptions are removed by RemoveAll and are skipped if it is gone meanwhile.
#pragma once

#include "server/stomp_frame.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <shared_mutex>
#include <string>
#include <unordered_map>
#include <vector>

namespace server {

/// What the broker delivers to: one connection.
class StompSubscriber {
 public:
  virtual ~StompSubscriber() = default;
  /// Queues one serialized MESSAGE frame. Called from any thread; must not block.
  virtual void Deliver(std::shared_ptr<const std::string> frame) = 0;
};

class Broker {
 public:
  void Subscribe(const std::shared_ptr<StompSubscriber>& subscriber, const std::string& destination,
                 const std::string& id);
  void Unsubscribe(StompSubscriber* subscriber, const std::string& destination,
                   const std::string& id);
  /// Drops every subscription of `subscriber` (it is closing).
  void RemoveAll(StompSubscriber* subscriber);

  /// Delivers `send` as a MESSAGE to every subscription of its destination: headers
  /// destination, message-id, subscription, then the SEND's own headers except the ones that
  /// steer the SEND itself, then content-length in octets. Returns the count of deliveries.
  size_t Publish(const std::string& destination, const StompFrame& send);

  size_t SubscriptionCount() const;
  std::uint64_t MessagesPublished() const { return mNextMessageId.load() - 1; }

 private:
  struct Entry {
    std::weak_ptr<StompSubscriber> subscriber;
    StompSubscriber* key;  // identity only; never dereferenced
    std::string id;
  };
  mutable std::shared_mutex mMutex;  // guards mByDestination
  std::unordered_map<std::string, std::vector<Entry>> mByDestination;
  std::atomic<std::uint64_t> mNextMessageId{1};
};

}  // namespace server
