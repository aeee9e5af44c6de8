// The tutorial as the menu starts it: "Lava" in tutorial mode with the game's overlay. Walking
// into the glowing sphere, defeating the training bot and picking up its gold move the info panel
// through the three phases; no wave bot ever comes.
#include "engine/core/console.h"
#include "engine/platform/localization.h"
#include "engine/ui/ui.h"
#include "game/autoplay/autoplay_driver.h"
#include "game/characters/bot_controller.h"
#include "game/characters/player_logic.h"
#include "game/combat/health.h"
#include "game/level/level_manager.h"
#include "game/shell/auto_host_client.h"

#include <gtest/gtest.h>

#include "tests/game/game_world.h"

namespace {

engine::Vec2 InfoSize(const game::LevelManager& level) { return level._infoPanelRect->sizeDelta; }

std::string Phase(const char* entry) {
  return engine::LocalizedString{"Level", entry}.GetLocalizedString();
}

TEST(Tutorial, ThreePhasesFromTheSphereToTheGold) {
  testing_support::GameWorld game;
  ASSERT_TRUE(game.StartGame());
  game.controller()->LoadPlayGroundScene("Tutorial");
  ASSERT_TRUE(game.RunUntilScene("Lava", 60));
  auto* level = engine::Object::FindWithTag("LevelManager")->GetComponent<game::LevelManager>();
  ASSERT_TRUE(level->tutorialEnabled);
  ASSERT_NE(level->infoText.get(), nullptr);
  EXPECT_EQ(level->infoText->text, Phase("TutorialStart"));
  game.world.Frames(150);
  EXPECT_TRUE(engine::Object::FindGameObjectsWithTag("Bot").empty());

  // Move: the player steps onto the sphere.
  engine::Object* sphere = engine::Object::Find("LowPolySphere");
  ASSERT_NE(sphere, nullptr);
  engine::Object* player = level->player.get();
  ASSERT_NE(player, nullptr);
  player->transform().SetPosition(sphere->transform().position() - engine::Vec3{0, 0.9f, 0});
  game.world.Frames(5);
  EXPECT_EQ(engine::Object::Find("LowPolySphere"), nullptr);
  EXPECT_EQ(level->infoText->text, Phase("MovePhaseCompleted"));
  EXPECT_EQ(InfoSize(*level), (engine::Vec2{700, 300}));
  auto bots = engine::Object::FindGameObjectsWithTag("Bot");
  ASSERT_EQ(bots.size(), 1u);
  EXPECT_EQ(bots[0]->GetComponent<game::BotController>()->MoveSpeed, 0);
  EXPECT_FALSE(bots[0]->GetComponent<game::PlayerLogic>()->playerName.empty());

  // Attack: the training bot falls to the player.
  bots[0]->GetComponent<game::Health>()->DealDamage(1000, player);
  EXPECT_EQ(level->infoText->text, Phase("AttackPhaseCompleted"));
  EXPECT_EQ(InfoSize(*level), (engine::Vec2{700, 420}));

  // Gold: in the tutorial gold is never counted, it completes the last phase.
  const int gold = game::AutoHostClient::GamePlayer().gold;
  player->GetComponent<game::PlayerLogic>()->increaseGold(10);
  EXPECT_EQ(level->infoText->text, Phase("GoldPhaseCompleted"));
  EXPECT_EQ(InfoSize(*level), (engine::Vec2{1000, 400}));
  EXPECT_EQ(game::AutoHostClient::GamePlayer().gold, gold);
}

// From the menu's Tutorial button, played by the autoplay driver alone: it walks to the sphere,
// defeats the training bot, takes its gold, and leaves through the tutorial's exit button.
TEST(Tutorial, FromItsMenuButtonToTheExitUnattended) {
  testing_support::GameWorld game;
  ASSERT_TRUE(game.StartGame());
  game::AutoplayDriver::Install(game.engine(), 7).leaveLevels = true;
  game.Tap(engine::Object::Find("Canvas")->transform().Find("MainMenu/TutorialButton")->object());
  ASSERT_TRUE(game.RunUntilScene("Lava", 60, 1 / 60.0f));
  auto* level = engine::Object::FindWithTag("LevelManager")->GetComponent<game::LevelManager>();
  ASSERT_TRUE(level->tutorialEnabled);
  // Two minutes of game time at most; the way back passes an interstitial that closes itself.
  ASSERT_TRUE(game.RunUntilScene("Menu", 2 * 60 * 60, 1 / 60.0f))
      << game::AutoplayDriver::report().Summary();
  const game::AutoplayReport& report = game::AutoplayDriver::report();
  EXPECT_EQ(report.levelsCompleted, 1) << report.Summary();
  EXPECT_EQ(report.kills, 1);
  EXPECT_EQ(report.deaths, 0);
  EXPECT_EQ(game::AutoHostClient::GamePlayer().gold, 0) << "the tutorial pays no gold";
}

}  // namespace
