// What a hit shows on the Lava level's own characters: a damage number and a flash on whoever is
// hit, a camera shake only for heavy hits, nothing when health goes back up.
#include "engine/core/object.h"
#include "engine/fx/figure_renderer.h"
#include "game/combat/health.h"

#include <gtest/gtest.h>

#include "tests/game/game_world.h"

namespace {

TEST(HitFeedback, HitsShowNumbersFlashesAndHeavyOnesShake) {
  testing_support::GameWorld game;
  ASSERT_TRUE(game.StartGame());
  game.controller()->LoadPlayGroundScene("Lava");
  ASSERT_TRUE(game.RunUntilScene("Lava", 60));
  game.world.Frames(150);  // the first wave's bots join two seconds in
  engine::Object* player = engine::Object::FindWithTag("Player");
  engine::Object* bot = engine::Object::FindWithTag("Bot");
  ASSERT_NE(player, nullptr);
  ASSERT_NE(bot, nullptr);
  auto* playerLook = player->GetComponent<engine::FigureRenderer>();
  auto* botLook = bot->GetComponent<engine::FigureRenderer>();
  ASSERT_NE(playerLook, nullptr);
  ASSERT_NE(botLook, nullptr);
  EXPECT_EQ(playerLook->attachments.size(), 2u) << "the weapon hands are not carried";
  const auto now = [&] { return game.world.engine.time().timeAsDouble(); };

  bot->GetComponent<game::Health>()->DealDamage(5, nullptr);
  ASSERT_FALSE(botLook->numbers.empty());
  EXPECT_EQ(botLook->numbers.back().amount, 5);
  EXPECT_GT(botLook->FlashAmount(now()), 0);
  EXPECT_EQ(botLook->ShakeAmount(now()), 0) << "a light hit shook the camera";
  EXPECT_TRUE(playerLook->numbers.empty());

  player->GetComponent<game::Health>()->DealDamage(25, nullptr);
  ASSERT_FALSE(playerLook->numbers.empty());
  EXPECT_EQ(playerLook->numbers.back().amount, 25);
  EXPECT_GT(playerLook->ShakeAmount(now()), 0) << "a heavy hit did not shake the camera";

  const std::size_t shown = botLook->numbers.size();
  bot->GetComponent<game::Health>()->RefreshHealth();
  EXPECT_EQ(botLook->numbers.size(), shown) << "healing showed as damage";
}

}  // namespace
