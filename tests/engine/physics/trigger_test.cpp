// Trigger enter/stay/exit sequences over fixed steps: a recorder on each object lists what it was
// told, so the order within a step and across steps is visible.
#include "engine/physics/physics_world.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support/test_world.h"

using namespace engine;
using testing_support::TestWorld;

namespace {

// Recorders write through this pointer without checking it, so callbacks may run only between
// SetUp, which aims it at the fixture's log, and TearDown, which clears it.
std::vector<std::string>* gLog = nullptr;

class Recorder : public Component {
 public:
  void OnTriggerEnter(Collider& other) override { Note("Enter", other); }
  void OnTriggerStay(Collider& other) override { Note("Stay", other); }
  void OnTriggerExit(Collider& other) override { Note("Exit", other); }

 private:
  void Note(const char* what, Collider& other) {
    // The listener comes first and the collider it was told about stands in brackets: the zone's
    // recorder hearing of the ball writes "zone.Enter(ball)".
    gLog->push_back(object().name() + "." + what + "(" + other.object().name() + ")");
  }
};

using Log = std::vector<std::string>;

class TriggerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    gLog = &log;
    world.Load("Triggers", [this](Scene& s) {
      zone = &s.CreateObject("zone");
      // The box reaches from -1 to 1 on each axis around the zone, which stays at its initial
      // position. The distances in the tests below rest on that.
      zone->AddComponent<BoxCollider>(Vec3{2, 2, 2}).isTrigger = true;
      zone->AddComponent<Recorder>();
      ball = &s.CreateObject("ball");
      ball->transform().SetPosition(kFar);
      ballCollider = &ball->AddComponent<SphereCollider>(0.5f);
      ball->AddComponent<Recorder>();
    });
  }
  void TearDown() override { gLog = nullptr; }

  /// One frame of one fixed step with the ball at `at`; returns what was said.
  Log StepAt(const Vec3& at) {
    ball->transform().SetPosition(at);
    // Cleared after the move and before the frame, so the returned copy holds this step's calls
    // and nothing earlier.
    log.clear();
    world.Frames(1);
    return log;
  }

  static constexpr Vec3 kFar{10, 0, 0};
  // With radius 0.5 the ball spans x from 0 to 1 here, well within the box.
  static constexpr Vec3 kInside{0.5f, 0, 0};
  // Declared before the world so that it outlives it: members are destroyed in reverse order.
  Log log;
  TestWorld world;
  Object* zone = nullptr;
  Object* ball = nullptr;
  SphereCollider* ballCollider = nullptr;
};

TEST_F(TriggerTest, EnterStayExitOncePerFixedStep) {
  struct Step {
    Vec3 at;
    Log expected;
  };
  // The steps share one world, so each expectation depends on the step before it. At x = 1.5 the
  // ball's near side is at 1.5 - 0.5 = 1.0, exactly on the face, and at 1.6 a gap of 0.1 ends the
  // contact. At y = 1.2 its underside is at 0.7, inside again, which must give a new enter rather
  // than a stay.
  const Step steps[] = {
      {kFar, {}},
      {kInside, {"zone.Enter(ball)", "ball.Enter(zone)"}},
      {kInside, {"zone.Stay(ball)", "ball.Stay(zone)"}},
      {{1.5f, 0, 0}, {"zone.Stay(ball)", "ball.Stay(zone)"}},  // touching the face counts
      {{1.6f, 0, 0}, {"zone.Exit(ball)", "ball.Exit(zone)"}},
      {kFar, {}},
      {{0, 1.2f, 0}, {"zone.Enter(ball)", "ball.Enter(zone)"}},
  };
  int i = 0;
  for (const auto& s : steps) {
    SCOPED_TRACE("step " + std::to_string(i++));
    EXPECT_EQ(StepAt(s.at), s.expected);
  }
}

// Within one step: what left is told before what arrived, and stays come after both.
TEST_F(TriggerTest, ExitsComeBeforeEntersAndStaysInOneStep) {
  auto body = [&](const char* name, Vec3 at) {
    Object& o = Object::Create(name);
    o.transform().SetPosition(at);
    o.AddComponent<SphereCollider>(0.5f);
    o.AddComponent<Recorder>();
    return &o;
  };
  body("stayer", kInside);
  Object* arriving = body("arriving", kFar);
  // Puts the ball and the stayer inside together, so that the next step has exactly one leaver,
  // one arrival and one that stays.
  StepAt(kInside);
  ball->transform().SetPosition(kFar);
  arriving->transform().SetPosition({-0.5f, 0, 0});
  log.clear();
  world.Frames(1);
  EXPECT_EQ(log, (Log{"zone.Exit(ball)", "ball.Exit(zone)", "zone.Enter(arriving)",
                      "arriving.Enter(zone)", "zone.Stay(stayer)", "stayer.Stay(zone)"}));
}

