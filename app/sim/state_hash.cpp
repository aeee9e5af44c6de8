#include "app/sim/state_hash.h"

#include "engine/core/engine.h"
#include "engine/core/object.h"
#include "game/characters/player_logic.h"
#include "game/combat/health.h"
#include "game/level/level_manager.h"

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string_view>

namespace sim {
namespace {

class Fnv1a {
 public:
  void Bytes(const void* data, std::size_t n) {
    const auto* p = static_cast<const unsigned char*>(data);
    for (std::size_t i = 0; i < n; ++i) {
      mHash ^= p[i];
      mHash *= 0x100000001b3ull;
    }
  }
  void Int(std::int64_t v) { Bytes(&v, sizeof v); }
  // Bit patterns, not rounded values: a drift in the last bit is still a drift.
  void Float(float v) {
    std::uint32_t bits = 0;
    std::memcpy(&bits, &v, sizeof bits);
    Int(bits);
  }
  void Text(std::string_view s) {
    Int(static_cast<std::int64_t>(s.size()));
    Bytes(s.data(), s.size());
  }
  std::uint64_t value() const { return mHash; }

 private:
  std::uint64_t mHash = 0xcbf29ce484222325ull;
};

}  // namespace

std::uint64_t StateHash(engine::Engine& engine) {
  Fnv1a h;
  // Creation order is the engine's own and does not depend on where objects sit in memory.
  for (game::Health* health : engine.FindObjectsOfType<game::Health>(true)) {
    const engine::Object& o = health->object();
    h.Text(o.name());
    h.Text(o.tag);
    const engine::Vec3 p = o.transform().position();
    h.Float(p.x);
    h.Float(p.y);
    h.Float(p.z);
    h.Int(health->currentHealth);
    h.Int(health->isDead ? 1 : 0);
    if (const auto* logic = o.GetComponent<game::PlayerLogic>()) {
      h.Int(logic->playerKills);
      h.Int(logic->_gold);
    }
  }
  if (const auto* level = engine.FindObjectOfType<game::LevelManager>(true)) {
    h.Text(level->object().scene().name());
    h.Int(level->botAmount);
    h.Int(level->isGameOver() ? 1 : 0);
  }
  // Nothing of the autoplay driver's own tally: a replay plays without the driver.
  h.Int(engine.time().frameCount());
  return h.value();
}

std::string FormatHash(std::uint64_t hash) {
  char buf[17];
  std::snprintf(buf, sizeof buf, "%016llx", static_cast<unsigned long long>(hash));
  return buf;
}

}  // namespace sim
