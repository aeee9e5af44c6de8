#include "server/broker.h"

#include <algorithm>
#include <mutex>

namespace server {

void Broker::Subscribe(const std::shared_ptr<StompSubscriber>& subscriber,
                       const std::string& destination, const std::string& id) {
  std::unique_lock lock(mMutex);
  mByDestination[destination].push_back({subscriber, subscriber.get(), id});
}

void Broker::Unsubscribe(StompSubscriber* subscriber, const std::string& destination,
                         const std::string& id) {
  std::unique_lock lock(mMutex);
  const auto it = mByDestination.find(destination);
  if (it == mByDestination.end()) return;
  std::erase_if(it->second, [&](const Entry& e) { return e.key == subscriber && e.id == id; });
  if (it->second.empty()) mByDestination.erase(it);
}

void Broker::RemoveAll(StompSubscriber* subscriber) {
  std::unique_lock lock(mMutex);
  for (auto it = mByDestination.begin(); it != mByDestination.end();) {
    std::erase_if(it->second, [&](const Entry& e) { return e.key == subscriber; });
    it = it->second.empty() ? mByDestination.erase(it) : std::next(it);
  }
}

size_t Broker::Publish(const std::string& destination, const StompFrame& send) {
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
    if (k == "destination" || k == "content-length" || k == "receipt" || k == "transaction" ||
        k == "message-id" || k == "subscription" || k == "ack") {
      continue;
    }
    tail += EscapeStompHeader(k) + ":" + EscapeStompHeader(v) + "\n";
  }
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

size_t Broker::SubscriptionCount() const {
  std::shared_lock lock(mMutex);
  size_t n = 0;
  for (const auto& [d, entries] : mByDestination) n += entries.size();
  return n;
}

}  // namespace server
