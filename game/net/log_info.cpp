#include "game/net/log_info.h"

#include <nlohmann/json.hpp>

namespace game {

std::string LogInfo::ToJson() const {
  // ordered_json keeps the members in declaration order, as the server's logs expect them.
  nlohmann::ordered_json j;
  j["deviceId"] = deviceId;
  j["eventType"] = eventType;
  j["eventInfo"] = eventInfo ? nlohmann::ordered_json(*eventInfo) : nlohmann::ordered_json();
  j["region"] = region;
  // Invalid UTF-8 in a free-text field must not cost the record: replace it instead.
  return j.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
}

}  // namespace game
