// Requests to the game server: telemetry records and heartbeats on background tasks (the pool's
// workers for outside work, so no timer and no simulated frame waits for them), and the
// blocking GETs the start-up and the menus wait for. Callers pass everything a request needs (the
// server's address, time-outs, device id, region), so this layer reads no game state. Every
// function may be called from any thread; the background ones return at once.
#pragma once

#include "engine/platform/http_client.h"
#include "game/net/log_info.h"

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace engine {
class MainThreadQueue;
class TaskPool;
}  // namespace engine

namespace game {

/// Where the server is and how long each kind of request may take.
struct ServerEndpoint {
  /// HTTP base without a trailing "/", e.g. "http://127.0.0.1:8080".
  std::string baseUrl;
  /// Requests the caller waits for.
  engine::HttpSettings blocking;
  /// Telemetry and heartbeats.
  engine::HttpSettings background;
};

class ServerRequests {
 public:
  /// POSTs `info` (with `deviceId` and `region` filled in) to "/api/logInfo" on a task of
  /// `tasks`. Failures are logged as "EXCEPTION IN SEND LOG" + message.
  static void SendLogInfo(engine::TaskPool& tasks, const ServerEndpoint& server, LogInfo info,
                          std::string deviceId, std::string region);
  /// GETs "/api/heartBeat" for the player and room on a task; a failure is a warning only.
  static void SendHeartBeat(engine::TaskPool& tasks, const ServerEndpoint& server,
                            std::string_view playerId, std::string_view roomId);
  /// Blocking GET of base + "/api/" + `url`: the body, or nullopt (logged as "EXCEPTION IN " +
  /// url + two spaces + message) when anything fails. Query values must be percent-encoded.
  static std::optional<std::string> GET(const ServerEndpoint& server, std::string_view url);
  /// GET on a task of `tasks` (bounded by the blocking time-outs) whose outcome, as GET's,
  /// is handed to `answered` through `queue` (on the main thread); dropped when the queue is gone.
  static void GetAsync(engine::TaskPool& tasks, std::weak_ptr<engine::MainThreadQueue> queue,
                       const ServerEndpoint& server, std::string url,
                       std::function<void(std::optional<std::string> body)> answered);
  /// Blocking GET of "/api/logVelmor?data=" + `data` (percent-encoded here). Returns the result
  /// and logs nothing, for callers that decide what a failure means.
  static engine::HttpResult ReportToConsoleLog(const ServerEndpoint& server, std::string_view data);
  /// ReportToConsoleLog, logging a failure as "EXCEPTION IN SEND LOG" + message.
  static void sendLog(const ServerEndpoint& server, std::string_view data);
  /// ReportToConsoleLog on a task of `tasks`, bounded like telemetry; a failure is logged as
  /// "EXCEPTION IN SEND LOG" + message.
  static void SendConsoleLog(engine::TaskPool& tasks, const ServerEndpoint& server,
                             std::string data);

  /// At exit: waits, at most `budget` in all, until every request handed to the background
  /// (telemetry, heartbeats, console reports) has been sent; then cuts off what is still going
  /// and drops what has not started, and logs their count in one line. Requests made later are
  /// sent as usual.
  static void FinishBackground(std::chrono::milliseconds budget);
};

}  // namespace game
