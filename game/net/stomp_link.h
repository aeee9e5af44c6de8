// The game's STOMP link over one WebSocket connection: the set-up (connect, CONNECT, SUBSCRIBE
// "/topic"), subscriptions by destination and the dispatch of received MESSAGE frames. Received
// frames are handled on the WebSocket client's receive thread, and subscription callbacks run
// there; the subscription table is the one structure shared with it, behind one lock. The set-up
// runs on a worker for work that waits on the network, so no frame waits for it; it hands its
// connection to the main thread when done. Set-up and subscribing are main-thread calls.
#pragma once

#include "game/net/stomp_message_serializer.h"

#include <atomic>
#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>

namespace engine {
class MainThreadQueue;
class TaskPool;
class WebSocketClient;
struct WebSocketSettings;
}  // namespace engine

namespace game {

/// Receives the body of a MESSAGE frame, on the receive thread.
using SubscriptionCallback = std::function<void(const std::string& body)>;

class StompLink {
 public:
  StompLink();
  ~StompLink();
  StompLink(const StompLink&) = delete;
  StompLink& operator=(const StompLink&) = delete;

  /// Called on the main thread when a set-up ends: empty on success, else what failed.
  using SetUpAnswer = std::function<void(const std::string& error)>;

  /// Begins the set-up and returns at once: on a worker of `tasks` it connects to `url` (bounded
  /// by the settings' connect time-out), pauses `pause` by the wall clock, sends CONNECT, pauses
  /// again and sends SUBSCRIBE "/topic"; then `answered` runs through `queue`, and from then on
  /// the connection is this link's (subscribeStomp throws until then). Replaces the earlier
  /// connection, closed on `tasks` so the caller does not wait for it, and abandons an earlier
  /// set-up still under way: its connection is closed and its answer never runs.
  void Open(std::string url, const engine::WebSocketSettings& settings,
            std::chrono::milliseconds pause, engine::TaskPool& tasks,
            std::weak_ptr<engine::MainThreadQueue> queue, SetUpAnswer answered);
  /// Whether a set-up is under way (begun and not yet answered).
  bool connecting() const { return mAttempt != nullptr; }

  /// Begins closing the connection, if any, and returns at once; destroying the link waits for
  /// what is left of the closing handshake. A set-up under way is abandoned. The exit begins it
  /// before it waits for telemetry, so that the two waits overlap instead of adding up.
  void BeginClose();

  /// Subscribes `callback` to destinationPrefix + `destination` and sends the SUBSCRIBE frame.
  /// Throws std::invalid_argument (sending nothing) when that destination is already taken, and
  /// what the client throws when there is no open connection.
  void subscribeStomp(const std::string& destination, SubscriptionCallback callback);

  /// Handles one received text: a MESSAGE with a subscribed "destination" goes to its callback;
  /// everything else is ignored. Thread-safe.
  void ws_OnMessage(const std::string& text) { mShared->Dispatch(text); }

  std::string destinationPrefix = "/topic/";

 private:
  // Shared with the receive threads, which may outlive a replaced connection's owner.
  struct Shared {
    StompMessageSerializer serializer;
    std::mutex lock;  // guards subscriptionHandlers
    std::map<std::string, SubscriptionCallback> subscriptionHandlers;
    void Dispatch(const std::string& text);
  };
  // One set-up: the worker checks `abandoned` before it hands its connection over.
  struct Attempt {
    std::atomic<bool> abandoned{false};
  };
  void Abandon();

  std::shared_ptr<Shared> mShared;
  std::shared_ptr<Attempt> mAttempt;  // the set-up under way, if any
  std::shared_ptr<engine::WebSocketClient> ws;
};

}  // namespace game
