// Entry points the engine calls outside a component's callback (scene signals, load completion,
// scene builders, background tasks, main-thread work) run inside the same guard: a throw is logged
// as "EXCEPTION " + message with where it came from, the other handlers still run, and nothing
// escapes into the frame loop.
#include <gtest/gtest.h>

#include <functional>
#include <stdexcept>
#include <string>

#include "tests/support/test_world.h"

using testing_support::TestWorld;

namespace {

struct EntryCase {
  const char* name;
  // Makes the entry point throw; returns what drives it (a frame, a load, ...).
  std::function<std::function<void()>(TestWorld&, int& laterHandlerCalls)> arrange;
  const char* where;
};

const EntryCase kEntries[] = {
    {"SceneLoaded",
     [](TestWorld& w, int& later) {
       w.engine.scenes().sceneLoaded.Connect(
           [](engine::Scene&, engine::LoadSceneMode) { throw std::runtime_error("boom"); });
       w.engine.scenes().sceneLoaded.Connect(
           [&later](engine::Scene&, engine::LoadSceneMode) { ++later; });
       return std::function<void()>([&w] { w.engine.scenes().LoadSceneNow("Next"); });
     },
     "  in sceneLoaded"},
    {"SceneUnloaded",
     [](TestWorld& w, int& later) {
       w.engine.scenes().sceneUnloaded.Connect([](engine::Scene&) { throw 42; });
       w.engine.scenes().sceneUnloaded.Connect([&later](engine::Scene&) { ++later; });
       return std::function<void()>([&w] {
         w.engine.scenes().LoadScene("Next");
         w.Frames(1);
       });
     },
     "  in sceneUnloaded"},
    {"LoadCompleted",
     [](TestWorld& w, int& later) {
       auto op = w.engine.scenes().LoadSceneAsync("Next");
       op->completed.Connect([](engine::AsyncOperation&) { throw std::runtime_error("boom"); });
       op->completed.Connect([&later](engine::AsyncOperation&) { ++later; });
       return std::function<void()>([&w, op] { w.Frames(3); });
     },
     "  in scene load completed"},
    {"SceneBuilder",
     [](TestWorld& w, int& later) {
       w.engine.scenes().Register("Broken", [&later](engine::Scene& s) {
         s.CreateObject("half");
         ++later;  // what was built before the throw still loads
         throw std::runtime_error("boom");
       });
       return std::function<void()>([&w] { w.engine.scenes().LoadSceneNow("Broken"); });
     },
     "  in building scene \"Broken\""},
    {"BackgroundTask",
     [](TestWorld& w, int& later) {
       w.engine.tasks().Run([] { throw std::runtime_error("boom"); });
       w.engine.tasks().Run([&later] { ++later; });
       return std::function<void()>([&w] { w.Frames(1); });
     },
     "  in background task"},
    {"MainThreadWork",
     [](TestWorld& w, int& later) {
       w.engine.mainThread().Post([] { throw 42; });
       w.engine.mainThread().Post([&later] { ++later; });
       return std::function<void()>([&w] { w.Frames(1); });
     },
     "  in main-thread work"},
};

class GuardedEntry : public ::testing::TestWithParam<EntryCase> {};

TEST_P(GuardedEntry, ThrowIsLoggedAndTheRunGoesOn) {
  TestWorld w;
  w.Load("T");
  w.engine.scenes().Register("Next", [](engine::Scene& s) { s.CreateObject("n"); });
  int later = 0;
  // Capture before arranging: a background task may throw before `drive` runs.
  engine::ConsoleCapture console;
  auto drive = GetParam().arrange(w, later);
  EXPECT_NO_THROW(drive());
  EXPECT_EQ(later, 1);
  const auto texts = console.Texts();
  ASSERT_GE(texts.size(), 2u);
  EXPECT_TRUE(texts[0] == "EXCEPTION boom" || texts[0] == "EXCEPTION of unknown type") << texts[0];
  EXPECT_EQ(texts[1], GetParam().where);
  EXPECT_NO_THROW(w.Frames(2));
}

INSTANTIATE_TEST_SUITE_P(Entries, GuardedEntry, ::testing::ValuesIn(kEntries),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
