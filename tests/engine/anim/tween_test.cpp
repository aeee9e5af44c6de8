// Tweens against the simulated clock: progress, eases, delays, completion frame, kills, targets
// that go away, unscaled time and shakes.
#include "engine/anim/tween.h"

#include "engine/core/console.h"
#include "engine/ui/canvas_group.h"
#include "engine/ui/image.h"

#include <gtest/gtest.h>

#include <vector>

#include "tests/support/test_world.h"

using engine::Ease;
using engine::Object;
using engine::Tween;
using engine::Vec3;

namespace {

// Each test gets a fresh world with one panel carrying both fade targets. The scene owns all three
// objects, so these raw pointers dangle once a test destroys the panel.
class TweenTest : public ::testing::Test {
 protected:
  void SetUp() override {
    world.Load("T", [this](engine::Scene& s) {
      panel = &s.CreateObject("panel");
      group = &panel->AddComponent<engine::CanvasGroup>();
      image = &panel->AddComponent<engine::Image>();
    });
  }
  testing_support::TestWorld world;
  Object* panel = nullptr;
  engine::CanvasGroup* group = nullptr;
  engine::Image* image = nullptr;
};

TEST(EaseTest, CurvesMatchTheirFormulas) {
  struct Case {
    Ease ease;
    float at25, at50, at75;
  };
  // Each value follows from its formula: OutQuad at 0.25 is 1 - 0.75 * 0.75 = 0.4375, and
  // InOutCubic at 0.25 is 4 * 0.25^3 = 0.0625. The in and out forms mirror each other, so InQuad
  // at 0.25 and OutQuad at 0.75 add up to 1.
  const Case cases[] = {
      {Ease::Linear, 0.25f, 0.5f, 0.75f},
      {Ease::InQuad, 0.0625f, 0.25f, 0.5625f},
      {Ease::OutQuad, 0.4375f, 0.75f, 0.9375f},
      {Ease::InOutQuad, 0.125f, 0.5f, 0.875f},
      {Ease::InCubic, 0.015625f, 0.125f, 0.421875f},
      {Ease::OutCubic, 0.578125f, 0.875f, 0.984375f},
      {Ease::InOutCubic, 0.0625f, 0.5f, 0.9375f},
  };
  for (const Case& c : cases) {
    const int id = static_cast<int>(c.ease);
    EXPECT_FLOAT_EQ(engine::Evaluate(c.ease, 0), 0) << id;
    EXPECT_FLOAT_EQ(engine::Evaluate(c.ease, 0.25f), c.at25) << id;
    EXPECT_FLOAT_EQ(engine::Evaluate(c.ease, 0.5f), c.at50) << id;
    EXPECT_FLOAT_EQ(engine::Evaluate(c.ease, 0.75f), c.at75) << id;
    EXPECT_FLOAT_EQ(engine::Evaluate(c.ease, 1), 1) << id;
  }
}

TEST_F(TweenTest, FadesFollowTheClock) {
  engine::DoFade(*group, 0, 1).SetEase(Ease::Linear);
  // Alpha goes from 1 to 0.5 along t squared, so a quarter of the way through it is 1 - 0.5 *
  // 0.0625 = 0.96875.
  engine::DoFade(*image, 0.5f, 1).SetEase(Ease::InQuad);
  const float groupWant[] = {0.75f, 0.5f, 0.25f, 0};
  const float imageWant[] = {1 - 0.5f * 0.0625f, 1 - 0.5f * 0.25f, 1 - 0.5f * 0.5625f, 0.5f};
  for (int i = 0; i < 4; ++i) {
    world.Frames(1, 0.25f);
    EXPECT_FLOAT_EQ(group->alpha, groupWant[i]) << "frame " << i;
    EXPECT_FLOAT_EQ(image->color.a, imageWant[i]) << "frame " << i;
  }
  EXPECT_FLOAT_EQ(image->color.r, 1);  // a fade keeps the colour
}

TEST_F(TweenTest, DelayedFadeCompletesOnItsFrameAndStopsWriting) {
  // The fader: wait 0.5 s, fade out over 2 s, then restore the opacity in the callback.
  std::vector<int> completedAt;
  // The wait and the fade add up to 2.5 s, which is ten frames of 0.25 s, hence the expected frame
  // count of 10.
  Tween t = engine::DoFade(*image, 0, 2).SetDelay(0.5f).OnComplete([&] {
    completedAt.push_back(world.engine.time().frameCount());
    image->color.a = 1;
  });
  image->color.a = 1;
  // Frames are at most 1/3 s long (the engine clamps longer ones), so step in quarters.
  for (int i = 0; i < 12; ++i) {
    world.Frames(1, 0.25f);
    // The second frame ends at exactly 0.5 s, where the delay is used up but the fade has made no
    // progress yet.
    if (i == 1) {
      EXPECT_FLOAT_EQ(image->color.a, 1) << "still waiting";
    }
  }
  EXPECT_EQ(completedAt, std::vector<int>{10});
  // Two more frames run after completion. A tween that kept writing would put 0 over the opacity
  // the callback restored.
  EXPECT_FLOAT_EQ(image->color.a, 1);
  EXPECT_FALSE(t.IsActive());
  EXPECT_TRUE(t.IsComplete());
}

TEST_F(TweenTest, StartValueIsReadWhenTheDelayEnds) {
  group->alpha = 1;
  engine::DoFade(*group, 0, 1).SetDelay(0.5f).SetEase(Ease::Linear);
  world.Frames(1, 0.25f);
  group->alpha = 0.5f;  // changed while the tween waits
  world.Frames(1, 0.25f);
  // The delay has just run out, so 0.5 is taken as the start value and progress is still zero.
  EXPECT_FLOAT_EQ(group->alpha, 0.5f);
  world.Frames(2, 0.25f);
  // Halfway from 0.5 to 0 is 0.25. Had the start been read when the tween was made, halfway from 1
  // would give 0.5 instead.
  EXPECT_FLOAT_EQ(group->alpha, 0.25f);
}

// Starts a tween from Update, as game code does.
class Starter : public engine::Component {
 public:
  void Update() override {
    // Update runs each frame, so without this guard every frame would queue another call and
    // overwrite the frame number being tested.
    if (started) return;
    started = true;
    engine::DoDelayedCall(0.1f, [this] { done = object().engine().time().frameCount(); });
  }
  bool started = false;
  int done = 0;
};

TEST_F(TweenTest, TweenMadeDuringAFrameCountsFromTheNext) {
  auto& s = panel->AddComponent<Starter>();
  world.Frames(1, 0.1f);  // Start, Update: the wait is made here
  // The frame that made the wait lasts 0.1 s, as long as the wait itself. Counting that frame
  // would complete the call at once and record 1, not 2.
  EXPECT_EQ(s.done, 0);
  world.Frames(1, 0.1f);
  EXPECT_EQ(s.done, 2);
}

TEST_F(TweenTest, KillStopsOrCompletes) {
  int calls = 0;
  Tween stopped = engine::DoFade(*group, 0, 1).SetEase(Ease::Linear).OnComplete([&] { ++calls; });
  world.Frames(2, 0.25f);
  stopped.Kill();
  world.Frames(4, 0.25f);
  // Two quarter-second frames bring alpha to 0.5, and it stays there through another full second
  // because a plain Kill neither finishes the fade nor runs its callback.
  EXPECT_FLOAT_EQ(group->alpha, 0.5f);
  EXPECT_EQ(calls, 0);

  Tween finished =
      engine::DoScale(panel->transform(), 2, 1).SetDelay(5).OnComplete([&] { ++calls; });
  // Killing with true skips the remaining 5 s delay, writes the end scale and runs the callback
  // within the call, without needing a frame.
  finished.Kill(true);  // before it even started
  EXPECT_EQ(panel->transform().localScale(), Vec3(2));
  EXPECT_EQ(calls, 1);
  // The handle outlives its tween, and completing it a second time must not run the callback
  // again.
  finished.Kill(true);
  world.Frames(1);
  EXPECT_EQ(calls, 1);

  engine::DoFade(*image, 0, 1);
  engine::DoLocalMove(panel->transform(), Vec3(1), 1);
  // Killing by object finds tweens on its components as well as its transform: the image fade and
  // the move. The two tweens killed earlier are not counted.
  EXPECT_EQ(engine::DoKill(*panel), 2);
  world.Frames(1);
  EXPECT_FLOAT_EQ(image->color.a, 1);
}

TEST_F(TweenTest, DestroyedTargetStopsSilently) {
  int calls = 0;
  Tween fade = engine::DoFade(*image, 0, 1).OnComplete([&] { ++calls; });
  Object& owner = world.engine.scenes().GetActiveScene()->CreateObject("owner");
  // A delayed call has no target of its own, so the link is what ties its life to the owner
  // object.
  Tween wait = engine::DoDelayedCall(1, [&] { ++calls; }).SetLink(owner);
  world.Frames(2, 0.25f);
  engine::Destroy(*panel);
  engine::Destroy(owner);
  // This adds 1.5 s to the 0.5 s already run, well past the 1 s at which both callbacks would have
  // been due.
  world.Frames(6, 0.25f);
  EXPECT_EQ(calls, 0);
  EXPECT_FALSE(fade.IsActive());
  EXPECT_FALSE(wait.IsActive());
  fade.Kill(true);  // a dead target is not written to
  EXPECT_EQ(calls, 0);
}

TEST_F(TweenTest, UnscaledTweensRunWhileTheGameIsPaused) {
  world.engine.time().SetTimeScale(0);
  engine::DoFade(*group, 0, 1).SetEase(Ease::Linear);
  // With the time scale at 0 only the unscaled fade sees the frames' 0.25 s, so it reaches half
  // while the group's fade stays at its start.
  engine::DoFade(*image, 0, 1).SetEase(Ease::Linear).SetUnscaled();
  world.Frames(2, 0.25f);
  EXPECT_FLOAT_EQ(group->alpha, 1);
  EXPECT_FLOAT_EQ(image->color.a, 0.5f);
}

TEST_F(TweenTest, ScaleRunsOnAHiddenObject) {
  panel->transform().SetLocalScale(Vec3(0));
  panel->SetActive(false);
  engine::DoScale(panel->transform(), Vec3(1), 0.3f);
  world.Frames(2, 0.15f);
  EXPECT_EQ(panel->transform().localScale(), Vec3(1));
}

TEST_F(TweenTest, CallbackMayChainAndFailuresAreLogged) {
  engine::ConsoleCapture console;
  bool chained = false;
  engine::DoDelayedCall(0.5f, [] { throw std::runtime_error("no bots"); });
  // This call falls due in the same frame as the one that throws, so it also shows that the
  // exception does not stop the tweens after it. The inner call is made at 0.5 s and falls due at
  // 1 s.
  engine::DoDelayedCall(0.5f, [&] { engine::DoDelayedCall(0.5f, [&] { chained = true; }); });
  world.Frames(2, 0.25f);
  EXPECT_TRUE(console.Contains("EXCEPTION no bots"));
  EXPECT_FALSE(chained);
  world.Frames(2, 0.25f);
  EXPECT_TRUE(chained);
}

TEST_F(TweenTest, ShakeVisitsItsPointsAndReturnsHome) {
  // The level-completed panel: 0.5 s, strength 0.5, vibrato 0, randomness 0, fading out. That
  // is one point: out to 1.5 and back.
  engine::TweenSystem::Get().ShakeScale(panel->transform(), 0.5f, Vec3(0.5f), 0, 0, true);
  // The way out and the way back take 0.25 s each, so each frame covers half a leg: 1.25 going
  // out, 1.5 at the point, 1.25 returning, then home.
  const float want[] = {1.25f, 1.5f, 1.25f, 1};
  for (float w : want) {
    world.Frames(1, 0.125f);
    EXPECT_FLOAT_EQ(panel->transform().localScale().x, w);
  }
  // Five points alternating in sign, shrinking toward the end.
  panel->transform().SetLocalPosition(Vec3(10, 0, 0));
  // Five points and the return home make six legs of 1/6 s, so each frame below ends on a point.
  // The strength drops by a fifth each time, from 1 to 0.2.
  engine::TweenSystem::Get().ShakePosition(panel->transform(), 1, Vec3(1, 0, 0), 6, 0, true);
  std::vector<float> seen;
  for (int i = 0; i < 6; ++i) {
    world.Frames(1, 1.0f / 6);
    seen.push_back(panel->transform().localPosition().x - 10);
  }
  const std::vector<float> points = {1, -0.8f, 0.6f, -0.4f, 0.2f, 0};
  // Sixths of a second are not exact in floating point, and subtracting the home position of 10
  // loses more digits, so the comparison needs a tolerance.
  for (std::size_t i = 0; i < points.size(); ++i) EXPECT_NEAR(seen[i], points[i], 1e-4) << i;
}

// Returns the position after each frame of a one-second shake. A new world for each call keeps one
// run from affecting the next, and the seed is set before the shake is made so that its random
// points depend on it.
std::vector<Vec3> RandomShake(std::uint64_t seed) {
  testing_support::TestWorld w;
  Object* o = nullptr;
  w.Load("T", [&](engine::Scene& s) { o = &s.CreateObject("o"); });
  engine::TweenSystem::Get().SetSeed(seed);
  engine::DoShakePosition(o->transform(), 1, 0.5f, 20, 90, false);
  std::vector<Vec3> path;
  // Twenty frames of 0.05 s cover the whole second, so the last sample is the resting position
  // that the caller compares with zero.
  for (int i = 0; i < 20; ++i) {
    w.Frames(1, 0.05f);
    path.push_back(o->transform().localPosition());
  }
  return path;
}

TEST(ShakeTest, RandomShakeStaysWithinStrengthAndReplaysFromItsSeed) {
  const auto a = RandomShake(7);
  EXPECT_EQ(a, RandomShake(7));
  EXPECT_NE(a, RandomShake(8));
  for (const Vec3& p : a) {
    for (int axis = 0; axis < 3; ++axis) EXPECT_LE(std::abs(p[axis]), 0.5f + 1e-5f);
  }
  EXPECT_EQ(a.back(), Vec3(0));
}

}  // namespace
