#include "server/records.h"

#include <nlohmann/json.hpp>

#include <limits>

namespace server {
namespace {

// Reads member `key` as a string or null; false (with `error`) when it has another type.
bool ReadOptionalString(const nlohmann::json& object, const char* key,
                        std::optional<std::string>& out, std::string& error) {
  const auto it = object.find(key);
  if (it == object.end() || it->is_null()) return true;
  if (!it->is_string()) {
    error = std::string(key) + " must be a string or null";
    return false;
  }
  const auto& text = it->get_ref<const std::string&>();
  if (text.size() > kMaxLogInfoField) {
    error = std::string(key) + " is longer than " + std::to_string(kMaxLogInfoField) + " bytes";
    return false;
  }
  out = text;
  return true;
}

}  // namespace

LogInfoParse ParseLogInfo(std::string_view body) {
  LogInfoParse result;
  // The parser checks UTF-8 inside strings, so everything stored is valid UTF-8.
  nlohmann::json doc = nlohmann::json::parse(body, nullptr, /*allow_exceptions=*/false);
  if (doc.is_discarded()) {
    result.error = "body is not valid JSON";
    return result;
  }
  if (!doc.is_object()) {
    result.error = "body must be a JSON object";
    return result;
  }
  LogInfo record;
  std::optional<std::string> eventType;
  if (!ReadOptionalString(doc, "eventType", eventType, result.error) ||
      !ReadOptionalString(doc, "deviceId", record.deviceId, result.error) ||
      !ReadOptionalString(doc, "eventInfo", record.eventInfo, result.error) ||
      !ReadOptionalString(doc, "region", record.region, result.error)) {
    return result;
  }
  if (!eventType || eventType->empty()) {
    result.error = "eventType must be a non-empty string";
    return result;
  }
  record.eventType = std::move(*eventType);
  result.record = std::move(record);
  return result;
}

std::optional<int> KillCountOf(std::string_view eventType) {
  constexpr std::string_view kPrefix = "Player Kill";
  if (!eventType.starts_with(kPrefix)) return std::nullopt;
  const std::string_view digits = eventType.substr(kPrefix.size());
  if (digits.empty() || digits.size() > 10) return std::nullopt;
  std::int64_t value = 0;
  for (char c : digits) {
    if (c < '0' || c > '9') return std::nullopt;
    value = value * 10 + (c - '0');
  }
  if (value > std::numeric_limits<int>::max()) return std::nullopt;
  return static_cast<int>(value);
}

std::string HighScoreJson(const std::vector<PlayerScore>& scores) {
  nlohmann::ordered_json list = nlohmann::ordered_json::array();
  for (const PlayerScore& s : scores) {
    nlohmann::ordered_json player;
    player["id"] = s.id;
    player["name"] = s.name;
    player["color"] = nullptr;
    player["playerKill"] = s.playerKill;
    player["gold"] = 0;
    player["energy"] = 100;
    player["PlayerLevels"] = nlohmann::ordered_json::object();
    list.push_back(std::move(player));
  }
  // Stored names are validated UTF-8; replacing is a guard, never expected to fire.
  return list.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
}

}  // namespace server
