// Which engine Engine::current() reaches: per thread, whatever order engines die in, and a clear
// fatal error (not a null dereference) on a thread that has none, in every build.
#include "engine/core/engine.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/test_world.h"

using engine::Engine;
using testing_support::TestWorld;

namespace {

// Each destroy list names every index from 0 to 2 once, so all three engines are gone by the end
// of a case.
struct Order {
  const char* name;
  std::vector<int> destroy;  // indexes of the three engines, in the order they go
};

class EngineCurrentOrder : public ::testing::TestWithParam<Order> {};

TEST_P(EngineCurrentOrder, CurrentIsAlwaysALiveEngine) {
  std::vector<std::unique_ptr<TestWorld>> worlds;
  for (int i = 0; i < 3; ++i) worlds.push_back(std::make_unique<TestWorld>());
  std::vector<Engine*> alive;
  for (auto& w : worlds) alive.push_back(&w->engine);
  // The alive list stays in creation order, so its back is the newest survivor. With {0, 1, 2},
  // engine 2 is expected after the first two removals, then null.
  for (int i : GetParam().destroy) {
    // The erase needs the engine's address, which can only be taken while its world still exists,
    // so it comes before the reset.
    std::erase(alive, &worlds[i]->engine);
    worlds[i].reset();
    if (alive.empty()) {
      EXPECT_EQ(Engine::currentOrNull(), nullptr);
    } else {
      EXPECT_EQ(Engine::currentOrNull(), alive.back());
    }
  }
}

const Order kOrders[] = {
    {"Reverse", {2, 1, 0}},
    {"Creation", {0, 1, 2}},
    {"MiddleFirst", {1, 2, 0}},
};
INSTANTIATE_TEST_SUITE_P(Engines, EngineCurrentOrder, ::testing::ValuesIn(kOrders),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(EngineCurrent, FrameMakesItsEngineCurrentAndRestoresTheOther) {
  TestWorld first;
  TestWorld second;
  Engine* seen = nullptr;
  struct Peek : engine::Component {
    Engine** out = nullptr;
    void Update() override { *out = &Engine::current(); }
  };
  // The second world is the newest, so it is current here. Peek can only see the first engine if
  // running that engine's frame switches to it.
  first.Load("T", [&](engine::Scene& s) { s.CreateObject("p").AddComponent<Peek>().out = &seen; });
  first.Frames(2);
  EXPECT_EQ(seen, &first.engine);
  EXPECT_EQ(Engine::currentOrNull(), &second.engine);
}

TEST(EngineCurrent, EachThreadHasItsOwn) {
  TestWorld main;
  Engine* onWorker = nullptr;
  Engine* afterWorker = nullptr;
  std::thread([&] {
    TestWorld worker;
    // The comparison happens on the worker while its world is alive. After the join, only whether
    // the pointer is null matters, since the engine it names is gone.
    onWorker = Engine::currentOrNull() == &worker.engine ? &worker.engine : nullptr;
    { TestWorld nested; }
    afterWorker = Engine::currentOrNull();
    EXPECT_EQ(afterWorker, &worker.engine);
  }).join();
  EXPECT_NE(onWorker, nullptr);
  EXPECT_EQ(Engine::currentOrNull(), &main.engine);
}

TEST(EngineCurrentDeathTest, AThreadWithoutAnEngineGetsAFatalErrorNamingIt) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  TestWorld main;
  // The main thread owns an engine here, so the death also shows that the new thread does not
  // borrow it. The thread is named before the call because the expected message must contain that
  // name.
  EXPECT_DEATH(std::thread([] {
                 pthread_setname_np(pthread_self(), "telemetry");
                 Engine::current();
               }).join(),
               "Engine::current\\(\\) called on a thread that has no engine.*telemetry");
}

}  // namespace
