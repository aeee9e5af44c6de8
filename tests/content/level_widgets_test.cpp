// The level canvas's buttons and toggles, tapped as a player would, reach the level: settings,
// the bonus choices, the game-over and level-completed buttons back to the menu.
#include "engine/core/console.h"
#include "engine/ui/ui.h"
#include "game/core/event_manager.h"
#include "game/level/level_manager.h"
#include "game/level/reward_manager.h"
#include "game/shell/auto_host_client.h"

#include <gtest/gtest.h>

#include <vector>

#include "tests/game/game_world.h"

namespace {

class LevelWidgets : public ::testing::Test {
 protected:
  void SetUp() override {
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
  bool BackInTheMenu() { return game.RunUntilScene("Menu", 120); }

  testing_support::GameWorld game;
  game::LevelManager* level = nullptr;
  game::RewardManager* rewards = nullptr;
};

TEST_F(LevelWidgets, SettingsPanelTogglesTheStoredFlags) {
  const bool fps = game::AutoHostClient::fpsEnabled();
  const bool vibration = game::AutoHostClient::vibrationEnabled();
  Tap("SettingsButton");
  engine::Object& menu = Find("SettingsMenu");
  EXPECT_TRUE(menu.activeSelf());
  Tap("Fps");
  Tap("Vibration");
  EXPECT_EQ(game::AutoHostClient::fpsEnabled(), !fps);
  EXPECT_EQ(game.store->GetInt("fpsEnabled-1"), fps ? 0 : 1);
  EXPECT_EQ(game::AutoHostClient::vibrationEnabled(), !vibration);
  Tap("CloseButton");
  EXPECT_FALSE(menu.activeSelf());
}

TEST_F(LevelWidgets, EachBonusButtonPassesItsBonus) {
  std::vector<game::BonusType> picked;
  game::EventManager::StartListening(
      game::Events::UPGRADE_PICKED_UP, game::Listener::Custom(&picked, 1, [&](game::ParamDict* p) {
        picked.push_back(game::Param<game::BonusType>(p, "bonusType"));
      }));
  for (const char* button : {"NoBonusButton", "DoubleDamageButton", "HealthRestoreButton"}) {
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
  EXPECT_FALSE(rewards->levelCompletedMenu->activeSelf());
  EXPECT_TRUE(BackInTheMenu());
}

}  // namespace
