// The level canvas's buttons and toggles, tapped as a player would, reach the level: the in-level
// menu (pause, settings, resume, restart, quit), the bonus choices, the game-over and
// level-completed buttons back to the menu.
#include "engine/core/console.h"
#include "engine/ui/ui.h"
#include "game/combat/health.h"
#include "game/core/event_manager.h"
#include "game/level/level_manager.h"
#include "game/level/reward_manager.h"
#include "game/menus/menu_handler.h"
#include "game/shell/auto_host_client.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/game/game_world.h"

namespace {

// Each test gets a new fixture, and with it its own GameWorld already brought into the running
// Lava level. Tests tap widgets by object name through Tap, then read the outcome from the scene,
// the engine or the two component pointers. Those pointers are looked up once in SetUp, so after a
// restart or a change of scene they still refer to the first level.
class LevelWidgets : public ::testing::Test {
 protected:
  void SetUp() override {
    // A fatal failure in SetUp makes GoogleTest skip the test body, so no test runs with the
    // pointers still null.
    ASSERT_TRUE(game.StartGame());
    game.controller()->LoadPlayGroundScene("Lava");
    ASSERT_TRUE(game.RunUntilScene("Lava", 60));
    level = engine::Object::FindWithTag("LevelManager")->GetComponent<game::LevelManager>();
    rewards = level->GetComponent<game::RewardManager>();
  }
  engine::Object& Find(const char* name) {
    engine::Object* o = engine::Object::Find(name);
    EXPECT_NE(o, nullptr) << name;
    return *o;
  }
  /// Taps `name` and runs a frame.
  void Tap(const char* name) {
    game.Tap(Find(name));
    game.world.Frames(1);
  }
  // The way back may take up to 120 frames, 2.4 s at 50 frames a second.
  bool BackInTheMenu() { return game.RunUntilScene("Menu", 120); }

