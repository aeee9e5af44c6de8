// The on-screen joystick: offsets from its centre, the dead zone, the handle, and what a drag,
// a release and a tap report.
#include <gtest/gtest.h>

#include <cmath>
#include <sstream>
#include <string>
#include <vector>

#include "tests/engine/ui/ui_fixture.h"

using engine::Joystick;
using engine::Object;
using engine::Vec2;

namespace {

// Checks an on-screen stick by pressing, moving and releasing a pointer over it, or by calling its
// drag methods from code. The fixture turns the stick's signals into lines of one log, so tests
// compare order as well as values; Str prints an infinite x as (inf,inf), which is what the stick
// fires when it has no aim. The stick stays in its dragging state for a while after a release, so
// tests run frames before the next drag or tap when that state must be over.
std::string Str(Vec2 v) {
  if (std::isinf(v.x)) return "(inf,inf)";
  std::ostringstream s;
  s.precision(3);
  s << "(" << v.x << "," << v.y << ")";
  return s.str();
}

// The stick covers (400, 400)-(600, 600): centre (500, 500), so a pointer 100 pixels right of
// the centre sits on its edge and reads 100 / 200 x 2.5 = 1.25.
class JoystickTest : public ui_test::UiFixture {
 protected:
  void SetUp() override {
    UiFixture::SetUp();
    Object& o = Panel("stick", {400, 400}, {200, 200});
    Object& handle = Place("Image_Handle", {0, 0}, {60, 60}, &o);
    // The handle lies over a corner of the stick; as a raycast target it would be hit there in
    // front of the stick.
    handle.AddComponent<engine::Image>().raycastTarget = false;
    handleRect = handle.GetComponent<engine::UiRect>();
    stick = &o.AddComponent<Joystick>();
    stick->onOutput.Connect([this](Vec2 v) { log.push_back("out" + Str(v)); });
    stick->onLocation.Connect([this](Vec2 v) { log.push_back("loc" + Str(v)); });
    stick->onFire.Connect([this](Vec2 v) { log.push_back("fire" + Str(v)); });
    stick->onRelease.Connect([this](bool r) { log.push_back(r ? "release" : "release(false)"); });
  }
  // Leaves the pointer held at the new place, so the caller decides how the drag ends.
  void Drag(Vec2 fromCentre) {
    input().PointerDown(centre);
    input().PointerMove(centre + fromCentre);
  }

