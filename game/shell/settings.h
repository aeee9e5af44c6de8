// Run settings of the game: the server address and the time-outs of every blocking network step.
// Held as application state (Engine::App<Settings>()), written once at start-up, read on the main
// thread and by telemetry tasks, which only read it.
#pragma once

#include "engine/platform/http_client.h"
#include "engine/platform/websocket_client.h"

#include <chrono>
#include <filesystem>
#include <string>

namespace game {

struct Settings {
  /// Profile folder (store, device id); empty keeps nothing on disk.
  std::filesystem::path profileDir;
  /// HTTP base of the game server; the WebSocket endpoint is derived from it.
  std::string serverUrl = "http://127.0.0.1:8080";
  /// Connect time-out of every HTTP request and of the WebSocket opening handshake.
  std::chrono::milliseconds connectTimeout{2000};
  /// Whole-request time-out of the blocking HTTP requests (start-up error report, high scores).
  std::chrono::milliseconds requestTimeout{2000};
  /// Whole-request time-out of background telemetry and heartbeats.
  std::chrono::milliseconds telemetryTimeout{5000};
  /// What the exit waits in all for telemetry and heartbeats still being sent; what is not sent
  /// by then is dropped (and counted in one log line). Held to at most 2 s.
  std::chrono::milliseconds exitBudget{2000};
  /// Each pause of the STOMP set-up between connect, CONNECT and SUBSCRIBE.
  std::chrono::milliseconds stompPause{100};

  /// For requests the caller waits for.
  engine::HttpSettings BlockingHttp() const {
    engine::HttpSettings h;
    h.connectTimeout = connectTimeout;
    h.totalTimeout = requestTimeout;
    return h;
  }
  /// For telemetry and heartbeats on background tasks.
  engine::HttpSettings BackgroundHttp() const {
    engine::HttpSettings h;
    h.connectTimeout = connectTimeout;
    h.totalTimeout = telemetryTimeout;
    return h;
  }
  engine::WebSocketSettings WebSocket() const {
    engine::WebSocketSettings w;
    w.connectTimeout = connectTimeout;
    w.closeTimeout = connectTimeout;
    return w;
  }
};

}  // namespace game
