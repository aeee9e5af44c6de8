/*
 * Converts a Room to and from JSON, turning the numeric player ids into object member names and
 * back.
 */
#include "game/shell/room.h"

#include <charconv>

namespace game {

void to_json(engine::Json& j, const Room& v) {
  j = engine::Json::object();
  j["id"] = v.id;
  j["name"] = v.name;
  j["port"] = v.port;
  j["ready"] = v.ready;
  engine::Json players = engine::Json::object();
  for (const auto& [id, player] : v.playerMap) players[std::to_string(id)] = player;
  j["playerMap"] = std::move(players);
}

void from_json(const engine::Json& j, Room& v) {
  engine::ReadMember(j, "id", v.id);
  engine::ReadMember(j, "name", v.name);
  engine::ReadMember(j, "port", v.port);
  engine::ReadMember(j, "ready", v.ready);
  auto it = j.find("playerMap");
  if (it == j.end() || it->is_null()) return;
  if (!it->is_object()) throw engine::JsonError("playerMap", "expected an object");
  // Filled apart from `v`, so a bad entry leaves the player map in `v` as it was.
  std::map<std::int64_t, GamePlayer> players;
  for (auto p = it->begin(); p != it->end(); ++p) {
    const std::string& key = p.key();
    std::int64_t id = 0;
    auto [end, ec] = std::from_chars(key.data(), key.data() + key.size(), id);
    // The whole key must be a number in range: "12a" stops at the 'a', and an empty or overflowing
    // key sets `ec`.
    if (ec != std::errc() || end != key.data() + key.size()) {
      throw engine::JsonError("playerMap", "\"" + key + "\" is not a player id");
    }
    try {
      players[id] = p.value().get<GamePlayer>();
    } catch (const engine::JsonError& e) {
      // Adds the place to the error, such as playerMap.7 for player 7.
      throw e.Within("playerMap." + key);
    }
  }
  v.playerMap = std::move(players);
}

}  // namespace game
