// The area-spell reticle: placement while dragging, the three falling copies on release, the
// cooldown, and what it does without a drag or without a player.
#include "engine/core/mesh_renderer.h"
#include "engine/core/template.h"
#include "game/characters/spell_target_manager.h"
#include "game/combat/cooldown_handler.h"
#include "game/combat/projectile.h"
#include "game/core/spell.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "tests/game/characters/player_fixture.h"

using engine::Vec2;
using engine::Vec3;

namespace {

// Drives the area-spell reticle through the player's inputs and reads back where it stands,
// whether it shows and which projectiles it dropped. A test calls BuildReticle() first, then feeds
// a drag with SpellTargetInput() or a release with Release(), and runs a frame, since the reticle
// acts on its inputs only when a frame runs. The spell, its button and the cooldown handler on
// that button are linked while the scene is built, so one release can be followed through to the
// cooldown.
class Reticle : public player_test::PlayerFixture {
 protected:
  void SetUp() override {
    meteor->spellType = game::SpellType::METEOR;
    meteor->cooldown = 4;
    meteor->spellProjectile = "Test/Meteor";
  }
  // The template is registered under the path that SetUp() gave the spell. It holds a Projectile
  // because Meteors() finds the copies by that component.
  void BuildReticle() {
    game->engine().resources().AddTemplate(
        "Test/Meteor", {"Meteor", [](engine::Object& o) { o.AddComponent<game::Projectile>(); }});
    Build([this](engine::Scene& s) {
      engine::Object& r =
          engine::Instantiate(*game->engine().resources().LoadTemplate("UI/SpellTarget"),
                              Vec3{0, 0.05f, 0}, engine::kIdentity);
      reticle = r.GetComponent<game::SpellTargetManager>();
      reticle->thirdPersonController = controller;
      engine::Object& button = s.CreateObject("MeteorButton");
      button.AddComponent<engine::Joystick>();
      cooldown = &button.AddComponent<game::CooldownHandler>();
      // The spell reaches its cooldown through this button, which is why the handler sits on the
      // same object.
      meteor->spellButtonInstance = &button;
    });
  }
  Vec3 At() const { return reticle->transform().position(); }
  bool Shown() const { return reticle->GetComponent<engine::MeshRenderer>()->visible; }
  // The pointers are good only while the objects live, so the list is fetched anew after frames
  // that may add or remove copies.
  std::vector<engine::Object*> Meteors() {
    std::vector<engine::Object*> out;
    for (auto* p : game->engine().FindObjectsOfType<game::Projectile>())
      out.push_back(&p->object());
    return out;
  }
  void Release() { inputs->SpellTargetRelease(true, meteor.get()); }

