/*
 * Keeps track of which STOMP subscribers listen to which destination and sends them MESSAGE
 * frames. Without a relay, Publish delivers directly. With one, a message goes out to the external
 * broker and is delivered here only when it comes back through OnRelayMessage. All local
 * subscribers of a destination share one relay subscription, recorded in two maps, by destination
 * and by relay id, which must change together under mMutex. Calls to the relay and notifications
 * to subscribers are made after the lock is released, so they may call back into this class.
 */
#include "server/broker.h"

#include <algorithm>
#include <mutex>
#include <unordered_set>

namespace server {
namespace {

// Headers that steer a SEND itself rather than travel with its message.
bool IsSendControlHeader(const std::string& k) {
  // Deliver writes its own destination, message-id, subscription and content-length, so copying
  // the sender's would put them in the frame twice.
  return k == "destination" || k == "content-length" || k == "receipt" || k == "transaction" ||
         k == "message-id" || k == "subscription" || k == "ack";
}

constexpr auto kSubscribeTimeout = std::chrono::seconds(5);

}  // namespace

// The relay's handlers capture `this`, so the relay is stopped before any member is destroyed.
Broker::~Broker() { StopRelay(); }

// Publish and others read mRelay without the lock, so this must run before other threads use the
// broker.
void Broker::UseRelay(RelayOptions options) {
  mRelay = std::make_unique<BrokerRelay>(
      std::move(options),
      BrokerRelay::Handlers{[this](const std::string& relayId, StompFrame message) {
                              OnRelayMessage(relayId, message);
                            },
                            [this] { OnRelayLost(); }});
  mRelay->Start();
}

void Broker::StopRelay() {
  if (mRelay) mRelay->Stop();
}

std::string Broker::Describe() const { return mRelay ? mRelay->Describe() : "in-process"; }

// An empty string means no objection. An empty destination checks the connection alone.
std::string Broker::Refusal(const std::string& destination) const {
  if (!mRelay) return {};
  if (!mRelay->connected()) return std::string(kBrokerUnavailable);
  if (!destination.empty() && BrokerDestination(destination).empty()) {
    return "destination is too long for the message broker";
  }
  return {};
}

// True means the subscription is active at once; false means the answer follows through
// SubscriptionConfirmed. If a second client subscribes while the first one's request is pending,
// it joins `waiting` and no second relay request is sent.
bool Broker::Subscribe(const std::shared_ptr<StompSubscriber>& subscriber,
                       const std::string& destination, const std::string& id) {
  std::string relayId;
  {
    std::unique_lock lock(mMutex);
    mByDestination[destination].push_back({subscriber, subscriber.get(), id});
    if (!mRelay) return true;
    auto it = mRelayed.find(destination);
    if (it != mRelayed.end()) {
      if (it->second.confirmed) return true;
      it->second.waiting.push_back(subscriber);
      return false;
    }
    relayId = std::to_string(mNextRelayId++);
    Relayed relayed{relayId, false, {subscriber}};
    mRelayed.emplace(destination, std::move(relayed));
    mRelayedById[relayId] = destination;
  }
  // The answer comes back on the relay thread; no io thread waits for it.
  mRelay->Subscribe(
      relayId, BrokerDestination(destination), kSubscribeTimeout,
      [this, destination, relayId](bool ok) { OnRelaySubscribed(destination, relayId, ok); });
  return false;
}

void Broker::OnRelaySubscribed(const std::string& destination, const std::string& relayId,
                               bool ok) {
  std::vector<std::shared_ptr<StompSubscriber>> waiting;
  {
    std::unique_lock lock(mMutex);
    const auto it = mRelayed.find(destination);
    // The id matters as well as the destination: if all clients left and one came back, the
    // destination may now have relay id "8", and a late answer for "7" must not confirm it.
    if (it == mRelayed.end() || it->second.relayId != relayId) return;  // forgotten meanwhile
    waiting.swap(it->second.waiting);
    if (ok) {
      it->second.confirmed = true;
    } else {
      // Later subscribers try afresh.
      mRelayedById.erase(relayId);
      mRelayed.erase(it);
    }
  }
  for (const auto& s : waiting) s->SubscriptionConfirmed(ok);
}

// The caller must hold mMutex, and passes the returned ids to the relay after releasing it.
// Without a relay the list is empty, so the callers' loops never touch a null mRelay.
std::vector<std::string> Broker::ForgetRelayed(const std::vector<std::string>& emptied) {
  std::vector<std::string> ids;
  for (const std::string& destination : emptied) {
    const auto it = mRelayed.find(destination);
    if (it == mRelayed.end()) continue;
    ids.push_back(it->second.relayId);
    mRelayedById.erase(it->second.relayId);
    mRelayed.erase(it);
  }
  return ids;
}

void Broker::Unsubscribe(StompSubscriber* subscriber, const std::string& destination,
                         const std::string& id) {
  std::vector<std::string> unsubscribe;
  {
    std::unique_lock lock(mMutex);
    const auto it = mByDestination.find(destination);
    if (it == mByDestination.end()) return;
    std::erase_if(it->second, [&](const Entry& e) { return e.key == subscriber && e.id == id; });
    if (it->second.empty()) {
      mByDestination.erase(it);
      unsubscribe = ForgetRelayed({destination});
    }
  }
  for (const std::string& relayId : unsubscribe) mRelay->Unsubscribe(relayId);
}

// Entries are matched by raw pointer, so this works even when the weak pointer can no longer be
// locked.
void Broker::RemoveAll(StompSubscriber* subscriber) {
  std::vector<std::string> unsubscribe;
  {
    std::unique_lock lock(mMutex);
    std::vector<std::string> emptied;
    for (auto it = mByDestination.begin(); it != mByDestination.end();) {
      std::erase_if(it->second, [&](const Entry& e) { return e.key == subscriber; });
      if (it->second.empty()) {
        emptied.push_back(it->first);
        it = mByDestination.erase(it);
      } else {
        ++it;
      }
    }
    unsubscribe = ForgetRelayed(emptied);
  }
  for (const std::string& relayId : unsubscribe) mRelay->Unsubscribe(relayId);
}

// With a relay the result is 0, as the number of receivers is not known here.
size_t Broker::Publish(const std::string& destination, const StompFrame& send) {
  if (!mRelay) return Deliver(destination, send);
  std::vector<std::pair<std::string, std::string>> headers;
  for (const auto& [k, v] : send.headers) {
    if (!IsSendControlHeader(k)) headers.emplace_back(k, v);
  }
  const std::string target = BrokerDestination(destination);
  if (!target.empty()) mRelay->Send(target, headers, send.body);
  return 0;
}

void Broker::OnRelayMessage(const std::string& relayId, const StompFrame& message) {
  std::string destination;
  {
    std::shared_lock lock(mMutex);
    const auto it = mRelayedById.find(relayId);
    if (it == mRelayedById.end()) return;  // unsubscribed meanwhile
    // Copied, because the map entry may be erased once the lock is released.
    destination = it->second;
  }
  Deliver(destination, message);
}

void Broker::OnRelayLost() {
  // The broker dropped our subscriptions with the connection: every subscribed client is
  // told and closed, and subscribes afresh once it is back.
  std::vector<std::shared_ptr<StompSubscriber>> failed;
  {
    std::unique_lock lock(mMutex);
    std::unordered_set<StompSubscriber*> seen;
    for (const auto& [destination, entries] : mByDestination) {
      for (const Entry& e : entries) {
        // A client with three subscriptions is collected once, so it is told of the failure once.
        if (auto s = e.subscriber.lock(); s && seen.insert(e.key).second) {
          failed.push_back(std::move(s));
        }
      }
    }
    mByDestination.clear();
    mRelayed.clear();
    mRelayedById.clear();
  }
  for (const auto& s : failed) s->Fail(std::string(kBrokerUnavailable));
}

// Takes strong pointers under the shared lock and sends after releasing it. Subscribers stay alive
// until then, but one that unsubscribes in between may still get this message.
size_t Broker::Deliver(const std::string& destination, const StompFrame& send) {
  std::vector<std::pair<std::shared_ptr<StompSubscriber>, std::string>> targets;
  {
    std::shared_lock lock(mMutex);
    const auto it = mByDestination.find(destination);
    if (it == mByDestination.end()) return 0;
    targets.reserve(it->second.size());
    for (const Entry& e : it->second) {
      if (auto s = e.subscriber.lock()) targets.emplace_back(std::move(s), e.id);
    }
  }
  if (targets.empty()) return 0;

  // The frame differs per subscription only in its "subscription" header: build the rest once.
  // Message ids carry no ':' so the game's reader, which drops such header lines, keeps them.
  const std::uint64_t messageId = mNextMessageId.fetch_add(1);
  std::string head = "MESSAGE\ndestination:" + EscapeStompHeader(destination) +
                     "\nmessage-id:" + std::to_string(messageId) + "\nsubscription:";
  std::string tail = "\n";
  for (const auto& [k, v] : send.headers) {
    if (IsSendControlHeader(k)) continue;
    tail += EscapeStompHeader(k) + ":" + EscapeStompHeader(v) + "\n";
  }
  // The length counts bytes, so "hi" gives 2, and it lets a body contain NUL bytes, which would
  // otherwise end the frame.
  tail += "content-length:" + std::to_string(send.body.size()) + "\n\n";
  tail += send.body;
  tail.push_back('\0');

  for (auto& [subscriber, id] : targets) {
    const std::string escapedId = EscapeStompHeader(id);
    auto frame = std::make_shared<std::string>();
    frame->reserve(head.size() + escapedId.size() + tail.size());
    frame->append(head).append(escapedId).append(tail);
    subscriber->Deliver(std::move(frame));
  }
  return targets.size();
}

// Counts subscriptions, not clients: one client with two ids adds 2.
size_t Broker::SubscriptionCount() const {
  std::shared_lock lock(mMutex);
  size_t n = 0;
  for (const auto& [d, entries] : mByDestination) n += entries.size();
  return n;
}

}  // namespace server
