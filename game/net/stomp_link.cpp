#include "game/net/stomp_link.h"

#include "engine/core/clock.h"
#include "engine/core/task_pool.h"
#include "engine/platform/websocket_client.h"
#include "game/net/stomp_frame.h"

#include <stdexcept>

namespace game {

StompLink::StompLink() : mShared(std::make_shared<Shared>()) {}

StompLink::~StompLink() = default;

void StompLink::Shared::Dispatch(const std::string& text) {
  const StompMessage frame = serializer.Deserialize(text);
  if (frame.Command != StompFrame::MESSAGE) return;
  const std::string& destination = frame["destination"];
  if (destination.empty()) return;
  SubscriptionCallback callback;
  {
    std::lock_guard guard(lock);
    auto it = subscriptionHandlers.find(destination);
    if (it == subscriptionHandlers.end()) return;
    callback = it->second;
  }
  // Called outside the lock, so a callback may subscribe.
  callback(frame.Body);
}

void StompLink::Open(const std::string& url, const engine::WebSocketSettings& settings,
                     engine::Clock& clock, std::chrono::milliseconds pause,
                     engine::TaskPool& tasks) {
  engine::WebSocketHandlers handlers;
  handlers.onMessage = [shared = mShared](const std::string& text) { shared->Dispatch(text); };
  // Opens, errors and closes are not acted on: nothing reconnects.
  auto client = std::make_unique<engine::WebSocketClient>(url, std::move(handlers), settings);
  if (ws) {
    // Closing waits for the server's answer; do it off the caller's thread.
    std::shared_ptr<engine::WebSocketClient> old(std::move(ws));
    tasks.RunOutside([old]() mutable { old.reset(); });
  }
  ws = std::move(client);
  ws->Connect();
  clock.SleepFor(pause);
  StompMessage connect(std::string(StompFrame::CONNECT));
  connect.Set("accept-version", "1.2");
  connect.Set("host", "");
  ws->Send(mShared->serializer.Serialize(connect));
  clock.SleepFor(pause);
  StompMessage subscribe(std::string(StompFrame::SUBSCRIBE));
  subscribe.Set("id", "sub-0");
  subscribe.Set("destination", "/topic");
  ws->Send(mShared->serializer.Serialize(subscribe));
}

void StompLink::BeginClose() {
  if (ws) ws->BeginClose();
}

void StompLink::subscribeStomp(const std::string& destination, SubscriptionCallback callback) {
  StompMessage frame(std::string(StompFrame::SUBSCRIBE));
  frame.Set("id", "sub-" + destination);
  frame.Set("destination", destinationPrefix + destination);
  const std::string text = mShared->serializer.Serialize(frame);
  const std::string key = frame["destination"];
  {
    std::lock_guard guard(mShared->lock);
    if (!mShared->subscriptionHandlers.emplace(key, std::move(callback)).second) {
      throw std::invalid_argument("already subscribed to \"" + key + "\"");
    }
  }
  // Taken before the send, so a MESSAGE answering it finds its handler; given back when the send
  // fails, so a later try is not refused as a duplicate of a subscription that never happened.
  try {
    if (!ws) throw std::logic_error("no STOMP connection to subscribe on");
    ws->Send(text);
  } catch (...) {
    std::lock_guard guard(mShared->lock);
    mShared->subscriptionHandlers.erase(key);
    throw;
  }
}

}  // namespace game