  const Vec2 centre{500, 500};
  Joystick* stick = nullptr;
  engine::UiRect* handleRect = nullptr;
  std::vector<std::string> log;
};

TEST_F(JoystickTest, DragGivesAxesHandleAndOutput) {
  struct Case {
    const char* name;
    Vec2 pointer;  // from the centre, in pixels
    bool invertX;
    float horizontal, vertical;
    Vec2 handle;
    std::vector<std::string> reported;  // by the move
  };
  // The offset / 200 x 2.5 is the raw value: 15 pixels give 0.1875, still in the dead zone, and 20
  // give 0.25, outside it. The handle uses that value cut to length 1, at 50 pixels per unit, so
  // (100, 100) reports (1.25, 1.25) but puts the handle at 0.7071 x 50 = 35.355 on both axes. In
  // the dead zone the handle still moves: 0.1875 x 50 = 9.375. The loc entry is the handle
  // position from before the move, hence (0,0).
  const Case cases[] = {
      {"centre", {0, 0}, false, 0, 0, {0, 0}, {}},
      {"inside the dead zone", {15, -15}, false, 0, 0, {9.375f, -9.375f}, {}},
      {"just outside on one axis",
       {20, 0},
       false,
       0.25f,
       0,
       {12.5f, 0},
       {"out(0.25,0)", "loc(0,0)"}},
      {"edge", {100, 0}, false, 1, 0, {50, 0}, {"out(1.25,0)", "loc(0,0)"}},
      {"beyond the edge clamps the axes, not the output",
       {300, 0},
       false,
       1,
       0,
       {50, 0},
       {"out(3.75,0)", "loc(0,0)"}},
      {"diagonal edge",
       {100, 100},
       false,
       0.7071f,
       0.7071f,
       {35.355f, 35.355f},
       {"out(1.25,1.25)", "loc(0,0)"}},
      {"down", {0, -60}, false, 0, -0.75f, {0, -37.5f}, {"out(0,-0.75)", "loc(0,0)"}},
      {"inverted x", {100, 0}, true, -1, 0, {50, 0}, {"out(-1.25,0)", "loc(0,0)"}},
  };
  for (const Case& c : cases) {
    stick->invertXOutputValue = c.invertX;
    input().PointerDown(centre);
    // Cleared after the press, so the log holds only what the move reports.
    log.clear();
    input().PointerMove(centre + c.pointer);
    EXPECT_NEAR(stick->Horizontal(), c.horizontal, 1e-3) << c.name;
    EXPECT_NEAR(stick->Vertical(), c.vertical, 1e-3) << c.name;
    EXPECT_NEAR(stick->handlePosition().x, c.handle.x, 1e-3) << c.name;
    EXPECT_NEAR(stick->handlePosition().y, c.handle.y, 1e-3) << c.name;
    EXPECT_EQ(handleRect->anchoredPosition, stick->handlePosition()) << c.name;
    EXPECT_EQ(log, c.reported) << c.name;
    EXPECT_TRUE(stick->isDragging()) << c.name;
    input().PointerUp(centre + c.pointer);
    EXPECT_EQ(stick->handlePosition(), Vec2(0, 0)) << c.name;
    EXPECT_EQ(stick->Horizontal(), 0) << c.name;
    world.Frames(10);  // past the drag reset
  }
}

TEST_F(JoystickTest, ReleaseFiresOnceThenReportsZero) {
  stick->magnitudeMultiplier = 2;
  Drag({100, 0});
  input().PointerMove(centre + Vec2{0, 100});
  log.clear();
  input().PointerUp(centre + Vec2{0, 100});
  // Raw 1.25 x multiplier 2 gives 2.5, aimed by the last move; loc gives the handle's place before
  // it springs back.
  EXPECT_EQ(log, (std::vector<std::string>{"fire(0,2.5)", "release", "out(0,0)", "loc(0,50)"}));

  // Sliding back into the dead zone reports nothing, and the release then aims nowhere.
  world.Frames(10);
  Drag({100, 0});
  log.clear();
  // 8 pixels read 0.1 and put the handle at 5; the earlier aim to the right is dropped, not fired.
  input().PointerMove(centre + Vec2{8, 0});
  EXPECT_TRUE(log.empty());
  input().PointerUp(centre + Vec2{8, 0});
  EXPECT_EQ(log, (std::vector<std::string>{"fire(inf,inf)", "release", "out(0,0)", "loc(5,0)"}));
}

TEST_F(JoystickTest, TapFiresStraightAheadOnceAndDragResetsAfterADelay) {
  // A press reports nothing; a tap, even off-centre, casts straight ahead and is no drag.
  input().PointerDown(centre + Vec2{60, 0});
  EXPECT_TRUE(log.empty());
  input().PointerUp(centre + Vec2{60, 0});
  EXPECT_EQ(log, (std::vector<std::string>{"fire(inf,inf)", "release"}));
  EXPECT_FALSE(stick->isDragging());

  // After a drag the release fires, and for 100 ms a click is not a second tap.
  Drag({100, 0});
  log.clear();
  input().PointerUp(centre + Vec2{100, 0});
  EXPECT_EQ(log, (std::vector<std::string>{"fire(1.25,0)", "release", "out(0,0)", "loc(50,0)"}));
  EXPECT_TRUE(stick->isDragging());
  // 50 ms is still inside the delay; the next 60 ms bring the total to 110 and end it.
  world.Frames(1, 0.05f);
  stick->Click();
  EXPECT_EQ(log.size(), 4u);
  world.Frames(1, 0.06f);
  EXPECT_FALSE(stick->isDragging());
  stick->Click();
  EXPECT_EQ(log.back(), "release");
  EXPECT_EQ(log.size(), 6u);
}

TEST_F(JoystickTest, ScriptedDragFollowsTheSameContract) {
  stick->magnitudeMultiplier = 2;
  stick->DragOffset({0.1f, -0.1f});  // dead zone
  EXPECT_TRUE(log.empty());
  EXPECT_TRUE(stick->isDragging());
  // Offsets given in code are already in stick units: -1 x multiplier 2 is -2, with no 2.5 factor.
  // The loc entry (5,-5) is where the dead-zone call left the handle.
  stick->DragOffset({0, -1});
  stick->EndDrag();
  EXPECT_EQ(log, (std::vector<std::string>{"out(0,-2)", "loc(5,-5)", "fire(0,-2)", "release",
                                           "out(0,0)", "loc(0,-50)"}));
  stick->EndDrag();  // nothing held
  EXPECT_EQ(log.size(), 6u);
}

TEST_F(JoystickTest, SpellStickIgnoresInputAfterFiringUntilEnabled) {
  stick->disableOnFire = true;
  Drag({100, 0});
  input().PointerUp(centre + Vec2{100, 0});
  EXPECT_FALSE(stick->interactable);
  // Lets the drag state run out, so the silence below comes from interactable alone.
  world.Frames(10);
  log.clear();
  Drag({100, 0});
  input().PointerUp(centre + Vec2{100, 0});
  input().Tap(centre);
  EXPECT_TRUE(log.empty());
  EXPECT_EQ(stick->handlePosition(), Vec2(0, 0));

  stick->interactable = true;
  input().Tap(centre);
  EXPECT_EQ(log.front(), "fire(inf,inf)");
}

TEST_F(JoystickTest, StickTurnedOffMidDragLetsGoOfItsAim) {
  Drag({100, 0});
  stick->interactable = false;
  log.clear();
  input().PointerMove(centre + Vec2{0, 100});
  input().PointerUp(centre + Vec2{0, 100});
  // No fire and no release; loc is (50,0) because the move made after the stick was turned off did
  // not shift the handle.
  EXPECT_EQ(log, (std::vector<std::string>{"out(0,0)", "loc(50,0)"}));

  stick->interactable = true;
  world.Frames(10);
  Drag({100, 0});
  log.clear();
  stick->object().SetActive(false);
  input().PointerUp(centre + Vec2{100, 0});
  EXPECT_EQ(log, (std::vector<std::string>{"out(0,0)"}));
  EXPECT_EQ(handleRect->anchoredPosition, Vec2(0, 0));
}

TEST_F(JoystickTest, HandleAddedAfterTheStickIsFound) {
  Object& o = Panel("late", {0, 0}, {200, 200});
  auto& late = o.AddComponent<Joystick>();
  Object& handle = Place("Image_Handle", {0, 0}, {60, 60}, &o);
  // The late stick's centre is (100, 100), so this drag of 100 pixels reaches its edge and moves
  // the handle by 50.
  input().PointerDown({100, 100});
  input().PointerMove({200, 100});
  EXPECT_EQ(handle.GetComponent<engine::UiRect>()->anchoredPosition, Vec2(50, 0));
  EXPECT_EQ(late.handlePosition(), Vec2(50, 0));
}

}  // namespace
