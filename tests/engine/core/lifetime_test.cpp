// Object lifetime: Refs, destruction timing, lookups, templates and objects kept across loads.
#include <gtest/gtest.h>

#include "tests/support/test_world.h"

using engine::Component;
using engine::Object;
using engine::Ref;
using testing_support::TestWorld;

namespace {

// Records what Awake sees: the object's component count goes into seenSiblings, which stays -1
// until Awake has run.
struct Probe : Component {
  // Borrowed pointer to a counter owned by the test. It may stay null, as in the lookup test, and
  // then Awake counts nothing.
  int* awakeCount = nullptr;
  int seenSiblings = -1;
  void Awake() override {
    if (awakeCount) ++*awakeCount;
    // Awake runs after the whole template is built, so siblings set up later are visible.
    seenSiblings = static_cast<int>(object().components().size());
  }
};
struct Other : Component {};

// Steps frames of 0.02 s until the Ref reads null and compares the number of frames with the
// expected one.
TEST(Lifetime, RefReadsNullAfterDestroyTakesEffect) {
  struct Case {
    const char* name;
    float delay;
    int framesUntilGone;  // frames after the call until the Ref reads null
  };
  // With a delay of 0.09 s, four frames reach only 0.08 s and the fifth reaches 0.10 s, hence 5. A
  // delay of 0 takes effect within the first frame.
  const Case cases[] = {{"end of frame", 0, 1}, {"after delay", 0.09f, 5}};
  for (const auto& c : cases) {
    TestWorld w;
    Object* o = nullptr;
    w.Load("T", [&](engine::Scene& s) { o = &s.CreateObject("x"); });
    Ref<Object> ref(o);
    Ref<Probe> comp(o->AddComponent<Probe>());
    engine::Destroy(*o, c.delay);
    EXPECT_TRUE(ref) << c.name << ": still there until it takes effect";
    int frames = 0;
    // The cap turns a Ref that never clears into a failed comparison with 100 instead of an
    // endless loop.
    while (ref && frames < 100) {
      w.Frames(1, 0.02f);
      ++frames;
    }
    EXPECT_EQ(frames, c.framesUntilGone) << c.name;
    EXPECT_FALSE(comp) << c.name << ": components go with their object";
  }
}

TEST(Lifetime, DestroyImmediateAndChildren) {
  TestWorld w;
  Object* parent = nullptr;
  Object* child = nullptr;
  w.Load("T", [&](engine::Scene& s) {
    parent = &s.CreateObject("p");
    child = &s.CreateObject("c", &parent->transform());
  });
  Ref<Object> c(child);
  // No frame is stepped after this call, so the child and the scene's object list must already be
  // cleared when it returns.
  engine::DestroyImmediate(*parent);
  EXPECT_FALSE(c);
  EXPECT_TRUE(w.engine.scenes().GetActiveScene()->objects().empty());
}

TEST(Lifetime, LookupsByNameTagAndKind) {
  TestWorld w;
  w.Load("T", [&](engine::Scene& s) {
    auto& a = s.CreateObject("Player One");
    a.tag = "Player";
    a.AddComponent<Probe>();
    auto& b = s.CreateObject("Bot");
    b.tag = "Bot";
    b.AddComponent<Other>();
    auto& hidden = s.CreateObject("Hidden");
    // Shares its tag with the active Bot, so the count of 1 below shows that the tag lookup skips
    // inactive objects too.
    hidden.tag = "Bot";
    hidden.SetActive(false);
  });
  EXPECT_NE(Object::Find("Bot"), nullptr);
  EXPECT_EQ(Object::Find("Hidden"), nullptr) << "inactive objects are not found";
  EXPECT_EQ(Object::FindWithTag("Player")->name(), "Player One");
  EXPECT_EQ(Object::FindGameObjectsWithTag("Bot").size(), 1u);
  EXPECT_NE(w.engine.FindObjectOfType<Other>(), nullptr);
  EXPECT_EQ(w.engine.FindObjectsOfType<Probe>().size(), 1u);
  // No frame runs before the next lookup. Find stops returning the object as soon as it is marked,
  // while a Ref to it would still read non-null until the destruction takes effect.
  engine::Destroy(*Object::Find("Bot"));
  EXPECT_EQ(Object::Find("Bot"), nullptr) << "marked objects are no longer found";
}

TEST(Lifetime, TemplatesAwakeAfterTheWholeObjectIsBuilt) {
  TestWorld w;
  w.Load("T");
  int awakes = 0;
  engine::Template t{"Spark", [&](Object& o) {
                       // The counter is assigned after AddComponent returns, so it is counted only
                       // because Awake waits for the builder to end. An Awake run inside
                       // AddComponent would find a null pointer and see one component instead of
                       // two.
                       o.AddComponent<Probe>().awakeCount = &awakes;
                       o.AddComponent<Other>();
                       Object::Create("loose");  // a side object still lands in the scene
                     }};
  Object& a = engine::Instantiate(t, {1, 2, 3}, engine::Euler(0, 90, 0));
  Object& b = engine::Instantiate(t, {4, 5, 6}, engine::kIdentity);
  EXPECT_EQ(awakes, 2);
  EXPECT_EQ(a.GetComponent<Probe>()->seenSiblings, 2);
  EXPECT_EQ(a.transform().position(), (engine::Vec3{1, 2, 3}));
  // A yaw of 90 degrees turns the forward axis from +z to +x.
  EXPECT_NEAR(a.transform().forward().x, 1.0f, 1e-5f);
  EXPECT_NE(&a, &b);
  EXPECT_EQ(a.name(), "Spark");
}

TEST(Lifetime, KeptObjectsSurviveSceneLoads) {
  TestWorld w;
  w.engine.scenes().Register("A", [](engine::Scene& s) { s.CreateObject("fromA"); });
  w.engine.scenes().Register("B", [](engine::Scene& s) { s.CreateObject("fromB"); });
  w.engine.scenes().LoadSceneNow("A");
  Object* kept = Object::Find("fromA");
  auto& child = Object::Create("child");
  child.transform().SetParent(&kept->transform());
  // Called on the child on purpose: the parent, which came from scene A, has to survive the load
  // as well.
  engine::DontDestroyOnLoad(child);  // keeps the whole tree from its root
  Ref<Object> keptRef(kept);
  w.engine.scenes().Register("A2", [](engine::Scene& s) { s.CreateObject("other"); });
  // LoadScene only requests the switch; the frame stepped next carries it out.
  w.engine.scenes().LoadScene("B");
  w.Frames(1);
  EXPECT_TRUE(keptRef);
  EXPECT_NE(Object::Find("child"), nullptr);
  EXPECT_NE(Object::Find("fromB"), nullptr);
  EXPECT_EQ(&keptRef->scene(), &w.engine.scenes().persistentScene());
}

TEST(Transform, HierarchyAndEuler) {
  TestWorld w;
  w.Load("T");
  auto& p = Object::Create("p");
  auto& c = Object::Create("c");
  p.transform().SetPosition({10, 0, 0});
  p.transform().SetRotation(engine::Euler(0, 90, 0));
  // Passing false keeps the local values instead of the world pose. The parent's 90 degree yaw
  // turns local (0, 0, 1) into (1, 0, 0), which added to the parent's (10, 0, 0) gives x = 11 and
  // z = 0.
  c.transform().SetParent(&p.transform(), false);
  c.transform().SetLocalPosition({0, 0, 1});
  const auto pos = c.transform().position();
  EXPECT_NEAR(pos.x, 11, 1e-5f);
  EXPECT_NEAR(pos.z, 0, 1e-5f);
  EXPECT_EQ(p.transform().Find("c"), &c.transform());
  const auto keep = c.transform().position();
  // Passing true keeps the world pose, so detaching must not move the object.
  c.transform().SetParent(nullptr, true);
  EXPECT_NEAR(glm::distance(c.transform().position(), keep), 0, 1e-5f);

  // Different angle triples can describe one rotation, such as 270 and -90 degrees, so the round
  // trip is compared as quaternions. The absolute value is needed because q and -q are the same
  // rotation.
  const engine::Vec3 angles[] = {{0, 0, 0}, {10, 20, 30}, {0, 270, 0}, {350, 45, 5}, {30, 180, 0}};
  for (const auto& a : angles) {
    const engine::Vec3 back = engine::ToEuler(engine::Euler(a));
    const engine::Quat q1 = engine::Euler(a), q2 = engine::Euler(back);
    EXPECT_NEAR(std::abs(glm::dot(q1, q2)), 1.0f, 1e-4f) << a.x << "," << a.y << "," << a.z;
  }
}

TEST(Transform, VersionChangesWhenAnAncestorMoves) {
  TestWorld w;
  w.Load("T");
  auto& p = Object::Create("p");
  auto& c = Object::Create("c");
  c.transform().SetParent(&p.transform());
  const auto v = c.transform().version();
  p.transform().SetPosition({1, 0, 0});
  EXPECT_NE(c.transform().version(), v);
}

}  // namespace
