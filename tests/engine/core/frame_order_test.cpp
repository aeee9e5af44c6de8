// The frame order seen by components: a recorder lists its callbacks over a few frames.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "tests/support/test_world.h"

using engine::Component;
using engine::Object;
using testing_support::TestWorld;

namespace {

// Recorders write here through a global because they are built inside scene callbacks. While it is
// null their notes are dropped, which covers callbacks that arrive when the world is torn down
// after TearDown.
std::vector<std::string>* gLog = nullptr;

class Recorder : public Component {
 public:
  explicit Recorder(std::string id) : mId(std::move(id)) {}
  void Awake() override { Note("Awake"); }
  void OnEnable() override { Note("OnEnable"); }
  void Start() override { Note("Start"); }
  void FixedUpdate() override { Note("FixedUpdate"); }
  void Update() override {
    // The note goes in before the hook runs, so whatever the hook causes, such as another object's
    // Awake, is listed after this Update.
    Note("Update");
    if (onUpdate) onUpdate();
  }
  void LateUpdate() override { Note("LateUpdate"); }
  void OnGUI() override { Note("OnGUI"); }
  void OnDisable() override { Note("OnDisable"); }
  void OnDestroy() override { Note("OnDestroy"); }
  std::function<void()> onUpdate;

 private:
  void Note(const char* what) {
    if (gLog) gLog->push_back(mId + "." + what);
  }
  std::string mId;
};

class FrameOrderTest : public ::testing::Test {
 protected:
  void SetUp() override { gLog = &log; }
  void TearDown() override { gLog = nullptr; }
  std::vector<std::string> log;
  // Declared after the log, so it is destroyed first and the log outlives every recorder.
  TestWorld world;
};

TEST_F(FrameOrderTest, OneFrameRunsEveryPhaseInOrder) {
  world.Load("T", [](engine::Scene& s) { s.CreateObject("a").AddComponent<Recorder>("a"); });
  // Loading a scene runs only Awake and OnEnable. Start waits for the first frame.
  EXPECT_EQ(log, (std::vector<std::string>{"a.Awake", "a.OnEnable"}));
  log.clear();
  // The frame lasts exactly one fixed step of 0.02 s, so FixedUpdate appears once.
  world.Frames(1, 0.02f);
  EXPECT_EQ(log, (std::vector<std::string>{"a.Start", "a.FixedUpdate", "a.Update", "a.LateUpdate",
                                           "a.OnGUI"}));
}

TEST_F(FrameOrderTest, FixedStepsFollowElapsedTime) {
  world.Load("T", [](engine::Scene& s) { s.CreateObject("a").AddComponent<Recorder>("a"); });
  struct Case {
    float dt;
    int fixedSteps;
  };
  // Accumulated: 0.01 -> 0, 0.01 -> 1 (0.02), 0.05 -> 2 (+0.01 left), 0.03 -> 2.
  const Case cases[] = {{0.01f, 0}, {0.01f, 1}, {0.05f, 2}, {0.03f, 2}};
  // Time left over from one frame must carry into the next. The last case shows it: 0.03 s alone
  // holds one step, but with the 0.01 s left before it there are two.
  for (const auto& c : cases) {
    log.clear();
    world.Frames(1, c.dt);
    EXPECT_EQ(std::count(log.begin(), log.end(), "a.FixedUpdate"), c.fixedSteps) << "dt " << c.dt;
  }
}

TEST_F(FrameOrderTest, CreatedMidFrameStartsNextFrame) {
  Recorder* a = nullptr;
  world.Load("T", [&](engine::Scene& s) { a = &s.CreateObject("a").AddComponent<Recorder>("a"); });
  world.Frames(1);
  bool spawned = false;
  a->onUpdate = [&] {
    // The hook runs on each Update, so without the flag the second frame would create another b
    // and spoil the expected list.
    if (spawned) return;
    spawned = true;
    Object::Create("b").AddComponent<Recorder>("b");
  };
  log.clear();
  world.Frames(1, 0.01f);
  // Awake and OnEnable run inside the creating call, in the middle of a's Update. Start is held
  // back, and b gets no LateUpdate or OnGUI in this frame either.
  EXPECT_EQ(log, (std::vector<std::string>{"a.Update", "b.Awake", "b.OnEnable", "a.LateUpdate",
                                           "a.OnGUI"}));
  log.clear();
  world.Frames(1, 0.01f);
  // The second 0.01 s completes a fixed step, so FixedUpdate appears here and not in the frame
  // before. Start comes ahead of it, and each phase visits both objects before the next phase
  // begins.
  EXPECT_EQ(log, (std::vector<std::string>{"b.Start", "a.FixedUpdate", "b.FixedUpdate", "a.Update",
                                           "b.Update", "a.LateUpdate", "b.LateUpdate", "a.OnGUI",
                                           "b.OnGUI"}));
}

TEST_F(FrameOrderTest, DestroyedMidFrameLeavesAtEndOfFrame) {
  Recorder* a = nullptr;
  Recorder* b = nullptr;
  world.Load("T", [&](engine::Scene& s) {
    a = &s.CreateObject("a").AddComponent<Recorder>("a");
    b = &s.CreateObject("b").AddComponent<Recorder>("b");
  });
  world.Frames(1);
  // The raw pointer dangles once b is destroyed, whereas the Ref turns false, so both the hook and
  // the check after the frame go through it.
  engine::Ref<Object> bRef(b->object());
  a->onUpdate = [&] {
    if (bRef) engine::Destroy(*bRef);
  };
  log.clear();
  world.Frames(1, 0.01f);
  // b no longer updates once marked, and goes at the end of the frame.
  EXPECT_EQ(log, (std::vector<std::string>{"a.Update", "b.Update", "a.LateUpdate", "b.LateUpdate",
                                           "a.OnGUI", "b.OnGUI", "b.OnDisable", "b.OnDestroy"}));
  EXPECT_FALSE(bRef);
  EXPECT_EQ(Object::Find("b"), nullptr);
}

TEST_F(FrameOrderTest, ActivationCallsEnableAndDisable) {
  Recorder* a = nullptr;
  world.Load("T", [&](engine::Scene& s) {
    auto& parent = s.CreateObject("p");
    auto& child = s.CreateObject("c", &parent.transform());
    // The child must be inactive before the component is added, or Awake and OnEnable would run at
    // once.
    child.SetActive(false);
    a = &child.AddComponent<Recorder>("c");
  });
  EXPECT_TRUE(log.empty()) << "an inactive object is not awoken";
  a->object().SetActive(true);
  EXPECT_EQ(log, (std::vector<std::string>{"c.Awake", "c.OnEnable"}));
  log.clear();
  // Switching off the parent reaches the child's component even though the child itself was never
  // switched off again.
  Object::Find("p")->SetActive(false);
  EXPECT_EQ(log, (std::vector<std::string>{"c.OnDisable"}));
  EXPECT_FALSE(a->isActiveAndEnabled());
  log.clear();
  world.Frames(1);
  EXPECT_TRUE(log.empty()) << "inactive components get no frame callbacks";
}

TEST_F(FrameOrderTest, ExceptionInOneComponentDoesNotStopTheFrame) {
  Recorder* a = nullptr;
  world.Load("T", [&](engine::Scene& s) {
    a = &s.CreateObject("a").AddComponent<Recorder>("a");
    s.CreateObject("b").AddComponent<Recorder>("b");
  });
  world.Frames(1);
  // The hook is set after a first frame has run, so the exception comes from an ordinary Update
  // and not from the frame that also runs Start.
  a->onUpdate = [] { throw std::runtime_error("boom"); };
  engine::ConsoleCapture console;
  log.clear();
  world.Frames(1, 0.01f);
  // Object a was created first and updates before b, so finding b's Update shows that the loop
  // went on after the throw.
  EXPECT_NE(std::find(log.begin(), log.end(), "b.Update"), log.end());
  EXPECT_TRUE(console.Contains("EXCEPTION boom"));
  // The logged error also names the object and the callback it came from.
  EXPECT_TRUE(console.Contains("  in a Update"));
}

}  // namespace
