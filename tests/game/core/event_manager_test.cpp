// The event bus: listener identity, raise order and its fixed list, absent parameters, failing
// listeners, the missing-bus error and survival across scene loads.
#include "game/core/event_manager.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "tests/support/test_world.h"

using engine::Component;
using engine::ConsoleCapture;
using game::EventManager;
using game::Events;
using game::Listener;
using game::ParamDict;
using testing_support::TestWorld;

namespace {

// The exact text is part of what is tested; each operation attempted without a bus must log it.
constexpr const char* kNoBusError =
    "There needs to be one active EventManager script on a GameObject in your scene.";

// Records every call as "<name>:<event>" so order and count show in one vector.
std::vector<std::string>* gCalls = nullptr;

struct Recorder : Component {
  std::string label;
  // A marker that is neither null nor a real object, so a listener that received null can be told
  // from one that was never called. It must not be dereferenced.
  ParamDict* seen = reinterpret_cast<ParamDict*>(1);
  void OnPortal(ParamDict* p) {
    seen = p;
    gCalls->push_back(label + ":portal");
  }
  void OnReset(ParamDict*) { gCalls->push_back(label + ":reset"); }
};

// A level component that subscribes when it starts and leaves when destroyed.
struct LevelListener : Component {
  // Subscribing here rather than at creation means a test must let a frame pass after the load
  // before it raises the event.
  void Start() override {
    EventManager::StartListening(Events::RESET_BOTS, Listener::Of(this, &LevelListener::OnReset));
  }
  // Builds a new Listener instead of keeping the first one. This works because listeners are
  // matched by target and method.
  void OnDestroy() override {
    EventManager::StopListening(Events::RESET_BOTS, Listener::Of(this, &LevelListener::OnReset));
  }
  void OnReset(ParamDict*) { gCalls->push_back("level:reset"); }
};

// Gives each test a bus and two recorders in a loaded scene. The recorders write through gCalls,
// which is valid only between SetUp and TearDown.
class EventBusTest : public ::testing::Test {
 protected:
  void SetUp() override {
    gCalls = &calls;
    world.Load("Menu", [this](engine::Scene& s) {
      s.CreateObject("EventManager").AddComponent<EventManager>();
      a = &s.CreateObject("a").AddComponent<Recorder>();
      b = &s.CreateObject("b").AddComponent<Recorder>();
    });
    a->label = "a";
    b->label = "b";
  }
  void TearDown() override { gCalls = nullptr; }

