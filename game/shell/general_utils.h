// Small helpers the game's components share: the front of the server requests (which fills in
// what game/net's ServerRequests takes from the run's settings and the controller) and the
// profile helpers. Main-thread only; SendLogInfo hands its request to a background task and
// returns at once.
#pragma once

#include "engine/core/math.h"
#include "engine/platform/json.h"
#include "game/net/log_info.h"
#include "game/net/server_requests.h"
#include "game/shell/profile_store.h"

#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace engine {
class Avatar;
class Transform;
}  // namespace engine

namespace game {

struct Spell;

class GeneralUtils {
 public:
  // Server requests.

  /// Sends `logInfo` to "/api/logInfo" on a background task, with the controller's device id and
  /// the region filled in; held by the controller while its server link set-up has not answered,
  /// dropped when there is no controller or it is offline. Failures are logged as
  /// "EXCEPTION IN SEND LOG" + message.
  static void SendLogInfo(LogInfo logInfo);
  /// Blocking GET of SERVER_ADDRESS + "/api/" + `url`; the body, or nullopt (logged as
  /// "EXCEPTION IN " + url + two spaces + message) when anything fails. Free-text query values in
  /// `url` must already be percent-encoded.
  static std::optional<std::string> GET(std::string_view url);
  /// GET of SERVER_ADDRESS + "/api/" + `url` on a background task; its outcome, as GET's, goes to
  /// `answered` on the main thread (empty: fire and forget).
  static void GetAsync(std::string url,
                       std::function<void(std::optional<std::string> body)> answered = {});
  /// Blocking GET of "/api/logVelmor?data=" + `data` (percent-encoded here); the answer is ignored.
  static void sendLog(std::string_view data);
  /// At exit: awaits the server link's set-up if it has not answered (so its held telemetry goes
  /// out; unanswered, the run ends offline), closes the link in the background and waits for
  /// telemetry and heartbeats still being sent, all within the run's exit budget (at most 2 s);
  /// what is left is dropped and counted in one log line.
  static void FinishTelemetry();
  /// `length` characters from A-Z and 0-9, drawn from the engine's seeded generator.
  static std::string RandomString(int length);
  /// The server address and time-outs of this run.
  static ServerEndpoint Server();

  // Profile helpers.

  /// Stores `obj` as JSON under `prefKey`: a change the player made (every save of "player").
  template <class T>
  static void UpdateStoredValue(std::string_view prefKey, const T& obj) {
    ProfileStore::WriteChange(prefKey, engine::ToJsonText(obj));
  }
  /// Whether the player owns `spell`'s type; false for no spell.
  static bool IsSpellPurchased(const Spell* spell);
  /// Puts `color` on the avatar's "Shirt" slot (the three-channel record updateColor builds)
  /// and applies it when `forceUpdate`; stores nothing.
  static void DressShirt(const engine::Color& color, engine::Avatar& avatar, bool forceUpdate);
  /// Dresses the avatar in the shirt colour stored under "playerColor-1", if one is; false when
  /// none is stored or it is not a colour.
  static bool DressStoredShirt(engine::Avatar& avatar);
  /// Puts `color` on the avatar's "Shirt" slot (applied at once with `forceUpdate`), stores
  /// "#RRGGBBAA" under "playerColor-1" and returns the eight hex digits.
  static std::string updateColor(const engine::Color& color, engine::Avatar* avatar,
                                 bool forceUpdate);

  // Scene helpers.

  /// Turns `source` to face `target` on the horizontal plane; a target straight above or below,
  /// or closer than 0.00001, leaves `source` facing the default direction.
  static void LookAt(engine::Transform& target, engine::Transform& source);
};

}  // namespace game