  testing_support::GameWorld game;
  game::LevelManager* level = nullptr;
  game::RewardManager* rewards = nullptr;
};

TEST_F(LevelWidgets, InLevelMenuPausesAndTogglesTheStoredFlags) {
  // The checks compare with the values read here, so they hold whichever way the flags start.
  const bool fps = game::AutoHostClient::fpsEnabled();
  const bool vibration = game::AutoHostClient::vibrationEnabled();
  Tap("SettingsButton");
  engine::Object& menu = Find("SettingsMenu");
  EXPECT_TRUE(menu.activeSelf());
  EXPECT_TRUE(game.engine().paused());
  EXPECT_TRUE(level->isPaused());
  for (const char* button : {"ResumeButton", "RestartButton", "QuitButton"}) {
    engine::Object& b = Find(button);
    ASSERT_NE(b.transform().Find("Text"), nullptr) << button;
    const std::string caption =
        b.transform().Find("Text")->object().GetComponent<engine::Text>()->text;
    // Wrapped in std::string because comparing two char pointers would compare addresses, not
    // text.
    EXPECT_EQ(caption, std::string(button) == "ResumeButton"    ? "Resume"
                       : std::string(button) == "RestartButton" ? "Restart"
                                                                : "Quit to menu");
  }
  Tap("Fps");
  Tap("Vibration");
  EXPECT_EQ(game::AutoHostClient::fpsEnabled(), !fps);
  // The store keeps the flag as an int: if it was on, the tap must leave 0, otherwise 1.
  EXPECT_EQ(game.store->GetInt("fpsEnabled-1"), fps ? 0 : 1);
  EXPECT_EQ(game::AutoHostClient::vibrationEnabled(), !vibration);
  // The first wave is due 2 s after the start: not while the menu is open.
  game.world.Frames(150);
  // 150 frames are 3 s, past the 2 s mark, so an empty list shows that the pause holds the wave
  // back.
  EXPECT_TRUE(engine::Object::FindGameObjectsWithTag("Bot").empty());
  Tap("ResumeButton");
  EXPECT_FALSE(menu.activeSelf());
  EXPECT_FALSE(game.engine().paused());
  // 110 frames are 2.2 s, enough even if the whole 2 s wait is still to run.
  game.world.Frames(110);
  EXPECT_FALSE(engine::Object::FindGameObjectsWithTag("Bot").empty());
}

TEST_F(LevelWidgets, RestartLoadsTheSameLevelAgainThroughLoading) {
  game.world.Frames(110);  // the first bot has come
  Tap("SettingsButton");
  Tap("RestartButton");
  // The pause is the engine's, not the level's, so leaving the level has to lift it too.
  EXPECT_FALSE(game.engine().paused());
  // Loading is awaited first because the old level is also called Lava and could satisfy the next
  // wait by itself.
  ASSERT_TRUE(game.RunUntilScene("Loading", 10));
  ASSERT_TRUE(game.RunUntilScene("Lava", 60));
  // The old level had a bot, so finding none shows that this is a fresh start.
  EXPECT_TRUE(engine::Object::FindGameObjectsWithTag("Bot").empty());
  EXPECT_NE(engine::Object::FindWithTag("Player"), nullptr);
}

TEST_F(LevelWidgets, QuitToMenuTakesTheWayBack) {
  Tap("SettingsButton");
  Tap("QuitButton");
  EXPECT_FALSE(game.engine().paused());
  EXPECT_TRUE(BackInTheMenu());
}

TEST_F(LevelWidgets, TheMenuDoesNotOpenOverAFinishedLevel) {
  // Ends the level directly, without having to kill the player.
  level->toggleGameOverMenu();
  Tap("SettingsButton");
  EXPECT_FALSE(game.engine().FindObjectOfType<game::MenuHandler>()->m_SettingsMenu->activeSelf());
  // A pause without its menu would leave the player no Resume button to tap.
  EXPECT_FALSE(game.engine().paused());
}

TEST_F(LevelWidgets, TheHudShowsThePlayersHealthLargeAndTintsTheScreenWhenLow) {
  game::Health* health = engine::Object::FindWithTag("Player")->GetComponent<game::Health>();
  game.world.Frames(1);
  const auto* tint = Find("LowHealthTint").GetComponent<engine::Image>();
  const auto* text =
      Find("PlayerHealthBar").transform().Find("Text")->object().GetComponent<engine::Text>();
  EXPECT_EQ(text->text, "Health 100/100");
  EXPECT_EQ(tint->color.a, 0);
  health->DealDamage(80, nullptr);
  game.world.Frames(1);
  EXPECT_EQ(text->text, "Health 20/100");
  // 100 - 80 leaves 20 of 100, a fill of 0.2, compared with a tolerance because it is a float.
  EXPECT_NEAR(Find("PlayerHealthBar")
                  .transform()
                  .Find("Fill")
                  ->object()
                  .GetComponent<engine::Image>()
                  ->fillAmount(),
              0.2f, 1e-4f);
  EXPECT_GT(tint->color.a, 0.1f);
}

TEST_F(LevelWidgets, EachBonusButtonPassesItsBonus) {
  // Collects one entry per event, so a lost or repeated event shows up as a wrong length in the
  // final comparison.
  std::vector<game::BonusType> picked;
  game::EventManager::StartListening(
      game::Events::UPGRADE_PICKED_UP, game::Listener::Custom(&picked, 1, [&](game::ParamDict* p) {
        picked.push_back(game::Param<game::BonusType>(p, "bonusType"));
      }));
  for (const char* button : {"NoBonusButton", "DoubleDamageButton", "HealthRestoreButton"}) {
    // Opened by hand on each pass, since the choice before it closed the menu.
    rewards->UpgradeMenu->SetActive(true);
    Tap(button);
    EXPECT_FALSE(rewards->UpgradeMenu->activeSelf()) << button;
    game.world.Frames(40);  // a paid bonus waits 500 ms for its advertisement
  }
  // No advertising service here: the paid bonuses go on without a bonus.
  EXPECT_EQ(picked, (std::vector<game::BonusType>(3, game::BonusType::NONE)));
}

TEST_F(LevelWidgets, GameOverButtonLeavesForTheMenu) {
  level->toggleGameOverMenu();
  Tap("MainMenuButton");
  EXPECT_TRUE(BackInTheMenu());
}

TEST_F(LevelWidgets, LevelCompletedButtonLeavesForTheMenu) {
  rewards->levelCompletedMenu->SetActive(true);
  Tap("ContinueButton");
  // Checked before the run to the Menu scene, while the test is still concerned with the level's
  // own objects.
  EXPECT_FALSE(rewards->levelCompletedMenu->activeSelf());
  EXPECT_TRUE(BackInTheMenu());
}

}  // namespace
