// The server requests of GeneralUtils: telemetry, the blocking GETs, and the random string helper.
#include "engine/core/console.h"
#include "engine/core/engine.h"
#include "engine/platform/http_client.h"
#include "game/shell/auto_host_client.h"
#include "game/shell/constants.h"
#include "game/shell/general_utils.h"
#include "game/shell/settings.h"

#include <random>

namespace game {

// Drops the record when there is no controller or it is offline. Otherwise it stamps the device
// and region and posts from a task, so the caller learns of no failure; errors go to the log.
void GeneralUtils::SendLogInfo(LogInfo logInfo) {
  AutoHostClient* controller = AutoHostClient::_instance();
  if (controller == nullptr || !controller->isOnline) return;
  engine::Engine& e = engine::Engine::current();
  // Filled here rather than in the task: the task must not read the scene from its thread.
  logInfo.deviceId = controller->deviceId;
  logInfo.region = AutoHostClient::region();
  // The address and HTTP settings are also read here and carried into the task by the closure.
  e.tasks().Run([info = std::move(logInfo), url = Constants::SERVER_ADDRESS() + "/api/logInfo",
                 http = e.App<Settings>().BackgroundHttp()] {
    std::string body;
    // A record that cannot be turned into JSON is logged and given up, so the exception does not
    // leave the task.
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

// Blocks the caller until the request ends. url is appended as given, so its query must already be
// encoded. nullopt means failure, while an empty answer comes back as an empty string.
std::optional<std::string> GeneralUtils::GET(std::string_view url) {
  engine::Engine& e = engine::Engine::current();
  const std::string full = Constants::SERVER_ADDRESS() + "/api/" + std::string(url);
  engine::HttpResult r = engine::HttpClient(e.App<Settings>().BlockingHttp()).Get(full);
  if (!r.Ok()) {
    engine::Debug::LogError("EXCEPTION IN " + std::string(url) + "  " + r.error);
    return std::nullopt;
  }
  // r.body is a member, so without the move it would be copied.
  return std::move(r.body);
}

void GeneralUtils::sendLog(std::string_view data) {
  engine::Engine& e = engine::Engine::current();
  // Encoding keeps characters such as & inside the data value: "a&b" is sent as "a%26b".
  const std::string full =
      Constants::SERVER_ADDRESS() + "/api/logVelmor?data=" + engine::PercentEncode(data);
  const engine::HttpResult r = engine::HttpClient(e.App<Settings>().BlockingHttp()).Get(full);
  if (!r.Ok()) engine::Debug::LogError("EXCEPTION IN SEND LOG" + r.error);
}

// A length of zero or less gives an empty string.
std::string GeneralUtils::RandomString(int length) {
  static constexpr std::string_view kChars = "ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
  std::mt19937 gen(std::random_device{}());
  // Both bounds are inclusive, hence size() - 1: the 36 characters have indices 0 to 35.
  std::uniform_int_distribution<std::size_t> pick(0, kChars.size() - 1);
  std::string out;
  for (int i = 0; i < length; ++i) out += kChars[pick(gen)];
  return out;
}

}  // namespace game
