// UI hits and drawing order: topmost raycast target first, honouring activity, raycast flags,
// canvas groups, canvas sorting order and sibling order.
#include <gtest/gtest.h>

#include <functional>

#include "tests/engine/ui/ui_fixture.h"

using engine::CanvasGroup;
using engine::Object;
using engine::Vec2;

namespace {

// Checks which graphic a point hits and in what order graphics are drawn. The first test changes
// one thing about the front object and looks whether the point still finds it or falls through to
// the one behind; the others build overlapping trees and compare the complete hit list and draw
// list. The two lists run in opposite directions: hits start at the front, drawing starts at the
// back.
class RaycastTest : public ui_test::UiFixture {};

TEST_F(RaycastTest, TopmostTargetUnderThePoint) {
  // "bottom" and "top" overlap at (150, 150); "top" is the later sibling, so it is in front.
  struct Case {
    const char* name;
    std::function<void(Object& top)> change;
    const char* want;
  };
  // A case that wants bottom expects the change to take top out of the search; one that wants top
  // expects hits to stay as they were.
  const Case cases[] = {
      {"later sibling is on top", [](Object&) {}, "top"},
      {"inactive object is skipped", [](Object& t) { t.SetActive(false); }, "bottom"},
      {"inactive parent hides the child",
       [](Object& t) { t.transform().parent()->object().SetActive(false); }, "bottom"},
      {"graphic not a raycast target",
       [](Object& t) { t.GetComponent<engine::Image>()->raycastTarget = false; }, "bottom"},
      {"disabled graphic", [](Object& t) { t.GetComponent<engine::Image>()->SetEnabled(false); },
       "bottom"},
      {"group not blocking raycasts",
       [](Object& t) { t.AddComponent<CanvasGroup>().blocksRaycasts = false; }, "bottom"},
      {"parent group not blocking raycasts",
       [](Object& t) {
         t.transform().parent()->object().AddComponent<CanvasGroup>().blocksRaycasts = false;
       },
       "bottom"},
      {"disabled group has no effect",
       [](Object& t) {
         auto& g = t.AddComponent<CanvasGroup>();
         g.blocksRaycasts = false;
         g.SetEnabled(false);
       },
       "top"},
      {"non-interactable group still blocks",
       [](Object& t) { t.AddComponent<CanvasGroup>().interactable = false; }, "top"},
      {"transparent graphic still blocks",
       [](Object& t) { t.GetComponent<engine::Image>()->color.a = 0; }, "top"},
      {"scaled to nothing", [](Object& t) { t.transform().SetLocalScale(engine::Vec3{0}); },
       "bottom"},
      {"moved away",
       [](Object& t) {
         // Now spans x 500 to 600, clear of the point at 150.
         t.GetComponent<engine::UiRect>()->anchoredPosition = {500, 0};
       },
       "bottom"},
  };
  for (const Case& c : cases) {
    Object& bottom = Panel("bottom", {100, 100}, {100, 100});
    // Covers the screen but has no graphic, so it is not hit itself; it gives top a parent that a
    // case can hide or put a group on.
    Object& holder = Place("holder", {0, 0}, {1920, 1080});
    Object& top = Panel("top", {120, 120}, {100, 100}, &holder);
    c.change(top);
    EXPECT_EQ(TopAt({150, 150}), c.want) << c.name;
    engine::DestroyImmediate(bottom);
    engine::DestroyImmediate(holder);
  }
  // With both trees destroyed nothing is left under the point, so no case leaks into the next.
  EXPECT_EQ(TopAt({150, 150}), "");
}

TEST_F(RaycastTest, AllHitsComeTopmostFirstAcrossCanvases) {
  Panel("low", {0, 0}, {100, 100});
  Object& lowParent = Panel("low parent", {0, 0}, {100, 100});
  Panel("low child", {0, 0}, {50, 50}, &lowParent);
  // A canvas made later but sorted higher draws over the first one.
  Object& overlay = scene->CreateObject("Overlay");
  overlay.AddComponent<engine::Canvas>().sortingOrder = 5;
  Panel("over", {0, 0}, {100, 100}, &overlay);
  // One sorted lower goes under everything.
  Object& under = scene->CreateObject("Under");
  // Made last, yet it goes to the back: sorting order outranks the order of creation.
  under.AddComponent<engine::Canvas>().sortingOrder = -1;
  Panel("under", {0, 0}, {100, 100}, &under);

  std::vector<std::string> names;
  for (const auto& h : ui().RaycastAll({10, 10})) names.push_back(h.object->name());
  // Within a canvas a child is in front of its parent, and a later sibling in front of an earlier
  // one.
  EXPECT_EQ(names, (std::vector<std::string>{"over", "low child", "low parent", "low", "under"}));

  // A canvas's own raycaster sees only its tree.
  auto& raycaster = under.AddComponent<engine::UiRaycaster>();
  ASSERT_EQ(raycaster.Raycast({10, 10}).size(), 1u);
  EXPECT_EQ(raycaster.Raycast({10, 10})[0].object->name(), "under");
  EXPECT_TRUE(raycaster.Raycast({500, 500}).empty());
}

TEST_F(RaycastTest, DrawListCombinesGroupAlphaBackToFront) {
  Object& panel = Panel("panel", {0, 0}, {100, 100});
  panel.AddComponent<CanvasGroup>().alpha = 0.5f;
  Object& icon = Panel("icon", {0, 0}, {10, 10}, &panel);
  icon.AddComponent<CanvasGroup>().alpha = 0.5f;
  // The image's own 0.8 is multiplied by both groups: 0.8 x 0.5 x 0.5 = 0.2.
  icon.GetComponent<engine::Image>()->color = {1, 0, 0, 0.8f};
  Object& badge = Panel("badge", {0, 0}, {10, 10}, &panel);
  auto& own = badge.AddComponent<CanvasGroup>();
  own.alpha = 0.9f;
  // Takes the panel's 0.5 out of the product, so the badge keeps 0.9 rather than 0.45.
  own.ignoreParentGroups = true;
  Panel("hidden", {0, 0}, {10, 10}).SetActive(false);

  const auto items = ui().DrawList();
  // The inactive panel is left out of the list.
  ASSERT_EQ(items.size(), 3u);
  EXPECT_EQ(items[0].graphic->object().name(), "panel");
  EXPECT_FLOAT_EQ(items[0].color.a, 0.5f);
  EXPECT_EQ(items[1].graphic->object().name(), "icon");
  EXPECT_FLOAT_EQ(items[1].color.a, 0.8f * 0.25f);
  EXPECT_FLOAT_EQ(items[1].color.r, 1);
  EXPECT_EQ(items[2].graphic->object().name(), "badge");
  EXPECT_FLOAT_EQ(items[2].color.a, 0.9f);
  // A graphic asked directly must give the same alpha as the draw list.
  EXPECT_FLOAT_EQ(icon.GetComponent<engine::Image>()->DrawColor().a, items[1].color.a);
  EXPECT_FLOAT_EQ(badge.GetComponent<engine::Image>()->DrawColor().a, items[2].color.a);
}

}  // namespace
