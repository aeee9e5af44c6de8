// Layout: anchors, pivot, size and scale give the screen rectangle; canvases scale with the screen.
#include <gtest/gtest.h>

#include "tests/engine/ui/ui_fixture.h"

using engine::Rect;
using engine::UiRect;
using engine::Vec2;
using engine::Vec3;

namespace {

// Checks the rectangles computed from anchors, pivot, size and scale, first for a child in a
// parent, then for canvases on different screen sizes and for objects without a screen canvas or a
// UiRect. The tests set fields and read the result straight away, with no frame run in between.
// ExpectRect compares the four numbers one by one with a tolerance of 0.001, since scaling can
// leave rounding errors, and adds the case name to a failure.
void ExpectRect(const Rect& got, const Rect& want, const std::string& what) {
  EXPECT_NEAR(got.x, want.x, 1e-3) << what;
  EXPECT_NEAR(got.y, want.y, 1e-3) << what;
  EXPECT_NEAR(got.width, want.width, 1e-3) << what;
  EXPECT_NEAR(got.height, want.height, 1e-3) << what;
}

class LayoutTest : public ui_test::UiFixture {};

TEST_F(LayoutTest, ChildRectangleFollowsAnchorsPivotSizeAndScale) {
  // The parent spans (100, 100)-(500, 300): centre (300, 200).
  struct Case {
    const char* name;
    Vec2 anchorMin, anchorMax, pivot, position, sizeDelta;
    Vec3 scale;
    float parentScale;
    Rect want;
  };
  // The size is the parent's span between the anchors plus sizeDelta, not below zero: 400 - 20 =
  // 380, while 400 - 500 gives 0. The pivot lands at the anchor point plus the position: in the
  // top-right case at (500 - 10, 300 - 10) = (490, 290), so a 50-pixel box starts at (440, 240).
  // Scale works about the pivot: a left-edge pivot at x = 300 stays there while the width doubles
  // to 200.
  const Case cases[] = {
      {"centred point anchor",
       {.5f, .5f},
       {.5f, .5f},
       {.5f, .5f},
       {0, 0},
       {100, 50},
       Vec3{1},
       1,
       {250, 175, 100, 50}},
      {"bottom-left corner with offset",
       {0, 0},
       {0, 0},
       {0, 0},
       {10, 20},
       {30, 40},
       Vec3{1},
       1,
       {110, 120, 30, 40}},
      {"top-right corner pulled in",
       {1, 1},
       {1, 1},
       {1, 1},
       {-10, -10},
       {50, 50},
       Vec3{1},
       1,
       {440, 240, 50, 50}},
      {"full stretch",
       {0, 0},
       {1, 1},
       {.5f, .5f},
       {0, 0},
       {0, 0},
       Vec3{1},
       1,
       {100, 100, 400, 200}},
      {"stretch with insets",
       {0, 0},
       {1, 1},
       {.5f, .5f},
       {0, 0},
       {-20, -20},
       Vec3{1},
       1,
       {110, 110, 380, 180}},
      {"horizontal band",
       {0, .5f},
       {1, .5f},
       {.5f, .5f},
       {0, 0},
       {0, 40},
       Vec3{1},
       1,
       {100, 180, 400, 40}},
      {"insets beyond the span leave nothing",
       {0, 0},
       {1, 1},
       {.5f, .5f},
       {0, 0},
       {-500, 0},
       Vec3{1},
       1,
       {300, 100, 0, 200}},
      {"own scale grows about the pivot",
       {.5f, .5f},
       {.5f, .5f},
       {.5f, .5f},
       {0, 0},
       {100, 50},
       Vec3{2},
       1,
       {200, 150, 200, 100}},
      {"pivot at the left edge",
       {.5f, .5f},
       {.5f, .5f},
       {0, .5f},
       {0, 0},
       {100, 50},
       Vec3{2},
       1,
       {300, 150, 200, 100}},
      {"scaled to zero",
       {.5f, .5f},
       {.5f, .5f},
       {.5f, .5f},
       {0, 0},
       {100, 50},
       Vec3{0},
       1,
       {300, 200, 0, 0}},
      {"parent scale reaches the child",
       {0, 0},
       {0, 0},
       {0, 0},
       {10, 20},
       {30, 40},
       Vec3{1},
       .5f,
       {205, 160, 15, 20}},
  };
  for (const Case& c : cases) {
    engine::Object& parent = Place("parent", {100, 100}, {400, 200});
    auto& pr = *parent.GetComponent<UiRect>();
    pr.pivot = {.5f, .5f};
    pr.anchoredPosition = {300, 200};  // the pivot's place: keeps (100,100)-(500,300) at scale 1
    // At 0.5 the parent shrinks about its centre to (200, 150)-(400, 250); the child's offset (10,
    // 20) becomes (5, 10) and its size (15, 20), hence (205, 160).
    parent.transform().SetLocalScale(Vec3{c.parentScale});
    engine::Object& child = Place("child", {0, 0}, {0, 0}, &parent);
    auto& r = *child.GetComponent<UiRect>();
    // Replaces the bottom-left anchors and pivot that Place sets.
    r.anchorMin = c.anchorMin;
    r.anchorMax = c.anchorMax;
    r.pivot = c.pivot;
    r.anchoredPosition = c.position;
    r.sizeDelta = c.sizeDelta;
    child.transform().SetLocalScale(c.scale);
    ExpectRect(r.ScreenRect(), c.want, c.name);
    engine::DestroyImmediate(parent);
  }
}

TEST_F(LayoutTest, CanvasScalesWithTheScreen) {
  struct Case {
    const char* name;
    int width, height;
    engine::CanvasScaleMode mode;
    float match;
    float wantScale;
  };
  // 3840x1080 is 2 times the reference width and 1 times its height. A match of 0 takes the width,
  // 1 the height, and 0.5 blends them as powers: 2^0.5 x 1^0.5 = 1.41421, not the mean 1.5.
  const Case cases[] = {
      {"reference size", 1920, 1080, engine::CanvasScaleMode::ScaleWithScreenSize, 0, 1},
      {"half size", 960, 540, engine::CanvasScaleMode::ScaleWithScreenSize, 0, 0.5f},
      {"wide, match width", 3840, 1080, engine::CanvasScaleMode::ScaleWithScreenSize, 0, 2},
      {"wide, match height", 3840, 1080, engine::CanvasScaleMode::ScaleWithScreenSize, 1, 1},
      {"wide, halfway", 3840, 1080, engine::CanvasScaleMode::ScaleWithScreenSize, 0.5f, 1.41421f},
      {"constant pixels", 3840, 2160, engine::CanvasScaleMode::ConstantPixelSize, 0, 1},
  };
  auto& c = *canvas->GetComponent<engine::Canvas>();
  engine::Object& full = Place("full", {0, 0}, {0, 0});
  full.GetComponent<UiRect>()->Stretch();
  engine::Object& box = Place("box", {10, 10}, {100, 100});
  for (const Case& k : cases) {
    engine::Screen::SetSize(k.width, k.height);
    c.scaleMode = k.mode;
    c.matchWidthOrHeight = k.match;
    EXPECT_NEAR(c.scaleFactor(), k.wantScale, 1e-4) << k.name;
    // A stretched panel always covers the screen; a fixed one scales with the canvas.
    ExpectRect(full.GetComponent<UiRect>()->ScreenRect(),
               {0, 0, static_cast<float>(k.width), static_cast<float>(k.height)}, k.name);
    // At half size the box starts at (5, 5) and measures 50 by 50.
    ExpectRect(box.GetComponent<UiRect>()->ScreenRect(),
               {10 * k.wantScale, 10 * k.wantScale, 100 * k.wantScale, 100 * k.wantScale}, k.name);
  }
}

TEST_F(LayoutTest, ObjectsOutsideAScreenCanvasHaveNoScreenRect) {
  engine::Object& loose = scene->CreateObject("loose");
  auto& r = loose.AddComponent<UiRect>();
  r.sizeDelta = {40, 20};
  EXPECT_EQ(r.ScreenRect(), Rect{});
  // rect() needs no canvas: it is relative to the pivot, here the centre, so a 40x20 size starts
  // at (-20, -10).
  ExpectRect(r.rect(), {-20, -10, 40, 20}, "own rect");

  // A canvas in world space gives its children no place on the screen, so they get the same empty
  // rectangle.
  canvas->GetComponent<engine::Canvas>()->renderMode = engine::CanvasRenderMode::WorldSpace;
  engine::Object& label = Place("label", {0, 0}, {10, 10});
  EXPECT_EQ(label.GetComponent<UiRect>()->ScreenRect(), Rect{});
}

TEST_F(LayoutTest, ObjectsWithoutUiRectShareTheirParentsSpace) {
  engine::Object& panel = Place("panel", {50, 60}, {200, 100});
  engine::Object& group = scene->CreateObject("group", &panel.transform());
  engine::Object& inner = Place("inner", {10, 10}, {20, 20}, &group);
  // The group has no rectangle of its own and takes its parent's, so the inner offset (10, 10)
  // counts from (50, 60) and gives (60, 70).
  ExpectRect(engine::ScreenRectOf(group), {50, 60, 200, 100}, "plain object");
  ExpectRect(engine::ScreenRectOf(inner), {60, 70, 20, 20}, "below a plain object");
}

}  // namespace
