// One seed decides every random choice: the same seed replays a level to the same state, and the
// game's helpers draw from the engine's generator rather than from the machine's entropy.
#include "engine/core/transform.h"
#include "game/shell/general_utils.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>

#include "tests/game/game_world.h"

using testing_support::GameWorld;

namespace {

// FNV-1a over every object's name, active flag and position, in scene order.
std::uint64_t SceneHash(engine::Engine& e) {
  std::uint64_t h = 1469598103934665603ull;
  auto mix = [&h](const void* data, std::size_t n) {
    const auto* p = static_cast<const unsigned char*>(data);
    for (std::size_t i = 0; i < n; ++i) h = (h ^ p[i]) * 1099511628211ull;
  };
  for (engine::Scene* s : e.scenes().loadedScenes()) {
    for (engine::Object* root : s->GetRootGameObjects()) {
      root->ForEachInSubtree([&](engine::Object& o) {
        mix(o.name().data(), o.name().size());
        const bool active = o.activeInHierarchy();
        mix(&active, sizeof(active));
        const engine::Vec3 p = o.transform().position();
        mix(&p, sizeof(p));
      });
    }
  }
  return h;
}

struct Replay {
  std::string code;
  std::uint64_t hash;
};

Replay PlayLava(std::uint64_t seed) {
  GameWorld game;
  game.engine().random().Seed(seed);
  Replay r;
  r.code = game::GeneralUtils::RandomString(16);
  game.store->SetInt("tutorialOffered", 1);  // Play starts the level at once
  EXPECT_TRUE(game.StartGame());
  game.Tap(*engine::Object::Find("StartButton"));
  EXPECT_TRUE(game.RunUntilScene("Lava"));
  game.world.Frames(300, 0.02f);  // six seconds: bots wander, turn and attack
  r.hash = SceneHash(game.engine());
  return r;
}

TEST(Seed, TheSameSeedReplaysALevelAndAnotherSeedDoesNot) {
  const Replay first = PlayLava(11);
  const Replay again = PlayLava(11);
  const Replay other = PlayLava(12);
  EXPECT_EQ(first.code, again.code);
  EXPECT_EQ(first.hash, again.hash);
  EXPECT_NE(first.code, other.code);
  EXPECT_NE(first.hash, other.hash);
}

}  // namespace
