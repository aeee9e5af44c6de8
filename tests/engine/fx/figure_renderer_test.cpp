// FigureRenderer: the animator's state and time pose the joints (walk, cast wind-up and release,
// blast, stagger, death, getting up), and the feedback it carries (flash, numbers, shake) fades
// on the engine's clock.
#include "engine/fx/figure_renderer.h"

#include "engine/anim/animator.h"
#include "engine/core/object.h"
#include "engine/core/scene.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "tests/support/test_world.h"

using namespace engine;
using testing_support::TestWorld;

namespace {

// No transitions are set up, so the state changes only when a test calls Play. Every clip but
// "walk" has its third field false, which leaves room for poses to be checked at normalized time
// 1, the clip's end.
std::shared_ptr<AnimatorController> Controller() {
  auto c = std::make_shared<AnimatorController>();
  c->name = "Figure";
  c->parameters = {{"Speed", AnimatorParameterType::Float}};
  c->clips = {{"walk", 1, true, {}},
              {"cast", 0.6f, false, {}},
              {"blast", 0.8f, false, {}},
              {"stagger", 0.6f, false, {}},
              {"die", 1.2f, false, {}}};
  c->states = {{"Locomotion", "walk"},
               {"Attack", "cast"},
               {"Blast", "blast"},
               {"Stagger", "stagger"},
               {"Die", "die"}};
  return c;
}

// The 1 in the fourth component makes the joint matrix apply its translation as well as its
// rotation. With 0 there, every point would come out relative to the world origin instead of the
// body.
Vec3 At(const FigureJoints& j, FigureJoint joint, Vec3 local) {
  return Vec3(j[joint] * Vec4(local, 1));
}
// Limbs hang along the joint's own -y, so the hand is 0.45 below the arm's pivot and follows
// whatever rotation the pose gives that joint.
Vec3 Hand(const FigureJoints& j, FigureJoint arm) { return At(j, arm, {0, -0.45f, 0}); }
Vec3 Foot(const FigureJoints& j, FigureJoint leg) { return At(j, leg, {0, -0.8f, 0}); }
Vec3 HeadTop(const FigureJoints& j) { return At(j, FigureJoint::Head, {0, 0.3f, 0}); }
Vec3 Shoulder(const FigureJoints& j) { return At(j, FigureJoint::RightArm, {0, 0, 0}); }

// The check is a plain function pointer, so the lambdas in the table must capture nothing. That
// keeps the table constant and lets each case state its own condition on the joints.
struct PoseCase {
  const char* name;
  const char* state;
  float normalizedTime;
  float speed;
  bool (*holds)(const FigureJoints&);
};

// Figures face +z.
const PoseCase kPoses[] = {
    {"IdleStandsWithHandsDown", "Idle", 0, 0,
     [](const FigureJoints& j) {
       // The ground is at y = 0: the foot must be within 0.1 of it while the head top is above
       // 1.7, which rules out a figure that is sunk, floating or scaled.
       return HeadTop(j).y > 1.7f && Hand(j, FigureJoint::RightArm).y < Shoulder(j).y - 0.3f &&
              std::abs(Foot(j, FigureJoint::LeftLeg).y) < 0.1f;
     }},
    {"WalkStandingStillIsIdle", "Locomotion", 0.25f, 0,
     [](const FigureJoints& j) {
       return std::abs(Foot(j, FigureJoint::LeftLeg).z - Foot(j, FigureJoint::RightLeg).z) < 0.05f;
     }},
    {"WalkSwingsTheLegsApart", "Locomotion", 0.25f, 2.5f,
     [](const FigureJoints& j) {
       // A quarter of the way through the cycle the left leg leads and the right one trails. The
       // case at 0.75 expects the signs reversed, so a walk that ignores time cannot pass both.
       return Foot(j, FigureJoint::LeftLeg).z > 0.2f && Foot(j, FigureJoint::RightLeg).z < -0.2f &&
              Hand(j, FigureJoint::RightArm).z > 0.1f;  // arms swing against the legs
     }},
    {"WalkHalfACycleLaterSwapsThem", "Locomotion", 0.75f, 2.5f,
     [](const FigureJoints& j) {
       return Foot(j, FigureJoint::LeftLeg).z < -0.2f && Foot(j, FigureJoint::RightLeg).z > 0.2f;
     }},
    {"CastWindUpRaisesTheHandBehind", "Attack", 0.45f, 0,
     [](const FigureJoints& j) {
       // The wind-up is sampled at 0.45 and the release at 0.55, so the arm must come from behind
       // the shoulder to at least 0.35 in front of it within a tenth of the clip.
       const Vec3 h = Hand(j, FigureJoint::RightArm);
       return h.y > Shoulder(j).y + 0.2f && h.z < Shoulder(j).z;
     }},
    {"CastReleaseThrowsItForward", "Attack", 0.55f, 0,
     [](const FigureJoints& j) {
       return Hand(j, FigureJoint::RightArm).z > Shoulder(j).z + 0.35f;
     }},
    {"BlastRaisesBothHandsOverTheHead", "Blast", 0.5f, 0,
     [](const FigureJoints& j) {
       return Hand(j, FigureJoint::LeftArm).y > HeadTop(j).y - 0.1f &&
              Hand(j, FigureJoint::RightArm).y > HeadTop(j).y - 0.1f;
     }},
    {"StaggerLeansBack", "Stagger", 0.05f, 0,
     [](const FigureJoints& j) { return HeadTop(j).z < -0.3f; }},
    {"StaggerEndsUpright", "Stagger", 1, 0,
     [](const FigureJoints& j) { return std::abs(HeadTop(j).z) < 0.15f; }},
    {"DeathLiesOnTheBack", "Die", 1, 0,
     [](const FigureJoints& j) { return HeadTop(j).y < 0.5f && HeadTop(j).z < -1.2f; }},
};

// Inside the tests this fixture's name hides the engine enumeration of the same name, which is why
// the pose values below are written with engine:: in front.
class FigurePose : public ::testing::TestWithParam<PoseCase> {};

TEST_P(FigurePose, JointsFollowTheAnimatorState) {
  const PoseCase& c = GetParam();
  TestWorld w;
  w.Load("Figure");
  Object& o = w.engine.scenes().GetActiveScene()->CreateObject("Figure");
  auto& animator = o.AddComponent<Animator>(Controller());
  auto& figure = o.AddComponent<FigureRenderer>();
  // States reach their poses by name through this list; the renderer is not told about clips. The
  // names must match those in Controller().
  figure.statePoses = {{"Locomotion", engine::FigurePose::Walk},
                       {"Attack", engine::FigurePose::Cast},
                       {"Blast", engine::FigurePose::Blast},
                       {"Stagger", engine::FigurePose::Stagger},
                       {"Die", engine::FigurePose::Death}};
  animator.SetFloat("Speed", c.speed);
  // "Idle" is not a state of the controller. It marks the case in which Evaluate gets a null
  // animator and must still return a standing figure.
  const bool idle = std::string(c.state) == "Idle";
  if (!idle) animator.Play(c.state, c.normalizedTime);
  // The figure is new for each case, so no earlier death can blend into the pose, and the clock
  // value 0 has no influence on what is checked.
  const FigureJoints j = figure.Evaluate(idle ? nullptr : &animator, 0);
  EXPECT_TRUE(c.holds(j)) << c.name << ": head top " << HeadTop(j).x << ", " << HeadTop(j).y << ", "
                          << HeadTop(j).z << "; right hand " << Hand(j, FigureJoint::RightArm).y
                          << ", " << Hand(j, FigureJoint::RightArm).z;
}

// The case name becomes part of the test name, so it must be unique and hold only letters, digits
// and underscores.
INSTANTIATE_TEST_SUITE_P(States, FigurePose, ::testing::ValuesIn(kPoses),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(FigureRevive, GetsUpOverTheReviveTimeInsteadOfSnappingUpright) {
  TestWorld w;
  w.Load("Figure");
  Object& o = w.engine.scenes().GetActiveScene()->CreateObject("Figure");
  auto& animator = o.AddComponent<Animator>(Controller());
  auto& figure = o.AddComponent<FigureRenderer>();
  // Only "Die" has a pose. "Locomotion" is left out on purpose of the list, and the figure must
  // still end up standing in it.
  figure.statePoses = {{"Die", engine::FigurePose::Death}};
  animator.Play("Die", 1);
  // This is the only evaluation made while "Die" plays, so it is the renderer's one chance to see
  // the figure lying down at time 10. Without it there would be no death to get up from.
  figure.Evaluate(&animator, 10);
  animator.Play("Locomotion", 0);
  // At 0.05 s into the revival the head must still be below 0.8, and after the full revive time
  // above 1.7.
  EXPECT_LT(HeadTop(figure.Evaluate(&animator, 10.05)).y, 0.8f) << "snapped upright";
  EXPECT_GT(HeadTop(figure.Evaluate(&animator, 10 + FigureRenderer::kReviveSeconds)).y, 1.7f);
}

TEST(FigureFeedback, FlashNumbersAndShakeFadeOnTheClock) {
  // Feedback needs neither a scene object nor an animator: each call is given its time, so the
  // test moves the clock by passing numbers.
  FigureRenderer figure;
  figure.Flash(1);
  EXPECT_FLOAT_EQ(figure.FlashAmount(1), 1);
  EXPECT_EQ(figure.FlashAmount(1 + FigureRenderer::kFlashSeconds), 0);

  figure.AddNumber(12, 1, Color::White());
  // This number still has 0.49 s to run when the third one is added, so it must survive and move
  // to the front.
  figure.AddNumber(30, 1.5, Color::White());
  // A number added after the first one's time is up takes its place.
  figure.AddNumber(7, 1 + FigureRenderer::kNumberSeconds + 0.01, Color::White());
  ASSERT_EQ(figure.numbers.size(), 2u);
  EXPECT_EQ(figure.numbers[0].amount, 30);
  EXPECT_EQ(figure.numbers[1].amount, 7);

  // The shake fades linearly: 0.2 over 0.5 s leaves 0.1 after 0.25 s and exactly 0 at 2.5.
  figure.Shake(2, 0.2f, 0.5);
  EXPECT_FLOAT_EQ(figure.ShakeAmount(2), 0.2f);
  EXPECT_FLOAT_EQ(figure.ShakeAmount(2.25), 0.1f);
  // The new 0.05 is compared with the 0.1 left at this moment. It must not replace the running
  // shake or lengthen it, hence the zero at 2.5 below.
  figure.Shake(2.25, 0.05f);  // weaker than what still runs: ignored
  EXPECT_FLOAT_EQ(figure.ShakeAmount(2.25), 0.1f);
  EXPECT_EQ(figure.ShakeAmount(2.5), 0);
}

}  // namespace
