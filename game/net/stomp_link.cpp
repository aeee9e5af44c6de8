#include "game/net/stomp_link.h"

#include "engine/core/main_thread_queue.h"
#include "engine/core/task_pool.h"
#include "engine/platform/websocket_client.h"
#include "game/net/stomp_frame.h"

#include <stdexcept>
#include <thread>

namespace game {

StompLink::StompLink() : mShared(std::make_shared<Shared>()) {}

StompLink::~StompLink() { Abandon(); }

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

void StompLink::Open(std::string url, const engine::WebSocketSettings& settings,
                     std::chrono::milliseconds pause, engine::TaskPool& tasks,
                     std::weak_ptr<engine::MainThreadQueue> queue, SetUpAnswer answered) {
  Abandon();
  if (ws) {
    // Closing waits for the server's answer; do it off the caller's thread.
    tasks.RunOutside([old = std::move(ws)]() mutable { old.reset(); });
  }
  auto attempt = std::make_shared<Attempt>();
  mAttempt = attempt;
  tasks.RunOutside([this, attempt, url = std::move(url), settings, pause, queue = std::move(queue),
                    answered = std::move(answered), shared = mShared]() mutable {
    std::shared_ptr<engine::WebSocketClient> client;
    std::string error;
    try {
      engine::WebSocketHandlers handlers;
      handlers.onMessage = [shared](const std::string& text) { shared->Dispatch(text); };
      // Opens, errors and closes are not acted on: nothing reconnects.
      client = std::make_shared<engine::WebSocketClient>(url, std::move(handlers), settings);
      client->Connect();
      // The pauses give the server time between frames; they are the network's time, not the
      // game's, so a simulated clock does not see them.
      std::this_thread::sleep_for(pause);
      StompMessage connect{std::string(StompFrame::CONNECT)};
      connect.Set("accept-version", "1.2");
      connect.Set("host", "");
      client->Send(shared->serializer.Serialize(connect));
      std::this_thread::sleep_for(pause);
      StompMessage subscribe{std::string(StompFrame::SUBSCRIBE)};
      subscribe.Set("id", "sub-0");
      subscribe.Set("destination", "/topic");
      client->Send(shared->serializer.Serialize(subscribe));
    } catch (const std::exception& e) {
      error = e.what();
      client.reset();
    }
    const auto main = queue.lock();
    if (attempt->abandoned || !main) return;  // the connection, if any, closes here
    main->Post([this, attempt, client = std::move(client), error = std::move(error),
                answered = std::move(answered)]() mutable {
      // Abandoned after the hand-over began: this link has moved on (or is gone).
      if (attempt->abandoned) {
        if (client) client->BeginClose();
        return;
      }
      mAttempt.reset();
      ws = std::move(client);
      if (answered) answered(error);
    });
  });
}

void StompLink::Abandon() {
  if (mAttempt) mAttempt->abandoned = true;
  mAttempt.reset();
}

void StompLink::BeginClose() {
  Abandon();
  if (ws) ws->BeginClose();
}

void StompLink::subscribeStomp(const std::string& destination, SubscriptionCallback callback) {
  StompMessage frame{std::string(StompFrame::SUBSCRIBE)};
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
