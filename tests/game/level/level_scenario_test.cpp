// The level with the game's own characters: bots made by the first wave die and end it exactly
// once, revive with one more for the next; the player's death opens the game-over menu, records it
// half a second later, and nobody can be hurt after it. Once the level is over, or while it is
// paused, nothing moves, casts or takes damage; a pause holds the timers too.
#include "engine/ui/input_modules.h"
#include "game/characters/caster_inputs.h"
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

  // The game is over: no bot can be hurt any more, so no wave ends after it.
  for (engine::Object* bot : LevelWorld::Bots()) {
    EXPECT_FALSE(HealthOf(bot)->DealDamage(1000, nullptr));
  }
  EXPECT_EQ(waves, 0);
  w.Seconds(3);
  EXPECT_EQ(AutoHostClient::GamePlayer().PlayerLevels[game::LevelType::LAVA].CurrentWave, 1);
  EXPECT_EQ(level.wave->text, "1");
  EXPECT_EQ(Living(), 3);
  EXPECT_FALSE(level.upgradeMenu->activeSelf());
  EXPECT_TRUE(w.Events({"Player Completed Wave", "Checking RewardedBonus Ad"}).empty());
}

// The player and every bot.
std::vector<engine::Object*> Characters(engine::Object* player) {
  std::vector<engine::Object*> out{player};
  for (engine::Object* bot : LevelWorld::Bots()) out.push_back(bot);
  return out;
}

std::vector<engine::Vec3> Positions(const std::vector<engine::Object*>& characters) {
  std::vector<engine::Vec3> out;
  for (engine::Object* o : characters) out.push_back(o->transform().position());
  return out;
}

// Once the level is over, or while it is paused, nobody walks, casts or is hurt: the player's
// input, the bots' wandering and firing timers, lava and hits change nothing.
void ExpectNothingMoves(LevelWorld& w, engine::Object* player, float seconds) {
  auto* inputs = game::CasterInputs::ForPlayer();
  ASSERT_NE(inputs, nullptr);
  inputs->MoveInput({0, 1});
  const std::vector<engine::Object*> characters = Characters(player);
  const std::vector<engine::Vec3> before = Positions(characters);
  const std::size_t casts = w.Events({"Bot Fired Spell", "Player Fired Spell"}).size();
  w.Seconds(seconds);
  const std::vector<engine::Vec3> after = Positions(characters);
  for (std::size_t i = 0; i < after.size(); ++i) {
    EXPECT_LT(glm::length(after[i] - before[i]), 1e-4f) << "character " << i;
  }
  EXPECT_EQ(w.Events({"Bot Fired Spell", "Player Fired Spell"}).size(), casts);
  EXPECT_FALSE(HealthOf(player)->DealDamage(1000, nullptr));
  EXPECT_FALSE(HealthOf(player)->isDead);
  inputs->MoveInput({0, 0});
}

TEST_F(LevelScenario, AfterTheLastWaveNobodyMovesCastsOrDiesAndGameOverNeverOpens) {
  level.manager->waveLength = 1;
  engine::Object* player = level.manager->player.get();
  ASSERT_NE(player, nullptr);
  w.Seconds(2);  // the bots have wandered
  for (engine::Object* bot : LevelWorld::Bots()) HealthOf(bot)->DealDamage(1000, nullptr);
  ASSERT_TRUE(level.levelCompleted->activeSelf());
  EXPECT_TRUE(level.manager->isLevelOver());

  ExpectNothingMoves(w, player, 3);
  level.manager->toggleGameOverMenu();  // whatever still asks for it
  w.Seconds(1);
  EXPECT_FALSE(level.gameOver->activeSelf());
  EXPECT_TRUE(w.Events({"Player Died", "Player Opened GameOverMenu"}).empty());
}

TEST_F(LevelScenario, AfterThePlayersDeathTheBotsStopAndLevelCompletedNeverOpens) {
  engine::Object* player = level.manager->player.get();
  ASSERT_NE(player, nullptr);
  HealthOf(player)->DealDamage(1000, nullptr);
  ASSERT_TRUE(level.gameOver->activeSelf());
  // The bots only: the dead player's character is removed meanwhile.
  const std::vector<engine::Object*> bots = LevelWorld::Bots();
  const std::vector<engine::Vec3> before = Positions(bots);
  const std::size_t casts = w.Events({"Bot Fired Spell"}).size();
  w.Seconds(3);
  const std::vector<engine::Vec3> after = Positions(bots);
  for (std::size_t i = 0; i < after.size(); ++i) {
    EXPECT_LT(glm::length(after[i] - before[i]), 1e-4f) << "bot " << i;
  }
  EXPECT_EQ(w.Events({"Bot Fired Spell"}).size(), casts);
  EXPECT_FALSE(level.levelCompleted->activeSelf());
}

TEST_F(LevelScenario, PausingStopsTheClockAndResumingTakesUpWhereItStopped) {
  engine::Object* player = level.manager->player.get();
  ASSERT_NE(player, nullptr);
  engine::Object* bot = LevelWorld::Bots().front();
  // A poison tick every second for 4 s, the first at once.
  HealthOf(bot)->DealDot(1, 4, 1, nullptr, game::SpellType::POISONBOLT);
  w.Frames(1);
  const int afterFirstTick = HealthOf(bot)->currentHealth;
  level.manager->SetPaused(true);
  EXPECT_TRUE(w.engine().paused());
  EXPECT_FALSE(engine::IsPlayInput(*level.eventSystem));

  ExpectNothingMoves(w, player, 5);
  EXPECT_EQ(HealthOf(bot)->currentHealth, afterFirstTick);  // no tick fell due while paused
  EXPECT_FALSE(HealthOf(bot)->DealDamage(1000, nullptr));

  level.manager->SetPaused(false);
  EXPECT_TRUE(engine::IsPlayInput(*level.eventSystem));
  w.Seconds(0.5f);
  EXPECT_EQ(HealthOf(bot)->currentHealth, afterFirstTick);  // the next tick is 1 s of play away
  w.Seconds(0.6f);
  EXPECT_EQ(HealthOf(bot)->currentHealth, afterFirstTick - 1);
  const engine::Vec3 at = player->transform().position();
  game::CasterInputs::ForPlayer()->MoveInput({0, 1});
  w.Seconds(1);
  EXPECT_GT(glm::length(player->transform().position() - at), 0.5f);
}

}  // namespace