  std::shared_ptr<game::Spell> meteor = std::make_shared<game::Spell>();
  game::SpellTargetManager* reticle = nullptr;
  game::CooldownHandler* cooldown = nullptr;
};

TEST_F(Reticle, FollowsTheHandleTurnedByTheCamera) {
  struct Case {
    const char* name;
    Vec2 handle;
    float cameraHeading;
    Vec3 offset;
  };
  // Twelve units of handle travel make one unit on the ground: 48 / 12 = 4. With the camera turned
  // by 90 degrees, 24 to the right is 2 units towards -z. The handle {30, 40} has length 50 and
  // gives 2.5 and 10/3.
  const Case cases[] = {
      {"48 units up is 4 ahead", {0, 48}, 0, {0, 0, 4}},
      {"right, camera turned 90", {24, 0}, 90, {0, 0, -2}},
      {"full range stays within 50/12", {30, 40}, 0, {2.5f, 0, 10.0f / 3}},
  };
  BuildReticle();
  // Away from the origin, so that an offset taken from the world's origin instead of the player
  // would fail.
  player->transform().SetPosition({3, 0, -2});
  for (const Case& c : cases) {
    camera->transform().SetRotation(engine::Euler(0, c.cameraHeading, 0));
    inputs->SpellTargetInput(c.handle);
    Frames(1);
    EXPECT_TRUE(reticle->isTargetting) << c.name;
    EXPECT_TRUE(Shown()) << c.name;
    const Vec3 p = player->transform().position();
    EXPECT_NEAR(At().x, p.x + c.offset.x, 1e-4) << c.name;
    EXPECT_NEAR(At().z, p.z + c.offset.z, 1e-4) << c.name;
    EXPECT_NEAR(reticle->spellRangeIns->transform().position().x, p.x, 1e-4) << c.name;
  }
  // A centred handle ends the drag. The reticle is hidden through its renderer, the range marker
  // by deactivating its object.
  inputs->SpellTargetInput({0, 0});
  Frames(1);
  EXPECT_FALSE(reticle->isTargetting);
  EXPECT_FALSE(Shown());
  EXPECT_FALSE(reticle->spellRangeIns->activeSelf());
}

TEST_F(Reticle, ReleaseDropsThreeCopiesOnceRecordsAndStartsTheCooldown) {
  RecordTelemetry();
  BuildReticle();
  inputs->SpellTargetInput({0, 48});
  Frames(1);
  Release();
  Frames(1);
  const auto meteors = Meteors();
  ASSERT_EQ(meteors.size(), 3u);
  // The reticle is 4 ahead of the player. The copies start 6, 6.5 and 7 above the ground, the
  // second shifted by 2.5 in x and the third by 2.5 in z, and all point straight down.
  const Vec3 expected[] = {{0, 6, 4}, {2.5f, 6.5f, 4}, {0, 7, 6.5f}};
  for (int i = 0; i < 3; ++i) {
    const Vec3 at = meteors[static_cast<std::size_t>(i)]->transform().position();
    EXPECT_NEAR(glm::length(at - expected[i]), 0, 1e-3) << i;
    EXPECT_NEAR(
        glm::length(meteors[static_cast<std::size_t>(i)]->transform().forward() - Vec3{0, -1, 0}),
        0, 1e-4);
    EXPECT_EQ(meteors[static_cast<std::size_t>(i)]->GetComponent<game::Projectile>()->owner.get(),
              player);
  }
  // The release also resets the aim: the flag and the handle are cleared and the reticle returns
  // to the player. Without that the next frame would cast again.
  EXPECT_FALSE(inputs->spellTargetReleased);
  EXPECT_EQ(inputs->spellTarget, Vec2(0, 0));
  EXPECT_FLOAT_EQ(cooldown->cooldown, 4);
  EXPECT_FALSE(Shown());
  EXPECT_NEAR(At().x, 0, 1e-4);
  EXPECT_NEAR(At().z, 0, 1e-4);
  Frames(1);
  EXPECT_EQ(Meteors().size(), 3u);  // the release is consumed once
  const auto sent = Telemetry();
  EXPECT_EQ(std::count(sent.begin(), sent.end(), "Player Fired Spell/METEOR"), 1);
}

TEST_F(Reticle, TapAimsAtThePlayerWhereItStandsNow) {
  BuildReticle();
  inputs->SpellTargetInput({0, 48});
  Frames(1);
  Release();
  Frames(1);
  // Removes the first cast, so that the later count of three belongs to the tap alone.
  for (auto* m : Meteors()) engine::DestroyImmediate(*m);
  inputs->MoveInput({1, 0});
  Frames(60);
  inputs->MoveInput({0, 0});
  Release();  // no drag before it
  Frames(1);
  const Vec3 p = player->transform().position();
  // The player must have left x = 0, where the first cast was centred; otherwise an old position
  // could pass for the present one.
  ASSERT_GT(p.x, 1.0f);
  ASSERT_EQ(Meteors().size(), 3u);
  EXPECT_NEAR(Meteors()[0]->transform().position().x, p.x, 1e-3);
  EXPECT_NEAR(Meteors()[0]->transform().position().z, p.z, 1e-3);
}

TEST_F(Reticle, DoesNothingOnceThePlayerIsGone) {
  BuildReticle();
  inputs->SpellTargetInput({0, 48});
  Frames(1);
  // The inputs and the reticle outlive the player, so the release still arrives and must find
  // nobody to cast for.
  engine::DestroyImmediate(*player);
  Release();
  Frames(2);
  EXPECT_TRUE(Meteors().empty());
  EXPECT_FALSE(Shown());
}

}  // namespace
