// Animator: transitions on parameters over frames, clip events on the frame their time is
// crossed, override sets, restarts and the errors of a bad controller.
#include "engine/anim/animator.h"

#include "engine/core/console.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "tests/support/test_world.h"

using namespace engine;
using testing_support::TestWorld;

namespace {

using Mode = AnimatorConditionMode;
using Type = AnimatorParameterType;

/// A character's locomotion: idle and walk loops, a jump, and a stagger any state can enter.
std::shared_ptr<AnimatorController> Locomotion() {
  auto c = std::make_shared<AnimatorController>();
  c->name = "Locomotion";
  // Grounded starts out true, so a test that never touches it can jump on the trigger alone.
  c->parameters = {{"Speed", Type::Float},
                   {"Grounded", Type::Bool, 0, 0, true},
                   {"Jump", Type::Trigger},
                   {"stagger", Type::Trigger},
                   {"Weapon", Type::Int}};
  // Each clip gives its name, length in seconds, whether it loops, and its events. The stagger
  // event sits exactly on the clip's end, so it depends on the last instant of a clip that does
  // not loop being counted as crossed.
  c->clips = {{"idle", 1.0f, true, {}},
              {"walk", 0.8f, true, {}},
              {"jump", 0.5f, false, {}},
              {"stagger", 0.4f, false, {{0.4f, "StaggerFinished"}}},
              {"sword idle", 1.0f, true, {}}};
  c->states = {{"Idle", "idle"},
               {"Walk", "walk"},
               {"Jump", "jump"},
               {"Stagger", "stagger"},
               {"Armed", "sword idle"}};
  // An empty source name means any state. All conditions of a transition must hold together, as
  // for Jump with Grounded. The two entries without conditions leave on exit time instead, where
  // 1.0 is the full length of the clip. The refusal test edits entries by index, so a change of
  // order here changes what it spoils.
  c->transitions = {
      {"", "Stagger", {{Mode::If, "stagger"}}},
      {"Idle", "Walk", {{Mode::Greater, "Speed", 0.1f}}},
      {"Walk", "Idle", {{Mode::Less, "Speed", 0.1f}}},
      {"Idle", "Jump", {{Mode::If, "Jump"}, {Mode::If, "Grounded"}}},
      {"Jump", "Idle", {}, true, 1.0f},
      {"Stagger", "Idle", {}, true, 1.0f},
      {"Idle", "Armed", {{Mode::Equals, "Weapon", 2}}},
  };
  return c;
}

class AnimatorTest : public ::testing::Test {
 protected:
  // The scene owns the animator and the fixture only points at it. The object's name, "hero", is
  // part of the console messages that tests below compare word for word.
  Animator& Make(std::shared_ptr<const RuntimeAnimatorController> controller) {
    world.Load("Anim", [&](Scene& s) {
      animator = &s.CreateObject("hero").AddComponent<Animator>(std::move(controller));
    });
    return *animator;
  }
  TestWorld world;
  Animator* animator = nullptr;
};

TEST_F(AnimatorTest, TransitionsFollowParametersFrameByFrame) {
  Animator& a = Make(Locomotion());
  const int speed = Animator::StringToHash("Speed");
  // A step acts first, then runs its frames and checks the state. Steps share one animator, so
  // each starts from whatever the step before it left, including parameters and waiting triggers.
  struct Step {
    const char* name;
    std::function<void(Animator&)> act;
    int frames;
    const char* state;
  };
  // A frame is 0.02 s, and a state already advances on the frame that enters it. The jump's entry
  // frame plus 24 more make 25 x 0.02 = 0.5 s, its whole clip, yet it is still the current state;
  // the exit is taken on the next frame. Stagger works out the same way: 1 + 19 frames reach 0.4 s
  // and the following one leaves.
  const Step steps[] = {
      {"starts in the default state", [](Animator&) {}, 1, "Idle"},
      {"speed up, by id", [&](Animator& x) { x.SetFloat(speed, 2); }, 1, "Walk"},
      {"keeps walking", [](Animator&) {}, 10, "Walk"},
      {"slow down, by name", [](Animator& x) { x.SetFloat("Speed", 0); }, 1, "Idle"},
      {"jump needs the trigger and ground",
       [](Animator& x) {
         x.SetBool("Grounded", false);
         x.SetTrigger("Jump");
       },
       3, "Idle"},
      {"the trigger waited for ground", [](Animator& x) { x.SetBool("Grounded", true); }, 1,
       "Jump"},
      {"jump plays to its end", [](Animator&) {}, 24, "Jump"},
      {"then returns on exit time", [](Animator&) {}, 1, "Idle"},
      {"any state enters stagger", [](Animator& x) { x.SetTrigger("stagger"); }, 1, "Stagger"},
      {"stagger lasts 0.4 s", [](Animator&) {}, 19, "Stagger"},
      {"and leaves", [](Animator&) {}, 1, "Idle"},
      {"int condition", [](Animator& x) { x.SetInteger("Weapon", 2); }, 1, "Armed"},
  };
  for (const auto& s : steps) {
    SCOPED_TRACE(s.name);
    s.act(a);
    world.Frames(s.frames);
    EXPECT_EQ(a.GetCurrentStateName(), s.state);
  }
}

TEST_F(AnimatorTest, TriggersWaitUntilATransitionConsumesThem) {
  Animator& a = Make(Locomotion());
  a.SetFloat("Speed", 2);
  world.Frames(1);
  a.SetTrigger("Jump");  // Walk has no jump transition
  world.Frames(5);
  // A waiting trigger reads as true through the bool getter, which lets the test see that five
  // frames in Walk have not used it up.
  EXPECT_TRUE(a.GetBool("Jump"));
  a.SetFloat("Speed", 0);
  // Only one transition is taken per frame: this one goes from Walk to Idle, and the waiting Jump
  // trigger is acted on in the next.
  world.Frames(1);
  EXPECT_EQ(a.GetCurrentStateName(), "Idle");
  world.Frames(1);
  EXPECT_EQ(a.GetCurrentStateName(), "Jump");
  EXPECT_FALSE(a.GetBool("Jump")) << "consumed";

  // Set and reset before the animator runs: nothing happens (the game's "resurrect" pattern).
  a.Play("Idle");
  a.SetTrigger("stagger");
  a.ResetTrigger("stagger");
  world.Frames(1);
  EXPECT_EQ(a.GetCurrentStateName(), "Idle");
}

// Notes each call with the engine's frame count, so a test can check the exact frame as well as
// the order.
struct EventLog : Component {
  std::vector<std::string> calls;
  void Note(const std::string& what) {
    calls.push_back(what + "@" + std::to_string(object().engine().time().frameCount()));
  }
};

TEST_F(AnimatorTest, ClipEventsFireOnTheFrameTheirTimeIsCrossed) {
  auto c = std::make_shared<AnimatorController>();
  c->name = "Events";
  c->clips = {{"cast", 0.5f, false, {{0, "Begin"}, {0.1f, "Release"}, {0.5f, "End"}}},
              {"loop", 0.5f, true, {{0.25f, "Step"}}}};
  c->states = {{"Cast", "cast"}, {"Loop", "loop"}};
  Animator& a = Make(c);
  auto& log = a.object().AddComponent<EventLog>();
  // The name is captured by value because the loop variable changes with each pass; the log is a
  // component that outlives the loop, so a reference will do.
  for (const char* name : {"Begin", "Release", "End", "Step"}) {
    a.AddEventHandler(name, [&log, name] { log.Note(name); });
  }
  // Frame k advances the state to k x 0.02 s; 0.1 s is frame 5, 0.5 s frame 25.
  world.Frames(30);
  // An event at time 0 fires on the first frame, and one at the clip's end fires once, although
  // five more frames run after it.
  EXPECT_EQ(log.calls, (std::vector<std::string>{"Begin@1", "Release@5", "End@25"}));

  log.calls.clear();
  a.Play("Loop");
  world.Frames(50);  // 1 s: the 0.25 s event in both loops, 13 and 38 frames in
  // The frame count runs on from the 30 frames above, while Play starts the state at 0. 13 x 0.02
  // = 0.26 s is the first frame past 0.25 s, giving 43; the second loop's event is due at 0.75 s,
  // passed after 38 frames at 0.76 s, giving 68.
  EXPECT_EQ(log.calls, (std::vector<std::string>{"Step@43", "Step@68"}));
}

TEST_F(AnimatorTest, AStaggerEndEventCallsAComponentMethod) {
  struct Bot : Component {
    bool staggering = false;
    void StaggerFinished() { staggering = false; }
  };
  Animator& a = Make(Locomotion());
  auto& bot = a.object().AddComponent<Bot>();
  // This form ties the handler to a component and one of its methods, so the animator can tell
  // when the receiver is gone; a plain lambda holding a reference could not offer that.
  a.AddEventHandler("StaggerFinished", bot, &Bot::StaggerFinished);
  world.Frames(1);
  bot.staggering = true;
  a.SetTrigger("stagger");
  world.Frames(19);
  EXPECT_TRUE(bot.staggering);
  world.Frames(1);  // 20 x 0.02 = 0.4 s
  EXPECT_FALSE(bot.staggering);

  // Once the component is gone its handler is skipped, not called on freed memory.
  Destroy(*a.object().GetComponent<Bot>());
  world.Frames(1);
  a.SetTrigger("stagger");
  // 25 frames cover the 20 the clip needs, so the event does come due while its component is
  // missing.
  world.Frames(25);
}

TEST_F(AnimatorTest, EventsWithoutHandlerAreReportedOnce) {
  ConsoleCapture console;
  Make(Locomotion()).SetTrigger("stagger");
  world.Frames(60);  // three staggers' worth of time, one stagger
  // The event comes due a second time in a separate play of the state, so a single report means
  // the animator remembers it across plays, not just within one.
  animator->SetTrigger("stagger");
  world.Frames(30);
  int reports = 0;
  for (const auto& t : console.Texts()) {
    if (t == "Animator on hero: event \"StaggerFinished\" of clip \"stagger\" has no handler")
      ++reports;
  }
  EXPECT_EQ(reports, 1);
}

TEST_F(AnimatorTest, ASourceStillFiresItsEventsWhileBlendingOut) {
  auto c = std::make_shared<AnimatorController>();
  c->name = "Blend";
  c->parameters = {{"go", Type::Trigger}};
  // The event lies at 0.09 s, but the trigger is set when A has reached only 0.02 s. It can fire
  // only if A keeps advancing after B has become the current state.
  c->clips = {{"a", 1, false, {{0.09f, "Late"}}}, {"b", 1, false, {}}};
  c->states = {{"A", "a"}, {"B", "b"}};
  AnimatorTransition t{"A", "B", {{Mode::If, "go"}}};
  t.duration = 0.1f;
  c->transitions = {t};
  Animator& a = Make(c);
  bool late = false;
  a.AddEventHandler("Late", [&] { late = true; });
  world.Frames(1);
  a.SetTrigger("go");
  world.Frames(1);
  // The target counts as the current state from the first frame of the blend; the source is then
  // available as the previous one.
  EXPECT_EQ(a.GetCurrentStateName(), "B");
  EXPECT_TRUE(a.IsInTransition());
  EXPECT_EQ(a.GetPreviousStateName(), "A");
  world.Frames(5);
  EXPECT_TRUE(late) << "A went on from 0.02 s to 0.12 s during the 0.1 s blend";
  EXPECT_FALSE(a.IsInTransition());
}

TEST_F(AnimatorTest, OverrideSetsReplaceClipsAndKeepThePose) {
  auto base = Locomotion();
  auto sword = std::make_shared<AnimatorOverrideController>(base);
  sword->name = "Sword";
  // The key is the name of the clip in the base controller, and the replacement brings its own
  // name, length and events. Clips without an entry stay those of the base.
  sword->overrides["walk"] = {"sword walk", 0.6f, true, {{0.3f, "Swing"}}};
  Animator& a = Make(base);
  int swings = 0;
  a.AddEventHandler("Swing", [&] { ++swings; });
  a.SetFloat("Speed", 2);
  world.Frames(10);
  ASSERT_EQ(a.GetCurrentStateName(), "Walk");

  a.SetRuntimeAnimatorController(sword);
  EXPECT_EQ(a.GetCurrentStateName(), "Walk") << "same state machine: the state carries on";
  EXPECT_FLOAT_EQ(a.GetFloat("Speed"), 2) << "and so do the parameters";
  EXPECT_FLOAT_EQ(a.GetCurrentAnimatorStateInfo().length, 0.6f);
  world.Frames(30);  // 0.6 s more: the swing event of the replacement clip fires
  // 30 frames are one full loop of the 0.6 s clip, so the event at 0.3 s is crossed wherever in
  // the loop the swap left the pose.
  EXPECT_GE(swings, 1);

  // Dropping the override set goes back to what it overrides (a weapon unequipped).
  auto* current =
      dynamic_cast<const AnimatorOverrideController*>(a.runtimeAnimatorController().get());
  ASSERT_NE(current, nullptr);
  // An override set refers to its base through a member with the same name as the animator's own
  // accessor. Still being in Walk, the animator reports that clip's original 0.8 s again.
  a.SetRuntimeAnimatorController(current->runtimeAnimatorController);
  EXPECT_FLOAT_EQ(a.GetCurrentAnimatorStateInfo().length, 0.8f);

  // A different controller starts over.
  auto other = Locomotion();
  a.SetRuntimeAnimatorController(other);
  EXPECT_EQ(a.GetCurrentStateName(), "Idle");
  EXPECT_FLOAT_EQ(a.GetFloat("Speed"), 0);
}

TEST_F(AnimatorTest, SwitchingOffAndOnRestarts) {
  Animator& a = Make(Locomotion());
  a.SetFloat("Speed", 2);
  world.Frames(3);
  // No frame runs between switching off and on, so the reset of state, parameters and time must
  // already be visible without an update.
  a.SetEnabled(false);
  a.SetEnabled(true);
  EXPECT_EQ(a.GetCurrentStateName(), "Idle");
  EXPECT_FLOAT_EQ(a.GetFloat("Speed"), 0);
  EXPECT_FLOAT_EQ(a.normalizedTime(), 0);

  // With this set, the state, its time and the parameters survive being switched off.
  a.keepAnimatorStateOnDisable = true;
  a.SetFloat("Speed", 2);
  world.Frames(3);
  a.SetEnabled(false);
  world.Frames(3);  // a disabled animator does not advance
  const float t = a.normalizedTime();
  a.SetEnabled(true);
  EXPECT_EQ(a.GetCurrentStateName(), "Walk");
  EXPECT_FLOAT_EQ(a.normalizedTime(), t);
}

TEST_F(AnimatorTest, SpeedsScaleTime) {
  auto c = std::make_shared<AnimatorController>();
  c->name = "Speeds";
  c->parameters = {{"MotionSpeed", Type::Float, 1}};
  c->clips = {{"run", 2, true, {}}};
  // The state has a fixed speed of 2 and also names a parameter that multiplies it; the animator's
  // own speed is a third factor.
  AnimatorState run{"Run", "run", 2, "MotionSpeed"};
  c->states = {run};
  Animator& a = Make(c);
  a.SetFloat("MotionSpeed", 0.5f);
  a.speed = 3;
  world.Frames(10);  // 0.2 s x 2 x 0.5 x 3 = 0.6 s of a 2 s clip
  // Normalized time is a fraction of the clip: 0.6 s / 2 s = 0.3. The tolerance allows for
  // rounding over ten added steps.
  EXPECT_NEAR(a.normalizedTime(), 0.3f, 1e-5f);
}

TEST_F(AnimatorTest, UnknownOrMistypedParametersWarnOnceAndChangeNothing) {
  Animator& a = Make(Locomotion());
  ConsoleCapture console;
  for (int i = 0; i < 3; ++i) a.SetFloat("Sped", 1);
  a.SetBool("Speed", true);
  EXPECT_FALSE(a.GetBool("Nothing"));
  const auto texts = console.Texts();
  // One warning each for the unknown "Sped", despite its three calls, for the mistyped "Speed",
  // and for reading the unknown "Nothing", which gives false.
  EXPECT_EQ(texts.size(), 3u);
  EXPECT_EQ(std::count(texts.begin(), texts.end(),
                       "Animator on hero: parameter \"Speed\" is a float, not a bool"),
            1);
  EXPECT_FLOAT_EQ(a.GetFloat("Speed"), 0);
  EXPECT_TRUE(a.HasParameter(Animator::StringToHash("stagger")));
  EXPECT_EQ(Animator::StringToHash("Speed"), Animator::StringToHash(std::string("Speed")));
  EXPECT_NE(Animator::StringToHash("Speed"), Animator::StringToHash("speed"));
}

TEST_F(AnimatorTest, BadControllersAreRefusedByName) {
  struct Case {
    const char* name;
    void (*spoil)(AnimatorController&);
    const char* message;
  };
  // The edits rely on the order in Locomotion(): state 0 is Idle, transition 0 enters Stagger and
  // transition 1 goes from Idle to Walk. The last case leaves transitions naming states that are
  // gone, so its message also requires the empty list to be noticed before they are.
  const Case cases[] = {
      {"unknown clip", [](AnimatorController& c) { c.states[0].clip = "dance"; },
       "animator controller \"Locomotion\": state \"Idle\" plays unknown clip \"dance\""},
      {"unknown target state", [](AnimatorController& c) { c.transitions[1].to = "Run"; },
       "animator controller \"Locomotion\": unknown state \"Run\""},
      {"unknown parameter",
       [](AnimatorController& c) { c.transitions[0].conditions[0].parameter = "Stagger"; },
       "animator controller \"Locomotion\": unknown parameter \"Stagger\""},
      {"no states", [](AnimatorController& c) { c.states.clear(); },
       "animator controller \"Locomotion\": no states"},
  };
  auto good = Locomotion();
  Animator& a = Make(good);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // A fresh controller for each case, so one fault cannot hide behind another and the good one
    // stays untouched.
    auto bad = Locomotion();
    c.spoil(*bad);
    try {
      a.SetRuntimeAnimatorController(bad);
      ADD_FAILURE() << "accepted";
    } catch (const std::invalid_argument& e) {
      EXPECT_STREQ(e.what(), c.message);
    }
  }
  EXPECT_EQ(a.runtimeAnimatorController(), good) << "a refused controller changes nothing";
  // Beyond keeping the pointer, the animator must still run the good controller's transitions
  // after the refusals.
  a.SetFloat("Speed", 1);
  world.Frames(1);
  EXPECT_EQ(a.GetCurrentStateName(), "Walk");
  EXPECT_THROW(a.Play("Fly"), std::invalid_argument);
}

}  // namespace
