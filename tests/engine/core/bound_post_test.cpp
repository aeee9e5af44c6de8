// Component-bound posts: work posted for a component runs only while the component lives, inside
// the exception guard, and delayed posts end with their component or their source.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/test_world.h"

using engine::Component;
using engine::Object;
using engine::Ref;
using testing_support::TestWorld;
using namespace std::chrono_literals;

namespace {

// Writes through `this` when the work runs, so a post outliving its component is a
// use-after-free under ASan rather than a silent pass.
struct Timer : Component {
  std::vector<std::string>* log = nullptr;
  int hits = 0;
  void Hit(const std::string& what) {
    ++hits;
    log->push_back(what);
  }
};

enum class PostKind { Bound, Delayed, FromWorker };

struct DeathCase {
  const char* name;
  PostKind kind;
  // How the component goes before the work falls due (a plain Destroy lets this frame's queue
  // still reach a live component, so only delayed work is probed with it).
  enum { DestroyedThisFrame, DestroyedImmediately, SceneUnloaded } death;
};

const DeathCase kDeathCases[] = {
    {"BoundThenDestroyImmediate", PostKind::Bound, DeathCase::DestroyedImmediately},
    {"BoundThenSceneUnload", PostKind::Bound, DeathCase::SceneUnloaded},
    {"DelayedThenDestroy", PostKind::Delayed, DeathCase::DestroyedThisFrame},
    {"DelayedThenDestroyImmediate", PostKind::Delayed, DeathCase::DestroyedImmediately},
    {"DelayedThenSceneUnload", PostKind::Delayed, DeathCase::SceneUnloaded},
    {"WorkerThenDestroyImmediate", PostKind::FromWorker, DeathCase::DestroyedImmediately},
    {"WorkerThenSceneUnload", PostKind::FromWorker, DeathCase::SceneUnloaded},
};

class BoundPostDeath : public ::testing::TestWithParam<DeathCase> {};

TEST_P(BoundPostDeath, WorkForADeadComponentNeverRuns) {
  const DeathCase& c = GetParam();
  TestWorld w;
  std::vector<std::string> log;
  Timer* timer = nullptr;
  w.Load("T", [&](engine::Scene& s) {
    timer = &s.CreateObject("t").AddComponent<Timer>();
    timer->log = &log;
  });
  w.engine.scenes().Register("Other", [](engine::Scene&) {});
  switch (c.kind) {
    case PostKind::Bound:
      timer->PostBound([timer] { timer->Hit("bound"); });
      break;
    case PostKind::Delayed:
      timer->PostDelayed(500ms, [timer] { timer->Hit("delayed"); });
      break;
    case PostKind::FromWorker: {
      auto poster = timer->MakeBoundPoster();
      std::thread worker([poster, timer] { poster.Post([timer] { timer->Hit("worker"); }); });
      worker.join();
      break;
    }
  }
  switch (c.death) {
    case DeathCase::DestroyedThisFrame:
      engine::Destroy(timer->object());
      break;
    case DeathCase::DestroyedImmediately:
      engine::DestroyImmediate(timer->object());
      break;
    case DeathCase::SceneUnloaded:
      w.engine.scenes().LoadSceneNow("Other");
      break;
  }
  w.Frames(40, 0.02f);  // past the 500 ms delay
  EXPECT_TRUE(log.empty());
  EXPECT_EQ(w.engine.tasks().pendingDelays(), 0u);
}

INSTANTIATE_TEST_SUITE_P(Posts, BoundPostDeath, ::testing::ValuesIn(kDeathCases),
                         [](const auto& info) { return std::string(info.param.name); });

class BoundPostTest : public ::testing::Test {
 protected:
  void SetUp() override {
    world.Load("T", [&](engine::Scene& s) {
      timer = &s.CreateObject("t").AddComponent<Timer>();
      timer->log = &log;
    });
  }
  TestWorld world;
  std::vector<std::string> log;
  Timer* timer = nullptr;
};

TEST_F(BoundPostTest, LiveComponentGetsItsWorkInFrameOrder) {
  timer->PostBound([this] { timer->Hit("bound"); });
  timer->PostDelayed(500ms, [this] { timer->Hit("delayed"); });
  auto poster = timer->MakeBoundPoster();
  std::thread([poster, this] { poster.Post([this] { timer->Hit("worker"); }); }).join();

  world.Frames(1, 0.02f);
  EXPECT_EQ(log, (std::vector<std::string>{"bound", "worker"}));
  world.Frames(23, 0.02f);  // t = 0.48 s
  EXPECT_EQ(log.size(), 2u);
  world.Frames(1, 0.02f);  // t = 0.50 s
  EXPECT_EQ(log.back(), "delayed");
  world.Frames(30, 0.02f);
  EXPECT_EQ(timer->hits, 3) << "each post runs once";
}

TEST_F(BoundPostTest, ThrowingWorkIsLoggedAndTheNextPostStillRuns) {
  engine::ConsoleCapture console;
  timer->PostBound([] { throw std::runtime_error("spell fizzled"); });
  timer->PostDelayed(0ms, [] { throw 7; });
  timer->PostBound([this] { timer->Hit("after"); });
  world.Frames(2, 0.02f);
  EXPECT_TRUE(console.Contains("EXCEPTION spell fizzled"));
  EXPECT_TRUE(console.Contains("EXCEPTION of unknown type"));
  EXPECT_EQ(log, (std::vector<std::string>{"after"}));
}

TEST_F(BoundPostTest, CancellingTheSourceStopsTheWorkEvenOnceItIsQueued) {
  auto early = timer->PostDelayed(500ms, [this] { timer->Hit("early"); });
  auto queued = timer->PostDelayed(500ms, [this] { timer->Hit("queued"); });
  auto kept = timer->PostDelayed(500ms, [this] { timer->Hit("kept"); });
  early.Cancel();
  // Let the delays fire and reach the main-thread queue, then cancel before the frame runs it.
  world.clock->AdvanceSeconds(0.5);
  world.engine.tasks().WaitIdle();
  queued.Cancel();
  world.engine.RunFrame();
  EXPECT_EQ(log, (std::vector<std::string>{"kept"}));
}

// Workers fire delays in any order; a seeded replay needs them run in due order, then made order.
TEST_F(BoundPostTest, DelaysFallingDueTogetherRunInDueThenMadeOrder) {
  TestWorld many(4);
  std::vector<std::string> order;
  Timer* t = nullptr;
  many.Load("T", [&](engine::Scene& s) {
    t = &s.CreateObject("t").AddComponent<Timer>();
    t->log = &order;
  });
  t->PostDelayed(30ms, [&] { order.push_back("late"); });
  for (int i = 0; i < 8; ++i) t->PostDelayed(20ms, [&, i] { order.push_back(std::to_string(i)); });
  many.Frames(2, 0.02f);  // both due times pass before the second frame's drain
  EXPECT_EQ(order, (std::vector<std::string>{"0", "1", "2", "3", "4", "5", "6", "7", "late"}));
}

TEST_F(BoundPostTest, WorkMayDestroyItsOwnComponent) {
  timer->PostDelayed(20ms, [this] { engine::DestroyImmediate(timer->object()); });
  timer->PostDelayed(20ms, [this] { timer->Hit("after own destruction"); });
  world.Frames(3, 0.02f);
  EXPECT_TRUE(log.empty());
}

// A socket or HTTP thread keeps posting while the main thread destroys the component and drains.
TEST(BoundPostThreads, PostsRacingDestructionAndEngineShutdown) {
  for (int round = 0; round < 20; ++round) {
    auto w = std::make_unique<TestWorld>();
    std::vector<std::string> log;
    Timer* timer = nullptr;
    w->Load("T", [&](engine::Scene& s) {
      timer = &s.CreateObject("t").AddComponent<Timer>();
      timer->log = &log;
    });
    auto poster = timer->MakeBoundPoster();
    std::atomic<bool> stop{false};
    std::atomic<int> posted{0};
    std::thread worker([&, poster] {
      while (!stop.load() && posted.load() < 20000) {
        poster.Post([timer] { timer->Hit("tick"); });
        ++posted;
      }
    });
    while (posted.load() < 50) std::this_thread::yield();
    w->Frames(2, 0.02f);
    engine::DestroyImmediate(timer->object());
    const int hitsAtDeath = static_cast<int>(log.size());
    w->Frames(2, 0.02f);
    EXPECT_EQ(static_cast<int>(log.size()), hitsAtDeath);
    w.reset();  // the worker may still be posting into the queue the engine leaves behind
    stop = true;
    worker.join();
    EXPECT_FALSE(poster);
  }
}

}  // namespace
