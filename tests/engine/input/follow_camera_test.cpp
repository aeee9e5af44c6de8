// The follow-camera rig: where it settles behind its target, how damping eases it there, and
// that the main camera takes its pose.
#include "engine/platform/follow_camera.h"

#include <gtest/gtest.h>

#include <cmath>

#include "tests/support/test_world.h"

using namespace engine;
using testing_support::TestWorld;

namespace {

// Builds a scene with a target, a main camera and a follow rig, then steps it in whole frames and
// compares poses. The rig aims for the target's position plus an offset of (0, 4, -6), turned by
// the heading. SetUp keeps raw pointers to the scene's objects, which the tests use to change
// settings between frames; the new poses show up once world.Frames has run.
class FollowCameraTest : public ::testing::Test {
 protected:
  void SetUp() override {
    world.Load("Rig", [this](Scene& s) {
      target = &s.CreateObject("PlayerCameraRoot");
      target->transform().SetPosition({2, 1, 3});
      main = &s.CreateObject("Main Camera");
      main->tag = "MainCamera";
      auto& o = s.CreateObject("PlayerFollowCamera");
      o.tag = "PlayerFollowCamera";
      rig = &o.AddComponent<FollowCamera>();
      rig->follow = target;
    });
  }
  TestWorld world;
  Object* target = nullptr;
  Object* main = nullptr;
  FollowCamera* rig = nullptr;
};

void ExpectNear(const Vec3& a, const Vec3& b, float tol) {
  EXPECT_NEAR(a.x, b.x, tol);
  EXPECT_NEAR(a.y, b.y, tol);
  EXPECT_NEAR(a.z, b.z, tol);
}

TEST_F(FollowCameraTest, StartsBehindAndAboveLookingAtTheTarget) {
  // The first frame places the rig at its goal without easing: (2, 1, 3) plus (0, 4, -6) is (2, 5,
  // -3).
  world.Frames(1);
  ExpectNear(rig->transform().position(), {2, 5, -3}, 1e-5f);
  const Vec3 toTarget = glm::normalize(Vec3{0, -4, 6});
  ExpectNear(rig->transform().forward(), toTarget, 1e-5f);
  EXPECT_NEAR(rig->transform().eulerAngles().y, 0, 1e-3f) << "the view's heading";
  ExpectNear(main->transform().position(), rig->transform().position(), 1e-6f);
  ExpectNear(main->transform().forward(), toTarget, 1e-5f);
}

TEST_F(FollowCameraTest, EasesAfterAMoveAndSettles) {
  // Uses up the uneased first placement, so that the move below is eased.
  world.Frames(1);
  target->transform().SetPosition({2, 1, 13});
  world.Frames(1);
  // One 0.02 s frame of a 0.25 s ease covers 1 - e^-0.08 of the 10 units.
  const float z = -3 + 10 * (1 - std::exp(-0.08f));
  EXPECT_NEAR(rig->transform().position().z, z, 1e-4f);
  // 200 frames are 4 s, or 16 ease times, leaving about 10 * e^-16 units of the gap.
  world.Frames(200);
  ExpectNear(rig->transform().position(), {2, 5, 7}, 1e-3f);
}

TEST_F(FollowCameraTest, HeadingTurnsTheViewpoint) {
  rig->heading = 90;  // looking along +x: the rig sits on the -x side
  // With no damping, the second turn below also lands within its single frame.
  rig->damping = 0;
  world.Frames(1);
  ExpectNear(rig->transform().position(), {-4, 5, 3}, 1e-5f);
  EXPECT_NEAR(main->transform().eulerAngles().y, 90, 1e-3f);

  rig->heading = 0;
  // The target's yaw of 180 turns the offset to (0, 4, 6), so z becomes 3 + 6.
  rig->followHeading = true;
  target->transform().SetRotation(Euler(0, 180, 0));
  world.Frames(1);
  ExpectNear(rig->transform().position(), {2, 5, 9}, 1e-4f);
}

TEST_F(FollowCameraTest, LooksAtASeparateTargetWithAnOffset) {
  auto& other = Object::Create("focus");
  other.transform().SetPosition({2, 0, 10});
  rig->lookAt = &other;
  rig->lookAtOffset = {0, 5, 0};
  // The focus point is (2, 5, 10), level with the rig at (2, 5, -3), so the view runs straight
  // along +z.
  world.Frames(1);
  ExpectNear(rig->transform().forward(), {0, 0, 1}, 1e-5f);
  DestroyImmediate(*target);
  const Vec3 still = rig->transform().position();
  world.Frames(3);
  ExpectNear(rig->transform().position(), still, 1e-6f);  // no target: the rig stays put
}

}  // namespace
