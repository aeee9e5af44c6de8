// The Lava level as a player starts it from the menu: the player's spell buttons sit on their
// slots, a cast cools its button, and the authored fireball homes on the bot that arrived.
#include "engine/ui/ui_rect.h"
#include "game/combat/cooldown_handler.h"
#include "game/combat/fighter.h"
#include "game/combat/health.h"
#include "game/core/spell.h"
#include "game/shell/auto_host_client.h"

#include <gtest/gtest.h>

#include <string>

#include "tests/game/game_world.h"

namespace {

using engine::Object;

TEST(LavaTest, ButtonsSitOnTheirSlotsAndTheFireballHomesOnTheBot) {
  testing_support::GameWorld game;
  ASSERT_TRUE(game.StartGame());
  game.controller()->LoadPlayGroundScene("Lava");
  ASSERT_TRUE(game.RunUntilScene("Lava", 40));
  game.world.Frames(2);

  Object* player = Object::FindWithTag("Player");
  ASSERT_NE(player, nullptr);
  Object* container = Object::FindWithTag("SpellContainer");
  ASSERT_NE(container, nullptr);
  const auto& slots = game::AutoHostClient::ActiveSpells();
  for (std::size_t i = 0; i < slots.size(); ++i) {
    if (!slots[i]) continue;
    Object* button = slots[i]->spellButtonInstance.get();
    ASSERT_NE(button, nullptr) << "slot " << i;
    EXPECT_NE(button->GetComponent<game::CooldownHandler>(), nullptr);
    const engine::Vec2 at = engine::ScreenRectOf(*button).center();
    const engine::Vec2 slot =
        engine::ScreenRectOf(container->transform().GetChild(i)->object()).center();
    EXPECT_NEAR(at.x, slot.x, 0.5f) << "slot " << i;
    EXPECT_NEAR(at.y, slot.y, 0.5f) << "slot " << i;
  }

  // Bots arrive 2 s in; the player's fireball homes on the one that came.
  game.world.Frames(150);
  Object* bot = Object::FindWithTag("Bot");
  ASSERT_NE(bot, nullptr);
  auto& botHealth = *bot->GetComponent<game::Health>();
  game::Spell* fireball = slots[0].get();
  ASSERT_EQ(fireball->spellType, game::SpellType::FIREBALL);
  game::ParamDict cast{{"spell", fireball}, {"attackVector", engine::Vec2{0, -1}}};
  game::EventManager::TriggerEvent(game::Events::SPELL_FIRED, &cast);
  auto& cooldown = *fireball->spellButtonInstance->GetComponent<game::CooldownHandler>();
  bool flew = false;
  for (int i = 0; i < 60 && !flew; ++i) {
    game.world.Frames(1);
    flew = Object::Find("FireballProjectile") != nullptr;
  }
  EXPECT_TRUE(flew);
  EXPECT_TRUE(cooldown.isCooling());
  for (int i = 0; i < 50 * 6 && botHealth.currentHealth == botHealth.maxHealth; ++i) {
    game.world.Frames(1);
  }
  EXPECT_LT(botHealth.currentHealth, botHealth.maxHealth);
}

}  // namespace
