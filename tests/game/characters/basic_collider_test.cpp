// BasicCollider: a crate's push from a spell hit, made upward when it points down, moves it while
// strong and dies away.
#include "game/characters/basic_collider.h"

#include "engine/physics/character_controller.h"

#include <gtest/gtest.h>

#include "tests/game/characters/arena_fixture.h"

using engine::Vec3;
using testing_support::Arena;

namespace {

// Checks how a crate turns spell hits into movement: SetUp() places it with a character controller
// and runs one frame, then each test pushes it through RpcAddImpact() and reads _impact or its
// position.
class BasicColliderTest : public ::testing::Test {
 protected:
  void SetUp() override {
    arena.Load([&](engine::Scene& s) {
      auto& o = s.CreateObject("Crate");
      // Above the floor's top at 0, so any gravity would show as a change in y.
      o.transform().SetPosition({0, 1, 0});
      o.AddComponent<engine::CharacterController>(0.4f, 0.8f);
      crate = &o.AddComponent<game::BasicCollider>();
    });
    arena.Frames(1);
  }
  Arena arena;
  game::BasicCollider* crate = nullptr;
};

TEST_F(BasicColliderTest, DownwardPushBecomesUpwardAndScalesByMass) {
  crate->RpcAddImpact({3, -4, 0}, 30);
  // {3, -4, 0} has length 5, so its direction is (0.6, -0.8, 0). The y turns to 0.8, and 30 over a
  // mass of 3 gives 10.
  EXPECT_NEAR(crate->_impact.x, 0.6f * 10, 1e-4);
  EXPECT_NEAR(crate->_impact.y, 0.8f * 10, 1e-4);
  crate->RpcAddImpact({0, 0, 0}, 30);
  EXPECT_NEAR(glm::length(crate->_impact), 10, 1e-4) << "no direction adds nothing";
}

TEST_F(BasicColliderTest, MovesWhileStrongAndDecaysWithoutGravity) {
  crate->RpcAddImpact({0, 0, 1}, 30);
  arena.Run(2.0f);
  const Vec3 p = crate->transform().position();
  EXPECT_NEAR(p.z, 2.0f, 0.1f) << "10 u/s decaying at 5 per second covers about 2 units";
  EXPECT_NEAR(p.y, 1.0f, 1e-4) << "no gravity";
  EXPECT_LT(glm::length(crate->_impact), 0.2f);
  arena.Run(1.0f);
  EXPECT_EQ(crate->transform().position(), p) << "a weak push no longer moves it";
}

}  // namespace
