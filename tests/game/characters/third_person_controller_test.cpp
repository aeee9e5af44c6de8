// The player's controller: camera-relative walking and strafing, jump and landing, knock-back
// with its stagger, and lava ticks.
#include "game/characters/third_person_controller.h"

#include "engine/anim/animator.h"
#include "engine/platform/follow_camera.h"
#include "game/characters/face_camera.h"
#include "game/combat/health.h"
#include "game/level/level_manager.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>

#include "tests/game/characters/player_fixture.h"

using engine::Vec2;
using engine::Vec3;
using player_test::HeadingGap;

namespace {

// Runs the player's controller frame by frame and checks position, heading and state after stick,
// jump and look input, knock-back and lava. Build() makes a fresh scene and points the shared
// player, controller, camera and inputs at it; its callback adds what a test needs before the
// first frames run. Input stays set until it is changed, so a test sets it once and then lets
// Frames() pass. The expected times assume 60 frames a second, which makes the frame counts part
// of the checks.
struct HeadingCase {
  const char* name;
  Vec2 move;
  float cameraHeading;
  float expectedHeading;  // of both the facing and the walk
};

// The expected heading is the stick's plus the camera's, modulo 360: left is 270, and 270 + 45 =
// 315; the diagonal is 45, and 45 + 180 = 225.
const HeadingCase kHeadingCases[] = {
    {"forward", {0, 1}, 0, 0},
    {"right", {1, 0}, 0, 90},
    {"back", {0, -1}, 0, 180},
    {"left_camera_45", {-1, 0}, 45, 315},
    {"forward_camera_90", {0, 1}, 90, 90},
    {"diagonal_camera_180", {0.5f, 0.5f}, 180, 225},
    {"short_push_is_full_speed_direction", {0, 0.3f}, 270, 270},
};

class WalkingHeading : public player_test::PlayerFixture,
                       public ::testing::WithParamInterface<HeadingCase> {};

TEST_P(WalkingHeading, FacesAndWalksAlongTheStickTurnedByTheCamera) {
  const HeadingCase& c = GetParam();
  Build();
  // The camera is pitched as well, and the pitch must not matter: only its heading turns the
  // stick.
  camera->transform().SetRotation(engine::Euler(30, c.cameraHeading, 0));
  inputs->MoveInput(c.move);
  const Vec3 before = player->transform().position();
  Frames(60);
  const Vec3 walked = player->transform().position() - before;
  EXPECT_LT(HeadingGap(Heading(), c.expectedHeading), 0.5f);
  // The path covers the whole second, including the start of the turn, so it is allowed 3 degrees
  // where the final facing is allowed 0.5.
  EXPECT_LT(HeadingGap(engine::HeadingOf(walked), c.expectedHeading), 3.0f);
  // Full speed whatever the deflection: analog movement is off.
  EXPECT_FLOAT_EQ(controller->_speed, controller->MoveSpeed);
}

INSTANTIATE_TEST_SUITE_P(Table, WalkingHeading, ::testing::ValuesIn(kHeadingCases),
                         [](const auto& info) { return std::string(info.param.name); });

using PlayerController = player_test::PlayerFixture;

TEST_F(PlayerController, ReleasedStickGlidesToAStopAlongTheLastHeading) {
  Build();
  inputs->MoveInput({1, 0});
  Frames(60);
  inputs->MoveInput({0, 0});
  const Vec3 before = player->transform().position();
  Frames(60);
  const Vec3 glide = player->transform().position() - before;
  EXPECT_GT(glide.x, 0.05f);
  EXPECT_NEAR(glide.z, 0, 1e-3);
  EXPECT_LT(HeadingGap(Heading(), 90), 0.5f);
  // Compared exactly: the speed has to end at 0 and not merely come close to it.
  EXPECT_EQ(controller->_speed, 0);
}

TEST_F(PlayerController, AimingStrafesRelativeToTheCameraWithoutTurning) {
  Build();
  camera->transform().SetRotation(engine::Euler(0, 90, 0));
  player->transform().SetRotation(engine::Euler(0, 10, 0));
  // A look input beyond 0.1 counts as aiming. The body then keeps its heading of 10 while the
  // stick, turned by the camera, walks it towards 90.
  inputs->LookInput({0.5f, 0});
  inputs->MoveInput({0, 1});
  const Vec3 before = player->transform().position();
  Frames(30);
  const Vec3 walked = player->transform().position() - before;
  EXPECT_LT(HeadingGap(Heading(), 10), 1e-3);
  EXPECT_LT(HeadingGap(engine::HeadingOf(walked), 90), 1.0f);
  // Just inside the square of 0.1 is not aiming: the character turns to walk.
  inputs->LookInput({0.1f, -0.1f});
  Frames(60);
  EXPECT_LT(HeadingGap(Heading(), 90), 0.5f);
}

TEST_F(PlayerController, JumpRisesToItsApexLandsAndWaitsBeforeTheNextJump) {
  Build();
  Frames(30);  // past the jump timeout that starts at creation
  ASSERT_TRUE(controller->Grounded);
  const float ground = player->transform().position().y;
  inputs->JumpInput(true);
  float apex = ground;
  bool left = false;
  int frames = 0;
  // With a height of 1.2 and gravity 15 the rise takes 0.4 s and the fall as long, about 48
  // frames, so 120 is ample. The loop ends at the landing, and the frame count there is the time
  // in the air.
  for (; frames < 120; ++frames) {
    Frames(1);
    apex = std::max(apex, player->transform().position().y);
    // Grounded can still be true just after the press, so a landing counts only once the character
    // has left the ground.
    left = left || !controller->Grounded;
    if (left && controller->Grounded) break;
  }
  ASSERT_TRUE(left);
  EXPECT_TRUE(controller->Grounded);
  EXPECT_NEAR(apex - ground, controller->JumpHeight, 0.15f);
  // About 2 x sqrt(2 h / g) in the air.
  EXPECT_NEAR(frames * player_test::kFrame, 2 * std::sqrt(2 * 1.2f / 15), 0.1f);
  // Being airborne cleared the held jump, so landing does not bounce.
  EXPECT_FALSE(inputs->jump);
  EXPECT_LE(controller->_verticalVelocity, 0);

  // A new press right after landing waits out the jump timeout.
  inputs->JumpInput(true);
  // Five frames are too few for the timeout, yet the held press is not lost. A jump lasts about 48
  // frames, so one that starts within the next 40 is still in the air at the check.
  Frames(5);
  EXPECT_TRUE(controller->Grounded);
  Frames(40);
  EXPECT_FALSE(controller->Grounded);
}

TEST_F(PlayerController, KnockBackAddsTwiceTheForceUpwardAndDecays) {
  struct Case {
    const char* name;
    Vec3 dir;
    Vec3 impact;
  };
  // A force of 60 gives a velocity of length 40 whatever the length of the direction. {0, -3, 4}
  // becomes {0, -0.6, 0.8}; the downward part is turned up, which gives 0.6 x 40 = 24 and 0.8 x 40
  // = 32.
  const Case cases[] = {
      {"sideways", {1, 0, 0}, {40, 0, 0}},
      {"downward part turned up", {0, -3, 4}, {0, 24, 32}},
      {"straight down pushes straight up", {0, -1, 0}, {0, 40, 0}},
  };
  for (const Case& c : cases) {
    // A new scene for each case, so that the impacts don't add up.
    Build();
    controller->AddImpact(c.dir, 60);
    EXPECT_NEAR(controller->_fire_impact.x, c.impact.x, 1e-4) << c.name;
    EXPECT_NEAR(controller->_fire_impact.y, c.impact.y, 1e-4) << c.name;
    EXPECT_NEAR(controller->_fire_impact.z, c.impact.z, 1e-4) << c.name;
    EXPECT_TRUE(controller->isStaggerAnimInProgress) << c.name;
  }

  // Sideways: the push moves the character until the decaying velocity falls to 0.2.
  Build();
  const Vec3 before = player->transform().position();
  controller->AddImpact({1, 0, 0}, 60);
  Frames(120);
  const float pushed = player->transform().position().x - before.x;
  EXPECT_GT(pushed, 5.0f);
  EXPECT_LE(glm::length(controller->_fire_impact), 0.2f);
  // What is left of the impact may be above zero but no longer moves the character: the position
  // stays exactly where it was.
  Frames(30);
  EXPECT_FLOAT_EQ(player->transform().position().x - before.x, pushed);
}

// A character with an animator whose stagger clip lasts 0.5 s.
void AddStaggerAnimator(engine::Object& o, bool endEvent) {
  auto c = std::make_shared<engine::AnimatorController>();
  c->parameters = {{"Speed"},
                   {"MotionSpeed"},
                   {"Angle"},
                   {"Angle1"},
                   {"Angle2"},
                   {"Grounded", engine::AnimatorParameterType::Bool},
                   {"Jump", engine::AnimatorParameterType::Bool},
                   {"FreeFall", engine::AnimatorParameterType::Bool},
                   {"targetting", engine::AnimatorParameterType::Bool},
                   {"stagger", engine::AnimatorParameterType::Trigger}};
  engine::AnimationClip stagger{"Stagger", 0.5f, false, {}};
  // The event lies at 0.5 s, the very end of the clip.
  if (endEvent) stagger.events.push_back({0.5f, "StaggerFinished"});
  c->clips = {{"Idle", 1, true, {}}, stagger};
  c->states = {{"Idle", "Idle"}, {"Stagger", "Stagger"}};
  // The trigger leads into Stagger; the way back to Idle lists no condition, so it needs nothing
  // from the controller.
  c->transitions = {{"", "Stagger", {{engine::AnimatorConditionMode::If, "stagger"}}},
                    {"Stagger", "Idle", {}, true, 1}};
  auto& a = o.AddComponent<engine::Animator>(c);
  // The handler is bound to the controller, so that component must be on the object before this
  // function is called.
  if (endEvent) {
    a.AddEventHandler("StaggerFinished", *o.GetComponent<game::ThirdPersonController>(),
                      &game::ThirdPersonController::StaggerFinished);
  }
}

TEST_F(PlayerController, StaggerStopsWalkingUntilItsClipEnds) {
  // With the event, StaggerFinished() is called when the clip ends. Without it nobody calls that
  // method, and the controller has to notice the end by itself or the character would never walk
  // again.
  for (bool endEvent : {true, false}) {
    SCOPED_TRACE(endEvent ? "with the end event" : "end event never arrives");
    Build([&](engine::Scene&) { AddStaggerAnimator(*player, endEvent); });
    controller->RpcAddFireImpact({0, 1, 0}, 0.3f);  // a stagger that hardly pushes
    inputs->MoveInput({0, 1});
    const float z = player->transform().position().z;
    Frames(20);  // a third of a second: still staggered
    EXPECT_TRUE(controller->isStaggerAnimInProgress);
    EXPECT_NEAR(player->transform().position().z, z, 1e-3);
    // Now 50 frames, about 0.83 s, have passed since the hit, beyond the 0.5 s of the clip. The
    // stick was held all along, so walking resumes without new input.
    Frames(30);
    EXPECT_FALSE(controller->isStaggerAnimInProgress);
    Frames(30);
    EXPECT_GT(player->transform().position().z, z + 0.3f);
  }
}

}  // namespace

