// The game's STOMP link over one WebSocket connection: the set-up (connect, CONNECT, SUBSCRIBE
// "/topic"), subscriptions by destination and the dispatch of received MESSAGE frames. Received
// frames are handled on the WebSocket client's receive thread, and subscription callbacks run
// there; the subscription table is the one structure shared with it, behind one lock. Set-up and
// subscribing are main-thread calls.
#pragma once

#include "game/net/stomp_message_serializer.h"

#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>

namespace engine {
class Clock;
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

  /// Connects to `url` (bounded by the settings' connect time-out), pauses `pause` on `clock`,
  /// sends CONNECT, pauses again and sends SUBSCRIBE "/topic". Replaces the earlier connection,
  /// which is closed on `tasks` so the caller does not wait for it. Throws what failed.
  void Open(const std::string& url, const engine::WebSocketSettings& settings, engine::Clock& clock,
            std::chrono::milliseconds pause, engine::TaskPool& tasks);

  /// Begins closing the connection, if any, and returns at once; destroying the link waits for
  /// what is left of the closing handshake. The exit begins it before it waits for telemetry, so
  /// that the two waits overlap instead of adding up.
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
  std::shared_ptr<Shared> mShared;
  std::unique_ptr<engine::WebSocketClient> ws;
};

}  // namespace game
