/*
 * Converts the player record and its per-level entries to and from JSON. Writer and reader pair up
 * by key text alone, so a key changed on one side only would no longer be found in the stored
 * text.
 */
#include "game/shell/game_player.h"

namespace game {

void to_json(engine::Json& j, const LevelInfo& v) {
  j = engine::Json::object();
  j["LevelType"] = v.LevelType;
  j["CurrentWave"] = v.CurrentWave;
}

void from_json(const engine::Json& j, LevelInfo& v) {
  engine::ReadMember(j, "LevelType", v.LevelType);
  engine::ReadMember(j, "CurrentWave", v.CurrentWave);
}

void to_json(engine::Json& j, const GamePlayer& v) {
  j = engine::Json::object();
  j["id"] = v.id;
  j["name"] = v.name;
  j["color"] = v.color;
  j["playerKill"] = v.playerKill;
  j["gold"] = v.gold;
  j["energy"] = v.energy;
  // Each entry's value is written by the LevelInfo overload above, so a change there alters the
  // stored player too.
  j["PlayerLevels"] = v.PlayerLevels;
}

void from_json(const engine::Json& j, GamePlayer& v) {
  engine::ReadMember(j, "id", v.id);
  engine::ReadMember(j, "name", v.name);
  engine::ReadMember(j, "color", v.color);
  engine::ReadMember(j, "playerKill", v.playerKill);
  engine::ReadMember(j, "gold", v.gold);
  engine::ReadMember(j, "energy", v.energy);
  engine::ReadMember(j, "PlayerLevels", v.PlayerLevels);
}

}  // namespace game