namespace {

TEST_F(PlayerController, TutorialTargetCompletesTheMovePhaseOnceAndOtherTriggersDoNothing) {
  // The tag lets the test count how often the phase was completed: each completion would create
  // one more bot.
  const engine::Template dummy{"Dummy", [](engine::Object& o) { o.tag = "Bot"; }};
  Build([&](engine::Scene& s) {
    auto& level = inputs->object().AddComponent<game::LevelManager>();
    level.tutorialEnabled = true;
    level.botTemplate = &dummy;
    // The two targets differ only in name and place, so it must be the name that decides. Both are
    // triggers and let the player walk through.
    for (auto [name, x] : {std::pair{"Other", 2.0f}, std::pair{"LowPolySphere", 4.0f}}) {
      engine::Object& target = s.CreateObject(name);
      target.transform().SetPosition({x, 1, 0});
      target.AddComponent<engine::SphereCollider>(0.5f).isTrigger = true;
    }
  });
  inputs->MoveInput({1, 0});
  Frames(40);  // through "Other"
  EXPECT_TRUE(engine::Object::FindGameObjectsWithTag("Bot").empty());
  EXPECT_NE(engine::Object::Find("Other"), nullptr);
  Frames(100);  // into the target
  EXPECT_EQ(engine::Object::FindGameObjectsWithTag("Bot").size(), 1u);
  EXPECT_EQ(engine::Object::Find("LowPolySphere"), nullptr);
  // The player goes on walking after the target is gone, and the count must stay at one.
  Frames(30);
  EXPECT_EQ(engine::Object::FindGameObjectsWithTag("Bot").size(), 1u);
}

}  // namespace

