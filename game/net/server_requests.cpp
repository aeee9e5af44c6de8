#include "game/net/server_requests.h"

#include "engine/core/console.h"
#include "engine/core/task_pool.h"

#include <fmt/format.h>

namespace game {

void ServerRequests::SendLogInfo(engine::TaskPool& tasks, const ServerEndpoint& server,
                                 LogInfo info, std::string deviceId, std::string region) {
  info.deviceId = std::move(deviceId);
  info.region = std::move(region);
  tasks.Run([info = std::move(info), url = server.baseUrl + "/api/logInfo",
             http = server.background] {
    std::string body;
    try {
      body = info.ToJson();
    } catch (const std::exception& ex) {
      engine::Debug::LogError(std::string("EXCEPTION IN SEND LOG") + ex.what());
      return;
    }
    const engine::HttpResult r =
        engine::HttpClient(http).Post(url, body, "application/json; charset=utf-8");
    if (!r.Ok()) engine::Debug::LogError("EXCEPTION IN SEND LOG" + r.error);
  });
}

void ServerRequests::SendHeartBeat(engine::TaskPool& tasks, const ServerEndpoint& server,
                                   std::string_view playerId, std::string_view roomId) {
  const std::string url = fmt::format("{}/api/heartBeat?playerId={}&roomId={}", server.baseUrl,
                                      engine::PercentEncode(playerId),
                                      engine::PercentEncode(roomId));
  tasks.Run([url, http = server.background] {
    const engine::HttpResult r = engine::HttpClient(http).Get(url);
    if (!r.Ok()) engine::Debug::LogWarning("Heartbeat failed: " + r.error);
  });
}

std::optional<std::string> ServerRequests::GET(const ServerEndpoint& server,
                                               std::string_view url) {
  const std::string full = server.baseUrl + "/api/" + std::string(url);
  engine::HttpResult r = engine::HttpClient(server.blocking).Get(full);
  if (!r.Ok()) {
    engine::Debug::LogError("EXCEPTION IN " + std::string(url) + "  " + r.error);
    return std::nullopt;
  }
  return std::move(r.body);
}

engine::HttpResult ServerRequests::ReportToConsoleLog(const ServerEndpoint& server,
                                                      std::string_view data) {
  return engine::HttpClient(server.blocking)
      .Get(server.baseUrl + "/api/logVelmor?data=" + engine::PercentEncode(data));
}

void ServerRequests::sendLog(const ServerEndpoint& server, std::string_view data) {
  const engine::HttpResult r = ReportToConsoleLog(server, data);
  if (!r.Ok()) engine::Debug::LogError("EXCEPTION IN SEND LOG" + r.error);
}

}  // namespace game