TEST_F(TriggerTest, AFrameWithTwoFixedStepsStaysTwice) {
  StepAt(kInside);
  log.clear();
  // A frame of 0.04 holds two fixed steps, and each of them reports its own round of stays.
  world.Frames(1, 0.04f);
  EXPECT_EQ(log, (Log{"zone.Stay(ball)", "ball.Stay(zone)", "zone.Stay(ball)", "ball.Stay(zone)"}));
}

struct SilentCase {
  const char* name;
  // A plain function pointer is enough because the setups below capture nothing; they get both
  // objects as arguments.
  void (*setup)(Object& zone, Object& ball);
};

class SilentPairTest : public TriggerTest, public ::testing::WithParamInterface<SilentCase> {};

TEST_P(SilentPairTest, NeverReports) {
  GetParam().setup(*zone, *ball);
  // The ball is put inside twice so that a report that came one step late would be caught too.
  EXPECT_EQ(StepAt(kInside), Log{});
  EXPECT_EQ(StepAt(kInside), Log{});
}

// Each row breaks one condition for a report while the ball still lies inside the box. Parenting
// does not shift the ball, because the zone sits at the origin.
const SilentCase kSilentCases[] = {
    {"LayersSetNotToCollide",
     [](Object&, Object& ball) {
       ball.layer = 9;
       ball.engine().System<PhysicsWorld>().IgnoreLayerCollision(0, 9);
     }},
    {"ChildOfTheTriggersObject",
     [](Object& zone, Object& ball) { ball.transform().SetParent(&zone.transform()); }},
    {"NeitherIsATrigger",
     [](Object& zone, Object&) { zone.GetComponent<BoxCollider>()->isTrigger = false; }},
    {"ColliderDisabled",
     [](Object&, Object& ball) { ball.GetComponent<SphereCollider>()->SetEnabled(false); }},
    {"ObjectInactive", [](Object&, Object& ball) { ball.SetActive(false); }},
};
INSTANTIATE_TEST_SUITE_P(Triggers, SilentPairTest, ::testing::ValuesIn(kSilentCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(TriggerTest, TwoTriggersReportEachOther) {
  // Even with both sides being triggers the pair is reported once to each object, not once for
  // each trigger.
  ballCollider->isTrigger = true;
  EXPECT_EQ(StepAt(kInside), (Log{"zone.Enter(ball)", "ball.Enter(zone)"}));
}

TEST_F(TriggerTest, DisablingInsideSaysExitNextStep) {
  StepAt(kInside);
  ballCollider->SetEnabled(false);
  // Clearing after the disabling shows that the exit comes from the next step and not from the
  // SetEnabled call itself.
  log.clear();
  world.Frames(1);
  EXPECT_EQ(log, (Log{"zone.Exit(ball)", "ball.Exit(zone)"}));
  log.clear();
  world.Frames(1);
  EXPECT_EQ(log, Log{});
}

TEST_F(TriggerTest, DestroyedInsideSaysNothingMore) {
  StepAt(kInside);
  Destroy(*ball);
  log.clear();
  world.Frames(1);  // stays, then the ball goes at the end of the frame
  EXPECT_EQ(log, (Log{"zone.Stay(ball)", "ball.Stay(zone)"}));
  log.clear();
  // No exit follows the destruction: the pair is dropped without telling the zone.
  world.Frames(2);
  EXPECT_EQ(log, Log{});
}

TEST_F(TriggerTest, ACallbackMayDestroyImmediatelyWhatItTouched) {
  struct Eater : Component {
    void OnTriggerEnter(Collider& other) override { DestroyImmediate(other.object()); }
  };
  // Added after the recorder from SetUp, so the zone's line is already in the log when the ball is
  // destroyed.
  zone->AddComponent<Eater>();
  // The zone's recorder and eater run first; the ball is then gone and hears nothing.
  EXPECT_EQ(StepAt(kInside), (Log{"zone.Enter(ball)"}));
  // The object is gone, so the pointer must not be used again. That is why the frames below are
  // run directly and not through StepAt, which would move the ball.
  ball = nullptr;
  log.clear();
  world.Frames(2);
  EXPECT_EQ(log, Log{});
}

}  // namespace