namespace {

// Lava under the player: a tile tagged "Lava" on the ground.
class OnLava : public player_test::PlayerFixture {
 protected:
  void BuildOnLava() {
    // Health is added inside the callback, before Build() runs its frames, because the first of
    // them already deals lava damage.
    Build([this](engine::Scene& s) {
      engine::Object& lava = s.CreateObject("LavaTile");
      lava.tag = "Lava";
      lava.transform().SetPosition({0, 0.0f, 0});  // its top just above the ground
      lava.AddComponent<engine::BoxCollider>(Vec3{4, 0.1f, 4});
      health = &player->AddComponent<game::Health>();
    });
  }
  bool Burning() { return controller->BurningEffect()->activeSelf(); }
  game::Health* health = nullptr;
};

TEST_F(OnLava, TicksFiveDamageARecordAndTheBurningEffect) {
  RecordTelemetry();
  BuildOnLava();
  // Build ran two frames on lava: the first ticked at once.
  EXPECT_EQ(health->currentHealth, health->maxHealth - 5);
  EXPECT_TRUE(Burning());
  Frames(58);  // under 1.0 s on lava since that tick
  EXPECT_EQ(health->currentHealth, health->maxHealth - 5);
  // These three frames carry the time since the first tick past 1.0 s, which is room for one more
  // tick and no second.
  Frames(3);
  EXPECT_EQ(health->currentHealth, health->maxHealth - 10);
  // Off the lava the burning stops 0.8 s after the last tick and the count waits.
  player->transform().SetPosition({10, 0, 0});
  // 47 frames are about 0.78 s and 49 about 0.82 s, so the two checks lie on either side of the
  // 0.8 s.
  Frames(47);
  EXPECT_TRUE(Burning());
  Frames(2);
  EXPECT_FALSE(Burning());
  EXPECT_EQ(health->currentHealth, health->maxHealth - 10);
  const auto sent = Telemetry();
  EXPECT_EQ(std::count(sent.begin(), sent.end(), "Player On Lava"), 2);
}

TEST_F(OnLava, ADeadPlayerNeitherWalksNorCasts) {
  BuildOnLava();
  // Off the tile, so that lava plays no part in what follows.
  player->transform().SetPosition({10, 0, 0});
  int fired = 0;
  game::EventManager::StartListening(
      game::Events::SPELL_FIRED,
      game::Listener::Custom(this, 2, [&](game::ParamDict*) { ++fired; }));
  // The lava tick during Build() has already taken some health, so a hit of the full maximum is
  // sure to kill.
  health->DealDamage(health->maxHealth, nullptr);
  ASSERT_TRUE(health->isDead);
  inputs->MoveInput({0, 1});
  const Vec3 before = player->transform().position();
  Frames(30);
  EXPECT_NEAR(glm::length(player->transform().position() - before), 0, 1e-3);
  // Sent while the player is dead. The listener counts SPELL_FIRED, so a cast that got through
  // would show up as 1.
  inputs->FireInput({0, -1}, nullptr);
  EXPECT_EQ(fired, 0);
}

}  // namespace