  // Declared before world and therefore destroyed after it.
  std::vector<std::string> calls;
  TestWorld world;
  // Both recorders belong to the menu scene, so these pointers dangle once another scene replaces
  // it or the object is destroyed.
  Recorder* a = nullptr;
  Recorder* b = nullptr;
};

TEST_F(EventBusTest, ListenersAreIdentifiedByTargetAndMethod) {
  EventManager::StartListening(Events::PORTAL_ENTERED, Listener::Of(a, &Recorder::OnPortal));
  EventManager::StartListening(Events::PORTAL_ENTERED, Listener::Of(b, &Recorder::OnPortal));
  // Subscribing the same target and method twice is not merged: a is called twice, in the order of
  // subscription.
  EventManager::StartListening(Events::PORTAL_ENTERED, Listener::Of(a, &Recorder::OnPortal));
  EventManager::TriggerEvent(Events::PORTAL_ENTERED);
  EXPECT_EQ(calls, (std::vector<std::string>{"a:portal", "b:portal", "a:portal"}));

  // A fresh value for the same target and method removes the last of the two; another method of
  // the same target, or the same method of another target, removes nothing.
  calls.clear();
  EventManager::StopListening(Events::PORTAL_ENTERED, Listener::Of(a, &Recorder::OnPortal));
  EventManager::StopListening(Events::PORTAL_ENTERED, Listener::Of(a, &Recorder::OnReset));
  EventManager::StopListening(Events::RESET_BOTS, Listener::Of(b, &Recorder::OnPortal));
  EventManager::TriggerEvent(Events::PORTAL_ENTERED);
  // The order shows which entry went: removing the first of a, b, a would have left b before a.
  EXPECT_EQ(calls, (std::vector<std::string>{"a:portal", "b:portal"}));
}

TEST_F(EventBusTest, ParametersAreSharedAndMayBeAbsent) {
  EventManager::StartListening(Events::PORTAL_ENTERED, Listener::Of(a, &Recorder::OnPortal));
  EventManager::StartListening(Events::PORTAL_ENTERED, Listener::Of(b, &Recorder::OnPortal));
  // Null reaches the listeners as it is; the marker in seen would still be there had they not been
  // called.
  EventManager::TriggerEvent(Events::PORTAL_ENTERED, nullptr);
  EXPECT_EQ(a->seen, nullptr);
  EXPECT_EQ(b->seen, nullptr);

  // The first listener's change is what the second one reads.
  ParamDict params{{"bonusType", game::BonusType::NONE}};
  // Custom listeners are identified by the target and a number, here 1 and 2, since a lambda has
  // no method to compare.
  EventManager::StartListening(Events::UPGRADE_PICKED_UP,
                               Listener::Custom(this, 1, [](ParamDict* p) {
                                 // This check lets the raise without parameters at the end get
                                 // past the first listener, so the exception there comes from the
                                 // second one's read.
                                 if (p != nullptr)
                                   (*p)["bonusType"] = game::BonusType::HEALTH_RESTORE;
                               }));
  game::BonusType second = game::BonusType::NONE;
  EventManager::StartListening(Events::UPGRADE_PICKED_UP,
                               Listener::Custom(this, 2, [&](ParamDict* p) {
                                 second = game::Param<game::BonusType>(p, "bonusType");
                               }));
  // The caller's own dictionary is passed by pointer, so the NONE it starts with has become
  // HEALTH_RESTORE when the second listener reads it.
  EventManager::TriggerEvent(Events::UPGRADE_PICKED_UP, &params);
  EXPECT_EQ(second, game::BonusType::HEALTH_RESTORE);

  // A raise without the key a listener reads fails at the raiser.
  EXPECT_THROW(EventManager::TriggerEvent(Events::UPGRADE_PICKED_UP, nullptr), std::out_of_range);
}

// The first listener removes b and adds a in the middle of a raise. Neither change affects the
// raise under way, so b is still called and a is not; the next raise shows both changes.
TEST_F(EventBusTest, TheListOfARaiseIsFixedWhenItBegins) {
  bool added = false;
  EventManager::StartListening(
      Events::RESET_BOTS, Listener::Custom(this, 1, [&](ParamDict*) {
        calls.push_back("first");
        EventManager::StopListening(Events::RESET_BOTS, Listener::Of(b, &Recorder::OnReset));
        // The listener runs on both raises. Without this flag the second would subscribe a once
        // more.
        if (!added) {
          added = true;
          EventManager::StartListening(Events::RESET_BOTS, Listener::Of(a, &Recorder::OnReset));
        }
      }));
  EventManager::StartListening(Events::RESET_BOTS, Listener::Of(b, &Recorder::OnReset));
  EventManager::TriggerEvent(Events::RESET_BOTS);
  EXPECT_EQ(calls, (std::vector<std::string>{"first", "b:reset"}));
  calls.clear();
  EventManager::TriggerEvent(Events::RESET_BOTS);
  EXPECT_EQ(calls, (std::vector<std::string>{"first", "a:reset"}));
}

TEST_F(EventBusTest, AFailingListenerStopsTheRaise) {
  EventManager::StartListening(Events::WAVE_COMPLETED, Listener::Custom(this, 1, [](ParamDict*) {
                                 throw std::runtime_error("listener failed");
                               }));
  EventManager::StartListening(Events::WAVE_COMPLETED, Listener::Of(b, &Recorder::OnReset));
  // The exception passes through TriggerEvent to whoever raised the event, and b, which comes
  // later in the list, is not called.
  EXPECT_THROW(EventManager::TriggerEvent(Events::WAVE_COMPLETED), std::runtime_error);
  EXPECT_TRUE(calls.empty());
}

TEST_F(EventBusTest, EmptyOrUnknownEventsDoNothingAndReportNothing) {
  ConsoleCapture console;
  EventManager::StartListening(Events::RESET_BOTS, Listener::Of(a, &Recorder::OnReset));
  EventManager::StopListening(Events::RESET_BOTS, Listener::Of(a, &Recorder::OnReset));
  // Two kinds of silence are covered: this event has an entry with no listeners left, while
  // SPELL_FIRED was never subscribed to at all.
  EventManager::TriggerEvent(Events::RESET_BOTS);
  EventManager::TriggerEvent(Events::SPELL_FIRED);
  EXPECT_TRUE(calls.empty());
  EXPECT_TRUE(console.Lines().empty());
  // The entry stays, emptied.
  EXPECT_EQ(EventManager::instance()->eventDictionary->at(Events::RESET_BOTS).size(), 0u);
}

// The dictionary is created when the bus is first looked up through instance(), so an unset one
// proves that leaving did not look it up.
TEST_F(EventBusTest, StopListeningNeverLooksTheBusUp) {
  EventManager::StopListening(Events::RESET_BOTS, Listener::Of(a, &Recorder::OnReset));
  // Finds the component through the engine, because calling instance() here would itself create
  // the dictionary and spoil the check.
  auto* bus = world.engine.FindObjectOfType<EventManager>();
  ASSERT_NE(bus, nullptr);
  EXPECT_FALSE(bus->eventDictionary.has_value());
}

TEST(EventBusMissing, LogsTheErrorAndAbandonsTheOperation) {
  std::vector<std::string> calls;
  gCalls = &calls;
  TestWorld world;
  world.Load("Empty");
  ConsoleCapture console;
  // Each of the three operations, instance(), StartListening and TriggerEvent, searches for the
  // bus and logs one error, which gives the three lines expected below.
  EXPECT_EQ(EventManager::instance(), nullptr);
  EventManager::StartListening(Events::RESET_BOTS, Listener::Custom(&world, 1, [&](ParamDict*) {
                                 calls.push_back("called");
                               }));
  EventManager::TriggerEvent(Events::RESET_BOTS);
  EXPECT_TRUE(calls.empty());
  const auto lines = console.Lines();
  ASSERT_EQ(lines.size(), 3u);
  for (const auto& l : lines) {
    EXPECT_EQ(l.level, engine::LogLevel::Error);
    EXPECT_EQ(l.text, kNoBusError);
  }
  gCalls = nullptr;
}

TEST_F(EventBusTest, TheBusOutlivesLevelsAndTheirListenersLeaveWithThem) {
  // Fetched before the first level load, so later lookups can be compared with this pointer.
  EventManager* bus = EventManager::instance();
  ASSERT_NE(bus, nullptr);
  world.engine.scenes().Register("Lava", [](engine::Scene& s) {
    s.CreateObject("bot1").AddComponent<LevelListener>();
    s.CreateObject("bot2").AddComponent<LevelListener>();
  });
  world.engine.scenes().Register("Menu2", [](engine::Scene&) {});
  for (int visit = 0; visit < 2; ++visit) {
    world.engine.scenes().LoadScene("Lava");
    world.Frames(2);  // the load, then Start
    EXPECT_EQ(EventManager::instance(), bus);
    calls.clear();
    EventManager::TriggerEvent(Events::RESET_BOTS);
    // Exactly two calls on each visit: a listener left over from the first visit would make the
    // second list longer.
    EXPECT_EQ(calls, (std::vector<std::string>{"level:reset", "level:reset"})) << "visit " << visit;
    world.engine.scenes().LoadScene("Menu2");
    world.Frames(1);
    // Both bots unsubscribed in OnDestroy, which leaves the event's entry in place but empty.
    EXPECT_TRUE(bus->eventDictionary->at(Events::RESET_BOTS).empty());
  }
}

// Listeners that never unsubscribe: their component dies with its scene, or an earlier listener
// of the same raise destroys it. Either way the call must not reach freed memory.
TEST_F(EventBusTest, ListenersOfDestroyedComponentsAreSkippedAndDropped) {
  // Unlike LevelListener it has no OnDestroy, so the bus must notice by itself that the component
  // is gone.
  struct Forgetful : Component {
    void Start() override {
      EventManager::StartListening(Events::RESET_BOTS, Listener::Of(this, &Forgetful::OnReset));
    }
    void OnReset(ParamDict*) { gCalls->push_back(label + ":reset"); }
    std::string label = "forgetful";
  };
  ASSERT_NE(EventManager::instance(), nullptr);  // kept across the loads below
  EventManager::StartListening(Events::RESET_BOTS, Listener::Custom(this, 1, [&](ParamDict*) {
                                 // Destroys b while the raise is under way. The list was fixed
                                 // with b still in it, so each target has to be checked for life
                                 // just before its call.
                                 if (b != nullptr) engine::DestroyImmediate(b->object());
                                 // This listener runs again on the second raise and must not
                                 // destroy the same object twice.
                                 b = nullptr;
                               }));
  EventManager::StartListening(Events::RESET_BOTS, Listener::Of(b, &Recorder::OnReset));
  EventManager::StartListening(Events::RESET_BOTS, Listener::Of(a, &Recorder::OnReset));
  EventManager::TriggerEvent(Events::RESET_BOTS);
  EXPECT_EQ(calls, (std::vector<std::string>{"a:reset"}));
  EventManager::TriggerEvent(Events::RESET_BOTS);
  // Of the three subscriptions the custom one and a remain; the entry of the destroyed b has been
  // dropped.
  EXPECT_EQ(EventManager::instance()->eventDictionary->at(Events::RESET_BOTS).size(), 2u);
  // An empty function is enough to leave, as only the target and the number are compared.
  EventManager::StopListening(Events::RESET_BOTS, Listener::Custom(this, 1, {}));

  // "a" goes with the menu scene without leaving, and so does the bot with its level.
  world.engine.scenes().Register(
      "Lava", [](engine::Scene& s) { s.CreateObject("bot").AddComponent<Forgetful>(); });
  world.engine.scenes().Register("Menu2", [](engine::Scene&) {});
  world.engine.scenes().LoadScene("Lava");
  world.Frames(2);
  world.engine.scenes().LoadScene("Menu2");
  world.Frames(1);
  calls.clear();
  // Both remaining entries, a and the bot, now point at destroyed components. The raise calls
  // neither and clears them out, leaving the list empty.
  EventManager::TriggerEvent(Events::RESET_BOTS);
  EXPECT_TRUE(calls.empty());
  EXPECT_TRUE(EventManager::instance()->eventDictionary->at(Events::RESET_BOTS).empty());
}

TEST_F(EventBusTest, ADestroyedBusIsSoughtAgain) {
  EventManager* first = EventManager::instance();
  ASSERT_NE(first, nullptr);
  EventManager::StartListening(Events::RESET_BOTS, Listener::Of(a, &Recorder::OnReset));
  // Destroys the bus while a is still subscribed to it, so the static access must not go on using
  // the old pointer.
  engine::DestroyImmediate(first->object());
  // No live bus: leaving is harmless and searches nothing.
  EventManager::StopListening(Events::RESET_BOTS, Listener::Of(a, &Recorder::OnReset));

  world.engine.scenes().Register("Menu", [](engine::Scene& s) {
    s.CreateObject("EventManager").AddComponent<EventManager>();
  });
  world.engine.scenes().LoadSceneNow("Menu");
  EventManager* second = EventManager::instance();
  ASSERT_NE(second, nullptr);
  // The new bus starts with no listeners: the subscription made on the first one is not carried
  // over.
  EXPECT_TRUE(second->eventDictionary->empty());
}

}  // namespace
