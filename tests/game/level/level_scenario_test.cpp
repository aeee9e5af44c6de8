// The level with the game's own characters: bots made by the first wave die and end it exactly
// once, revive with one more for the next; the player's death opens the game-over menu, records it
// half a second later, and a wave cleared after it counts for nothing.
#include "game/combat/health.h"
#include "game/shell/auto_host_client.h"

#include <gtest/gtest.h>

#include "tests/game/level/level_fixture.h"

using game::AutoHostClient;
using level_testing::Event;
using level_testing::LevelWorld;

namespace {

game::Health* HealthOf(engine::Object* o) { return o->GetComponent<game::Health>(); }

int Living() {
  int n = 0;
  for (engine::Object* bot : LevelWorld::Bots()) n += !HealthOf(bot)->isDead;
  return n;
}

class LevelScenario : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(w.started);
    level = w.Load({.botAmount = 3, .realCharacters = true});
    w.Frames(1);
    game::EventManager::StartListening(
        game::Events::WAVE_COMPLETED,
        game::Listener::Custom(this, 1, [this](game::ParamDict*) { ++waves; }));
    w.Seconds(2.1f);
  }

  LevelWorld w{true, [](engine::AdScript& script, const game::AdSettings& units) {
                 script.Load(units.bonusRewardedUnit.For(true),
                             engine::AdLoadOutcome::FailedToLoad);
               }};
  level_testing::Level level;
  int waves = 0;
};

TEST_F(LevelScenario, TheLastBotsDeathEndsTheWaveOnceAndTheNextHasOneMore) {
  ASSERT_EQ(Living(), 3);
  for (engine::Object* bot : LevelWorld::Bots()) {
    EXPECT_EQ(waves, 0);
    HealthOf(bot)->DealDamage(1000, nullptr);
  }
  EXPECT_EQ(waves, 1);
  EXPECT_EQ(AutoHostClient::GamePlayer().PlayerLevels[game::LevelType::LAVA].CurrentWave, 2);
  w.Seconds(3);  // the fade, then every bot revives and one joins
  EXPECT_EQ(waves, 1);
  EXPECT_EQ(Living(), 4);
  EXPECT_EQ(level.wave->text, "2");
  EXPECT_EQ(level.remaining->text, "4");
}

TEST_F(LevelScenario, ThePlayersDeathOpensGameOverAndLaterWavesCountForNothing) {
  engine::Object* player = level.manager->player.get();
  ASSERT_NE(player, nullptr);
  HealthOf(player)->DealDamage(1000, nullptr);
  EXPECT_TRUE(level.gameOver->activeSelf());
  w.Seconds(0.4f);
  EXPECT_TRUE(w.Events({"Player Opened GameOverMenu"}).empty());
  w.Seconds(0.2f);
  EXPECT_EQ(w.Events({"Player Opened GameOverMenu"}),
            (std::vector<Event>{{"Player Opened GameOverMenu", std::nullopt}}));

  for (engine::Object* bot : LevelWorld::Bots()) HealthOf(bot)->DealDamage(1000, nullptr);
  EXPECT_EQ(waves, 1);  // raised, but not counted
  w.Seconds(3);
  EXPECT_EQ(AutoHostClient::GamePlayer().PlayerLevels[game::LevelType::LAVA].CurrentWave, 1);
  EXPECT_EQ(level.wave->text, "1");
  EXPECT_EQ(Living(), 0);
  EXPECT_FALSE(level.upgradeMenu->activeSelf());
  EXPECT_TRUE(w.Events({"Player Completed Wave", "Checking RewardedBonus Ad"}).empty());
}

}  // namespace
