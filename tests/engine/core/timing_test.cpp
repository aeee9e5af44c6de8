// Invokes, routines, background delays (and the work beside them that waits on the network) and
// scene loads against the simulated clock.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <string>
#include <vector>

#include "tests/support/test_world.h"

using engine::Component;
using engine::Object;
using engine::Routine;
using testing_support::TestWorld;

namespace {

struct Spawner : Component {
  std::vector<std::string> calls;
  void SpawnWave() { calls.push_back("wave@" + std::to_string(Frame())); }
  void Tick() { calls.push_back("tick@" + std::to_string(Frame())); }
  int Frame() const { return object().engine().time().frameCount(); }

  Routine Fly() {
    calls.push_back("fly-start@" + std::to_string(Frame()));
    co_await engine::NextFrame{};
    calls.push_back("fly-next@" + std::to_string(Frame()));
    co_await engine::WaitForSeconds{0.1f};
    calls.push_back("fly-0.1s@" + std::to_string(Frame()));
    co_await Land();
    calls.push_back("fly-end@" + std::to_string(Frame()));
  }
  Routine Land() {
    co_await engine::WaitUntil{[this] { return landed; }};
    calls.push_back("landed@" + std::to_string(Frame()));
  }
  Routine Fail() {
    co_await engine::NextFrame{};
    throw std::runtime_error("fizzle");
  }
  bool landed = false;
};

class TimingTest : public ::testing::Test {
 protected:
  void SetUp() override {
    world.Load("T",
               [&](engine::Scene& s) { spawner = &s.CreateObject("s").AddComponent<Spawner>(); });
  }
  TestWorld world;
  Spawner* spawner = nullptr;
};

TEST_F(TimingTest, InvokesRunWhenDueAndCanBeCancelled) {
  spawner->Invoke(&Spawner::SpawnWave, 0.05f);
  spawner->InvokeRepeating(&Spawner::Tick, 0.02f, 0.04f);
  EXPECT_TRUE(spawner->IsInvoking(&Spawner::SpawnWave));
  world.Frames(6, 0.02f);  // frames 1..6 at t = 0.02 .. 0.12
  EXPECT_EQ(spawner->calls, (std::vector<std::string>{"tick@1", "wave@3", "tick@3", "tick@5"}));
  EXPECT_FALSE(spawner->IsInvoking(&Spawner::SpawnWave));
  spawner->CancelInvoke(&Spawner::Tick);
  EXPECT_FALSE(spawner->IsInvoking());
  spawner->calls.clear();
  world.Frames(5, 0.02f);
  EXPECT_TRUE(spawner->calls.empty());
}

TEST_F(TimingTest, InvokesAreSkippedWhileInactiveAndEndWithTheComponent) {
  spawner->InvokeRepeating(&Spawner::Tick, 0.02f, 0.02f);
  spawner->object().SetActive(false);
  world.Frames(3, 0.02f);
  EXPECT_TRUE(spawner->calls.empty());
  spawner->object().SetActive(true);
  world.Frames(1, 0.02f);
  EXPECT_EQ(spawner->calls, (std::vector<std::string>{"tick@4"}));
  engine::Destroy(*spawner);
  world.Frames(1, 0.02f);
  EXPECT_EQ(world.engine.FindObjectOfType<Spawner>(), nullptr);
  world.Frames(3, 0.02f);  // nothing dangles after the component went
}

TEST_F(TimingTest, RoutinesWaitAndNest) {
  spawner->StartCoroutine(spawner->Fly());
  world.Frames(8, 0.02f);
  spawner->landed = true;
  world.Frames(2, 0.02f);
  // Started outside a frame (frame 0); seconds are counted from frame 1's time 0.02.
  EXPECT_EQ(spawner->calls, (std::vector<std::string>{"fly-start@0", "fly-next@1", "fly-0.1s@6",
                                                      "landed@9", "fly-end@9"}));
  EXPECT_EQ(world.engine.routines().count(), 0u);
}

TEST_F(TimingTest, RoutineErrorsAreLoggedAndStopped) {
  engine::ConsoleCapture console;
  spawner->StartCoroutine(spawner->Fail());
  world.Frames(2);
  EXPECT_TRUE(console.Contains("EXCEPTION fizzle"));
  EXPECT_TRUE(console.Contains("  in routine of s"));
  EXPECT_EQ(world.engine.routines().count(), 0u);
}

TEST_F(TimingTest, RoutinesEndWithTheirComponent) {
  spawner->StartCoroutine(spawner->Fly());
  EXPECT_EQ(world.engine.routines().count(), 1u);
  engine::Destroy(spawner->object());
  world.Frames(1);
  EXPECT_EQ(world.engine.routines().count(), 0u);
}

TEST_F(TimingTest, BackgroundDelaysCompleteOnTheSimulatedClockAndPostToMainThread) {
  std::atomic<int> ran{0};
  engine::CancellationSource cancelled;
  bool onMain = false;
  auto& e = world.engine;
  e.tasks().RunAfter(std::chrono::milliseconds(500), [&] {
    ++ran;
    e.mainThread().Post([&] { onMain = true; });
  });
  e.tasks().RunAfter(
      std::chrono::milliseconds(500), [&] { ran += 10; }, cancelled.Token());
  cancelled.Cancel();
  world.Frames(24, 0.02f);  // 0.48 s
  EXPECT_EQ(ran, 0);
  world.Frames(1, 0.02f);  // 0.50 s: due, run, posted, drained in the same frame
  EXPECT_EQ(ran, 1);
  EXPECT_TRUE(onMain);
  EXPECT_EQ(e.tasks().pendingDelays(), 0u);
}

// A request to a server that does not answer occupies every worker for outside work; a delay
// falls due meanwhile. The delay runs in its frame, and the frames go on without waiting.
TEST_F(TimingTest, WorkWaitingOutsideHoldsUpNeitherDelaysNorFrames) {
  auto& e = world.engine;
  std::promise<void> answer;
  const std::shared_future<void> answered = answer.get_future().share();
  std::atomic<int> outsideDone{0};
  for (int i = 0; i < 3; ++i) {  // more than the two workers
    e.tasks().RunOutside([&, answered] {
      // Bounded, so that a frame waiting here shows as a failure, not a hang.
      answered.wait_for(std::chrono::seconds(10));
      ++outsideDone;
    });
  }
  std::atomic<bool> delayRan{false};
  e.tasks().RunAfter(std::chrono::milliseconds(100), [&] { delayRan = true; });
  world.Frames(10, 0.02f);  // 0.2 s
  EXPECT_TRUE(delayRan);
  EXPECT_EQ(outsideDone, 0);  // had a frame waited, the requests would have ended by now
  answer.set_value();
  e.tasks().WaitIdle();  // waits for outside work too
  EXPECT_EQ(outsideDone, 3);
}

TEST(SceneLoad, BackgroundLoadReportsProgressAndSignalsOnce) {
  TestWorld w;
  w.engine.scenes().Register("Loading", [](engine::Scene& s) { s.CreateObject("spinner"); });
  w.engine.scenes().Register("Menu", [](engine::Scene& s) { s.CreateObject("menu"); });
  w.engine.scenes().LoadSceneNow("Loading");
  std::vector<std::string> loaded;
  w.engine.scenes().sceneLoaded.Connect(
      [&](engine::Scene& s, engine::LoadSceneMode) { loaded.push_back(s.name()); });
  auto op = w.engine.scenes().LoadSceneAsync("Menu");
  op->allowSceneActivation = false;
  EXPECT_EQ(op->progress(), 0.0f);
  w.Frames(1);
  EXPECT_FLOAT_EQ(op->progress(), 0.9f);
  EXPECT_EQ(Object::Find("menu"), nullptr) << "a built scene is not live before it switches";
  EXPECT_NE(Object::Find("spinner"), nullptr);
  w.Frames(2);
  EXPECT_FALSE(op->isDone());
  op->allowSceneActivation = true;
  w.Frames(1);
  EXPECT_TRUE(op->isDone());
  EXPECT_EQ(op->progress(), 1.0f);
  EXPECT_EQ(w.engine.scenes().GetActiveScene()->name(), "Menu");
  EXPECT_EQ(Object::Find("spinner"), nullptr);
  EXPECT_EQ(loaded, (std::vector<std::string>{"Menu"}));
  EXPECT_THROW(w.engine.scenes().LoadScene("Nowhere"), std::invalid_argument);
}

}  // namespace
