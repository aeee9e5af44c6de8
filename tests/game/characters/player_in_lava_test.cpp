// The player's controls in the real Lava level: the spell buttons the caster puts on screen are
// bound to the player, and the meteor button's drag and release drop three meteors onto the ring.
#include "content/spells.h"
#include "engine/core/object.h"
#include "engine/ui/joystick.h"
#include "game/characters/joystick_binding.h"
#include "game/characters/spell_target_manager.h"
#include "game/characters/third_person_controller.h"
#include "game/combat/cooldown_handler.h"
#include "game/combat/projectile.h"
#include "game/core/spell.h"
#include "game/shell/auto_host_client.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "tests/game/game_world.h"

namespace {

TEST(PlayerInLava, MeteorButtonDropsThreeMeteorsOnTheRingAndCoolsDown) {
  testing_support::GameWorld game;
  auto& res = game.engine().resources();
  game::AutoHostClient::ActiveSpells() = {
      res.LoadShared<game::Spell>(content::SpellPath(game::SpellType::METEOR)), nullptr, nullptr};
  game.engine().scenes().LoadSceneNow("Lava");
  game.world.Frames(3, 1.0f / 60);

  engine::Joystick* stick = nullptr;
  for (auto* b : game.engine().FindObjectsOfType<game::JoystickBinding>()) {
    if (b->role == game::JoystickBinding::Role::AreaSpell)
      stick = b->GetComponent<engine::Joystick>();
  }
  ASSERT_NE(stick, nullptr);
  auto* reticle = game.engine().FindObjectOfType<game::SpellTargetManager>();
  ASSERT_NE(reticle, nullptr);
  ASSERT_NE(reticle->thirdPersonController.get(), nullptr);

  const engine::Vec3 player = reticle->thirdPersonController->transform().position();
  for (int i = 0; i < 5; ++i) {
    stick->DragOffset({0, 0.96f});  // the handle 48 units up: 4 ahead of the player
    game.world.Frames(1, 1.0f / 60);
  }
  EXPECT_TRUE(reticle->isTargetting);
  const engine::Vec3 ring = reticle->transform().position();
  EXPECT_NEAR(glm::length(engine::Vec3{ring.x - player.x, 0, ring.z - player.z}), 4, 0.05f);
  const auto before = game.engine().FindObjectsOfType<game::Projectile>().size();
  stick->EndDrag();
  game.world.Frames(1, 1.0f / 60);
  std::vector<engine::Ref<game::Projectile>> meteors;
  for (auto* p : game.engine().FindObjectsOfType<game::Projectile>()) {
    const engine::Vec3 at = p->transform().position();
    if (at.y > 5.5f && glm::length(engine::Vec3{at.x - ring.x, 0, at.z - ring.z}) < 3.6f)
      meteors.emplace_back(p);
  }
  EXPECT_EQ(meteors.size(), 3u);
  EXPECT_GE(game.engine().FindObjectsOfType<game::Projectile>().size(), before + 3);
  auto* cooldown = stick->GetComponent<game::CooldownHandler>();
  ASSERT_NE(cooldown, nullptr);
  EXPECT_TRUE(cooldown->isCooling());
  EXPECT_FALSE(stick->interactable);

  // They fall: within half a second each is down among the characters, where it can hit.
  game.world.Frames(30, 1.0f / 60);
  for (const auto& m : meteors) {
    ASSERT_TRUE(m);
    EXPECT_LT(m->transform().position().y, 1.5f);
  }
}

}  // namespace
