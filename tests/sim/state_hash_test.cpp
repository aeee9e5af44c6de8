// The state hash answers to every field it covers, each changed alone (and back again), so a
// field it skipped would show here rather than as a replay that matches when it should not.
#include "app/sim/state_hash.h"

#include "app/sim/match.h"
#include "engine/core/engine.h"
#include "engine/core/object.h"
#include "game/autoplay/level_launcher.h"
#include "game/characters/player_logic.h"
#include "game/combat/health.h"
#include "game/level/level_manager.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace {

TEST(StateHash, EachHashedFieldChangedAloneChangesIt) {
  sim::RefusingPort port;
  // Declared before the engine that is given its url, so it is destroyed after the engine.
  auto owned = sim::MakeMatchEngine(3, port.url());
  engine::Engine& e = *owned;
  e.scenes().LoadSceneNow("Loading");
  game::LevelLauncher::Install(e, "Lava");
  // At most 600 frames are stepped, and the loop ends as soon as a LevelManager exists. If none
  // appears, the level assertion below reports it.
  for (int i = 0; i < 600 && e.FindObjectOfType<game::LevelManager>() == nullptr; ++i) {
    e.Step(sim::kFrameSeconds);
  }
  for (int i = 0; i < 180; ++i) e.Step(sim::kFrameSeconds);  // the first wave is out
  game::Health* bot = nullptr;
  game::PlayerLogic* player = e.FindObjectOfType<game::PlayerLogic>();
  // There is no break, so with several bots the last one listed is used.
  for (game::Health* h : e.FindObjectsOfType<game::Health>(true)) {
    if (h->object().CompareTag("Bot")) bot = h;
  }
  game::LevelManager* level = e.FindObjectOfType<game::LevelManager>(true);
  ASSERT_NE(bot, nullptr);
  ASSERT_NE(player, nullptr);
  ASSERT_NE(level, nullptr);
  // The end of the test checks the change from running to over, so the level must not be over yet.
  ASSERT_FALSE(level->isGameOver());

  engine::Object& o = bot->object();
  // Undoing a move adds the opposite step rather than writing back a saved position, so the hash
  // must also come out equal after that float round trip.
  const auto move = [&o](int axis, float by) {
    engine::Vec3 p = o.transform().position();
    p[axis] += by;
    o.transform().SetPosition(p);
  };
  struct Field {
    const char* name;
    std::function<void()> change, restore;
  };
  // Copies taken before any change, because the restore lambdas write these values back.
  const std::string name = o.name(), tag = o.tag;
  const std::vector<Field> fields = {
      {"name", [&] { o.SetName(name + "x"); }, [&] { o.SetName(name); }},
      {"tag", [&] { o.tag = "Untagged"; }, [&] { o.tag = tag; }},
      {"x", [&] { move(0, 0.001f); }, [&] { move(0, -0.001f); }},
      {"y", [&] { move(1, 0.001f); }, [&] { move(1, -0.001f); }},
      {"z", [&] { move(2, 0.001f); }, [&] { move(2, -0.001f); }},
      {"health", [&] { --bot->currentHealth; }, [&] { ++bot->currentHealth; }},
      {"dead", [&] { bot->isDead = !bot->isDead; }, [&] { bot->isDead = !bot->isDead; }},
      {"kills", [&] { ++player->playerKills; }, [&] { --player->playerKills; }},
      {"gold", [&] { ++player->_gold; }, [&] { --player->_gold; }},
      {"bots", [&] { ++level->botAmount; }, [&] { --level->botAmount; }},
  };
  // Taken once for all the fields. The loop must not step the engine, since a step alone changes
  // the hash, as the last check shows.
  const std::uint64_t base = sim::StateHash(e);
  for (const Field& f : fields) {
    f.change();
    EXPECT_NE(sim::StateHash(e), base) << f.name;
    f.restore();
    // Back at base, the next field starts from the same state, so a difference there is due to
    // that field alone.
    EXPECT_EQ(sim::StateHash(e), base) << f.name << " restored";
  }
  // Game over, and the frame count, last: neither goes back.
  level->toggleGameOverMenu();
  ASSERT_TRUE(level->isGameOver());
  const std::uint64_t over = sim::StateHash(e);
  EXPECT_NE(over, base) << "game over";
  // Compared with the game-over hash, because base already differs from it and would prove nothing
  // about the frame count.
  e.Step(0);
  EXPECT_NE(sim::StateHash(e), over) << "frame count";
}

}  // namespace