namespace {

TEST_F(PlayerController, CreationFixesTheFrameRateAndAimsTheFollowCamera) {
  engine::FollowCamera* rig = nullptr;
  // The rig is made without a target and before the first frames, so whatever it follows
  // afterwards was set by the player's start-up.
  Build([&](engine::Scene& s) {
    engine::Object& o = s.CreateObject("Rig");
    o.tag = "PlayerFollowCamera";
    rig = &o.AddComponent<engine::FollowCamera>();
  });
  const engine::Time& time = game->engine().time();
  EXPECT_EQ(time.targetFrameRate, 60);
  EXPECT_EQ(time.vSyncCount, 0);
  // Stops here on a missing target, since the next line reads its name. The same transform serves
  // to follow and to look at.
  ASSERT_NE(rig->follow.get(), nullptr);
  EXPECT_EQ(rig->follow->name(), "PlayerCameraRoot");
  EXPECT_EQ(rig->lookAt.get(), rig->follow.get());
}

}  // namespace

namespace {

TEST_F(PlayerController, LabelsStayParallelToTheScreenWhateverTheCharacterFaces) {
  game::FaceCamera* label = nullptr;
  Build([&](engine::Scene& s) {
    // The label is a child of the player, so each turn of the character would turn it too if it
    // were not realigned.
    label = &s.CreateObject("Label", &player->transform()).AddComponent<game::FaceCamera>();
  });
  camera->transform().SetRotation(engine::Euler(35, 20, 0));
  for (float facing : {0.0f, 90.0f, 200.0f}) {
    player->transform().SetRotation(engine::Euler(0, facing, 0));
    Frames(1);
    const engine::Transform& t = label->transform();
    // Forward alone would leave the roll open; together with up it fixes the whole orientation.
    EXPECT_LT(glm::length(t.forward() - camera->transform().forward()), 1e-4) << facing;
    EXPECT_LT(glm::length(t.up() - camera->transform().up()), 1e-4) << facing;
  }
}

}  // namespace
