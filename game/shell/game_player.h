// The stored player record and its per-level progress, with their JSON forms: members by name in
// declaration order, a null name as null, levels as an object keyed by the level's value name
// ({"LAVA":{"LevelType":1,"CurrentWave":3}}). Reading takes members by name in any order; a
// member an older text lacks keeps its initial value. Plain values.
#pragma once

#include "engine/platform/json.h"
#include "game/core/enums.h"

#include <cstdint>
#include <map>
#include <optional>
#include <string>

namespace game {

struct LevelInfo {
  game::LevelType LevelType = game::LevelType::NONE;
  /// The wave the player has reached; 1 when the entry is created.
  int CurrentWave = 1;
  friend bool operator==(const LevelInfo&, const LevelInfo&) = default;
};

struct GamePlayer {
  /// Identity on the server; nothing assigns it.
  std::int64_t id = 0;
  std::optional<std::string> name;
  /// Nothing assigns it; the shirt colour has its own key.
  std::optional<std::string> color;
  /// Filled only in high-score records from the server.
  int playerKill = 0;
  int gold = 0;
  int energy = 100;
  std::map<game::LevelType, LevelInfo> PlayerLevels;
  friend bool operator==(const GamePlayer&, const GamePlayer&) = default;
};

void to_json(engine::Json& j, const LevelInfo& v);
void from_json(const engine::Json& j, LevelInfo& v);
void to_json(engine::Json& j, const GamePlayer& v);
void from_json(const engine::Json& j, GamePlayer& v);

}  // namespace game
