// The STOMP broker: which connection subscribed to which destination under which id, and the
// fan-out of one SEND to every subscription of its destination. Thread-safe: connections on
// any io thread subscribe and publish at once. The broker holds connections weakly; a closed
// connection's subscriptions are removed by RemoveAll and are skipped if it is gone meanwhile.
//
// With a relay (UseRelay), SENDs go to the shared broker instead of straight to the local
// subscribers, and come back from it, once per instance, for the local fan-out: so the
// subscribers of every instance get each message once, in order per sender.
#pragma once

#include "server/broker_relay.h"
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
  /// The broker can no longer serve this connection (the shared broker went away): send an
  /// ERROR with `reason` and close. Called from any thread; must not block.
  virtual void Fail(const std::string& reason) { (void)reason; }
  /// The shared broker answered a subscription that Broker::Subscribe left pending: `ok` when
  /// it confirmed it. Called from the relay's thread; must not block.
  virtual void SubscriptionConfirmed(bool ok) { (void)ok; }
};

inline constexpr std::string_view kBrokerUnavailable =
    "the message broker is unavailable; try again later";

class Broker {
 public:
  Broker() = default;
  ~Broker();
  Broker(const Broker&) = delete;
  Broker& operator=(const Broker&) = delete;

  /// Relays every destination through the STOMP broker of `options` from now on, connecting
  /// in the background. Call once, before any client connects.
  void UseRelay(RelayOptions options);
  /// Disconnects from the shared broker (the server is stopping).
  void StopRelay();

  /// Why a client may not use `destination` now (the shared broker is down, or cannot carry
  /// that name), or empty. An empty destination asks only whether the broker is available.
  std::string Refusal(const std::string& destination) const;

  /// Adds the subscription. True when it is in force now (always without a relay); false when
  /// the shared broker has yet to confirm it (the first one for a destination on this instance,
  /// or one that came while that one is pending): `subscriber` then hears of the answer through
  /// SubscriptionConfirmed. Never waits for the broker.
  bool Subscribe(const std::shared_ptr<StompSubscriber>& subscriber, const std::string& destination,
                 const std::string& id);
  void Unsubscribe(StompSubscriber* subscriber, const std::string& destination,
                   const std::string& id);
  /// Drops every subscription of `subscriber` (it is closing).
  void RemoveAll(StompSubscriber* subscriber);

  /// Delivers `send` as a MESSAGE to every subscription of its destination: headers
  /// destination, message-id, subscription, then the SEND's own headers except the ones that
  /// steer the SEND itself, then content-length in octets. Returns the count of deliveries
  /// (0 with a relay, which delivers once the shared broker hands the message back).
  size_t Publish(const std::string& destination, const StompFrame& send);

  size_t SubscriptionCount() const;
  std::uint64_t MessagesPublished() const { return mNextMessageId.load() - 1; }
  /// "in-process", or the shared broker and whether it is connected.
  std::string Describe() const;

 private:
  struct Entry {
    std::weak_ptr<StompSubscriber> subscriber;
    StompSubscriber* key;  // identity only; never dereferenced
    std::string id;
  };
  // One broker subscription per destination with local subscribers.
  struct Relayed {
    std::string relayId;
    bool confirmed = false;
    // To tell once the broker answers. Held strongly: a connection waiting for the answer
    // reads nothing and writes nothing meanwhile, so nothing else keeps it alive.
    std::vector<std::shared_ptr<StompSubscriber>> waiting;
  };
  void OnRelaySubscribed(const std::string& destination, const std::string& relayId, bool ok);
  size_t Deliver(const std::string& destination, const StompFrame& send);
  void OnRelayMessage(const std::string& relayId, const StompFrame& message);
  void OnRelayLost();
  /// Drops the broker subscription of each destination in `emptied` (under mMutex), returning
  /// the relay ids to unsubscribe once the lock is released.
  std::vector<std::string> ForgetRelayed(const std::vector<std::string>& emptied);

  mutable std::shared_mutex mMutex;  // guards mByDestination, mRelayed, mRelayedById
  std::unordered_map<std::string, std::vector<Entry>> mByDestination;
  std::unordered_map<std::string, Relayed> mRelayed;          // by destination
  std::unordered_map<std::string, std::string> mRelayedById;  // relay id -> destination
  std::uint64_t mNextRelayId = 1;
  std::atomic<std::uint64_t> mNextMessageId{1};
  std::unique_ptr<BrokerRelay> mRelay;
};

}  // namespace server
