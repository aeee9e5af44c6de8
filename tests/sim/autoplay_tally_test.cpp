// The autoplay summary counts what the run earned, not what the profile held when it began: a
// player with a full wallet who picks up a few piles reports those few.
#include "app/sim/match.h"
#include "engine/core/engine.h"
#include "engine/platform/key_value_store.h"
#include "game/autoplay/autoplay_driver.h"
#include "game/autoplay/level_launcher.h"
#include "game/characters/player_logic.h"

#include <gtest/gtest.h>

namespace {

TEST(AutoplayTally, GoldIsWhatTheRunEarnedOnTopOfTheWallet) {
  constexpr int kWallet = 16480;
  sim::RefusingPort port;
  auto owned = sim::MakeMatchEngine(7, port.url());
  engine::Engine& e = *owned;
  e.Service<engine::KeyValueStore>().SetString(
      "player", R"({"gold":)" + std::to_string(kWallet) + R"(,"energy":100})");
  e.scenes().LoadSceneNow("Loading");
  game::AutoplayDriver::Install(e, 7);
  game::LevelLauncher::Install(e, "Lava");
  const game::AutoplayReport& tally = e.App<game::AutoplayReport>();
  game::PlayerLogic* logic = nullptr;
  for (int frame = 0; frame < 20000 && tally.gold < 30 && !tally.finished; ++frame) {
    e.Step(sim::kFrameSeconds);
    if (logic == nullptr) logic = e.FindObjectOfType<game::PlayerLogic>();
  }
  ASSERT_NE(logic, nullptr);
  ASSERT_GT(tally.gold, 0) << "no gold picked up";
  EXPECT_EQ(tally.gold, logic->_gold - kWallet);
}

}  // namespace
