// Renders the Lava level as the game builds it and checks what a player sees over the fight: a
// frame rich in colour, and the bonus menu's three choices drawn over the arena when a wave is
// cleared.
#include "engine/core/object.h"
#include "engine/render/window_app.h"
#include "engine/ui/ui.h"
#include "game/core/tags.h"
#include "game/level/level_manager.h"
#include "game/level/reward_manager.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <string>

#include "tests/game/game_world.h"
#include "tests/render/png_check.h"
#include "tests/render/screenshot_dir.h"
#include "tests/render/test_display.h"

namespace fs = std::filesystem;
using namespace render_testing;

namespace {

// Adds up the three channel differences, so the sum runs from 0 to 765 and a change must exceed 40
// to count: 20 + 10 + 10 is still the same colour, 41 is not.
bool Differs(const Rgb& a, const Rgb& b) {
  return std::abs(a.r - b.r) + std::abs(a.g - b.g) + std::abs(a.b - b.b) > 40;
}

TEST(LevelRender, BonusMenuShowsItsThreeChoicesOverTheFight) {
  REQUIRE_DISPLAY();
  const render_testing::ScreenshotDir dir("level");
  testing_support::GameWorld game;
  ASSERT_TRUE(game.StartGame());
  game.controller()->LoadPlayGroundScene("Lava");
  ASSERT_TRUE(game.RunUntilScene("Lava", 60));
  game.world.Frames(150);  // the first wave is in
  auto shoot = [&](const char* name) {
    engine::render::WindowOptions options;
    options.frames = 1;
    options.screenshot = dir / name;
    EXPECT_EQ(engine::render::RunWindowed(game.engine(), options), 0);
    return Png(options.screenshot);
  };
  const Png fight = shoot("fight.png");
  ASSERT_EQ(fight.width(), 1280);
  // A lit, textured, glowing arena: many colours, none of them a flat fill over most of it.
  EXPECT_GE(fight.DistinctColours(), 1500);
  EXPECT_LE(fight.LargestColourShare(), 0.5);
  auto* rewards =
      engine::Object::FindWithTag(game::tags::kLevelManager)->GetComponent<game::RewardManager>();
  rewards->UpgradeMenu->SetActive(true);
  const Png bonus = shoot("bonus-menu.png");
  ASSERT_EQ(bonus.width(), 1280);

  for (const char* button : {"NoBonusButton", "DoubleDamageButton", "HealthRestoreButton"}) {
    engine::Object* o = engine::Object::Find(button);
    ASSERT_NE(o, nullptr) << button;
    const engine::Rect r = engine::ScreenRectOf(*o);
    int changed = 0, total = 0;
    for (float y = r.y + 2; y < r.y + r.height - 2; y += 3) {
      for (float x = r.x + 2; x < r.x + r.width - 2; x += 3) {
        ++total;
        if (Differs(bonus.At(x, y), fight.At(x, y))) ++changed;
      }
    }
    EXPECT_GT(changed, total / 2) << button << " not drawn over the fight";
  }
}

}  // namespace
