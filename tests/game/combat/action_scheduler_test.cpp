// The action scheduler: starting an action cancels the one before, once; and an action whose
// component has been destroyed is neither read nor cancelled afterwards (it used to be, through a
// dangling pointer).
#include "game/combat/action_scheduler.h"

#include "engine/core/engine.h"
#include "engine/core/object.h"

#include <gtest/gtest.h>

#include <stdexcept>

#include "tests/support/test_world.h"

namespace {

struct Attack : engine::Component, game::IAction {
  int* cancels = nullptr;
  void Cancel() override { ++*cancels; }
};

TEST(ActionScheduler, StartingAnotherCancelsTheOneBeforeOnce) {
  testing_support::TestWorld w;
  engine::Object* o = nullptr;
  w.Load("T", [&](engine::Scene& s) { o = &s.CreateObject("fighter"); });
  auto& scheduler = o->AddComponent<game::ActionScheduler>();
  int firstCancels = 0, secondCancels = 0;
  auto& first = o->AddComponent<Attack>();
  first.cancels = &firstCancels;
  auto& second = o->AddComponent<Attack>();
  second.cancels = &secondCancels;

  scheduler.StartAction(&first);
  scheduler.StartAction(&first);
  EXPECT_EQ(firstCancels, 0) << "the current action again does nothing";
  scheduler.StartAction(&second);
  EXPECT_EQ(firstCancels, 1);
  EXPECT_EQ(scheduler.currentAction(), &second);
  scheduler.CancelCurrentAction();
  EXPECT_EQ(secondCancels, 1);
  EXPECT_EQ(scheduler.currentAction(), nullptr);
}

TEST(ActionScheduler, ADestroyedActionIsForgotten) {
  testing_support::TestWorld w;
  engine::Object* o = nullptr;
  w.Load("T", [&](engine::Scene& s) { o = &s.CreateObject("fighter"); });
  auto& scheduler = o->AddComponent<game::ActionScheduler>();
  int cancels = 0;
  auto& attack = o->AddComponent<Attack>();
  attack.cancels = &cancels;
  scheduler.StartAction(&attack);
  o->engine().DestroyComponentNow(attack);

  // Under ASan the old raw pointer made this a heap-use-after-free in StartAction.
  EXPECT_EQ(scheduler.currentAction(), nullptr);
  int nextCancels = 0;
  auto& next = o->AddComponent<Attack>();
  next.cancels = &nextCancels;
  scheduler.StartAction(&next);
  EXPECT_EQ(cancels, 0);
  EXPECT_EQ(scheduler.currentAction(), &next);
}

TEST(ActionScheduler, AnActionThatIsNoComponentIsRefused) {
  struct Loose : game::IAction {
    void Cancel() override {}
  } loose;
  testing_support::TestWorld w;
  engine::Object* o = nullptr;
  w.Load("T", [&](engine::Scene& s) { o = &s.CreateObject("fighter"); });
  auto& scheduler = o->AddComponent<game::ActionScheduler>();
  EXPECT_THROW(scheduler.StartAction(&loose), std::invalid_argument);
  EXPECT_EQ(scheduler.currentAction(), nullptr);
}

}  // namespace
