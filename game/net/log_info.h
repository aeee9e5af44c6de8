// The telemetry record: one small JSON document per event the game reports to its server. The
// sender fills deviceId and region just before sending; a record belongs to whoever sends it.
#pragma once

#include <optional>
#include <string>

namespace game {

struct LogInfo {
  LogInfo() = default;
  explicit LogInfo(std::string eventType) : eventType(std::move(eventType)) {}
  LogInfo(std::string eventType, std::string eventInfo)
      : eventType(std::move(eventType)), eventInfo(std::move(eventInfo)) {}

  std::string deviceId;
  std::string eventType;
  /// Null when the record was made with the event type alone.
  std::optional<std::string> eventInfo;
  std::string region;

  /// {"deviceId":…,"eventType":…,"eventInfo":…,"region":…}, members in that order.
  std::string ToJson() const;
};

/// "True" or "False", the form flags take in event information.
inline const char* FlagText(bool v) { return v ? "True" : "False"; }

}  // namespace game
