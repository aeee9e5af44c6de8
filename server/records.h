// The records the server accepts and answers, and their JSON forms as the game writes and reads
// them: the telemetry record LogInfo (posted to /api/logInfo) and the GamePlayer record of the
// /api/highScore answer. Validation lives here so the store only ever sees well-formed records.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace server {

/// One telemetry record. A null JSON member is an empty optional.
struct LogInfo {
  std::optional<std::string> deviceId;
  std::string eventType;  // never empty
  std::optional<std::string> eventInfo;
  std::optional<std::string> region;
};

struct LogInfoParse {
  std::optional<LogInfo> record;
  std::string error;  // one line, set when `record` is empty
};

/// Parses the body of POST /api/logInfo: a JSON object whose "eventType" is a non-empty string
/// and whose "deviceId", "eventInfo" and "region" are strings, null or absent. Other members are
/// ignored. Strings longer than kMaxLogInfoField bytes are refused.
LogInfoParse ParseLogInfo(std::string_view body);

inline constexpr size_t kMaxLogInfoField = 16 * 1024;

/// The kill count carried in an event type "Player Kill<N>" (N decimal, 0..2^31-1), if it is one.
std::optional<int> KillCountOf(std::string_view eventType);

inline constexpr std::string_view kNameChangeEvent = "Player ChangedName";

/// One row of the high-score list.
struct PlayerScore {
  std::int64_t id = 0;
  std::string name;  // empty when no name is known; the game shows it as "Player <i>"
  int playerKill = 0;
};

/// The /api/highScore answer: a JSON array of GamePlayer records with every member the game's
/// record has ({"id","name","color","playerKill","gold","energy","PlayerLevels"}), best first as
/// given. Members the server does not know keep the record's initial values.
std::string HighScoreJson(const std::vector<PlayerScore>& scores);

}  // namespace server
