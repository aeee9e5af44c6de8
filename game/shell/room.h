// The server room record. Nothing in the game fills it; only its id is ever sent (always 0).
#pragma once

#include "engine/platform/json.h"
#include "game/shell/game_player.h"

#include <cstdint>
#include <map>
#include <optional>
#include <string>

namespace game {

struct Room {
  std::int64_t id = 0;
  std::optional<std::string> name;
  std::optional<std::string> port;
  bool ready = false;
  /// Keyed by player id; written as an object whose member names are the ids in decimal.
  std::map<std::int64_t, GamePlayer> playerMap;
  friend bool operator==(const Room&, const Room&) = default;
};

void to_json(engine::Json& j, const Room& v);
void from_json(const engine::Json& j, Room& v);

}  // namespace game
