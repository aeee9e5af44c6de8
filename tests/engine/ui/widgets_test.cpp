// Buttons, toggles, sliders and scroll bars operated through UiInput, as a pointer would.
#include "engine/core/console.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "tests/engine/ui/ui_fixture.h"

using engine::Button;
using engine::Object;
using engine::PointerEventData;
using engine::Vec2;

namespace {

// Feeds presses, moves and releases to UiInput and checks how buttons, toggles, sliders, scroll
// bars and scroll views answer. Play turns a list of steps into those calls; no frame runs between
// them, so clicks and value changes must come out of the input calls themselves. Handlers
// connected to the widgets' signals collect the reports in local counters and lists. DragRecorder
// and PressWatcher are small components that record what reaches them: drag events in the one, the
// press flag seen in Update in the other.
class WidgetsTest : public ui_test::UiFixture {};

struct Op {
  enum Kind { Down, Move, Up } kind;
  Vec2 at;
};

void Play(engine::UiInput& in, const std::vector<Op>& ops) {
  for (const Op& op : ops) {
    switch (op.kind) {
      case Op::Down:
        in.PointerDown(op.at);
        break;
      case Op::Move:
        in.PointerMove(op.at);
        break;
      case Op::Up:
        in.PointerUp(op.at);
        break;
    }
  }
}

TEST_F(WidgetsTest, ButtonClicksOnlyForAPressAndReleaseOverIt) {
  // The button covers (100, 100)-(200, 150); its label child covers its left half.
  const Vec2 in{150, 125}, out{400, 400}, label{110, 110};
  struct Case {
    const char* name;
    // May be empty; the loop calls it only when it is set, since calling an empty std::function
    // throws.
    std::function<void(Object& button)> setup;
    std::vector<Op> ops;
    int clicks;
  };
  // The release decides: leaving the button while held does not cancel the click as long as the
  // pointer is back over it at the end. A press that starts elsewhere gives no click.
  const Case cases[] = {
      {"down and up inside", {}, {{Op::Down, in}, {Op::Up, in}}, 1},
      {"down inside, up outside", {}, {{Op::Down, in}, {Op::Up, out}}, 0},
      {"down outside, up inside", {}, {{Op::Down, out}, {Op::Up, in}}, 0},
      {"out and back in before the release",
       {},
       {{Op::Down, in}, {Op::Move, out}, {Op::Move, in}, {Op::Up, in}},
       1},
      {"press on the label reaches the button", {}, {{Op::Down, label}, {Op::Up, label}}, 1},
      {"not interactable",
       [](Object& b) { b.GetComponent<Button>()->interactable = false; },
       {{Op::Down, in}, {Op::Up, in}},
       0},
      {"group above not interactable",
       [](Object& b) {
         b.transform().parent()->object().AddComponent<engine::CanvasGroup>().interactable = false;
       },
       {{Op::Down, in}, {Op::Up, in}},
       0},
      {"button component disabled",
       [](Object& b) { b.GetComponent<Button>()->SetEnabled(false); },
       {{Op::Down, in}, {Op::Up, in}},
       0},
      {"up without a down", {}, {{Op::Up, in}}, 0},
  };
  for (const Case& c : cases) {
    Object& holder = Place("holder", {0, 0}, {1920, 1080});
    Object& b = Panel("button", {100, 100}, {100, 50}, &holder);
    auto& button = b.AddComponent<Button>();
    // The label has an Image of its own and is hit in front of the button, yet it has no click
    // handler, so the press must pass up to its parent.
    Panel("label", {0, 0}, {50, 50}, &b).AddComponent<engine::Text>("Play");
    int clicks = 0;
    button.onClick.Connect([&] { ++clicks; });
    if (c.setup) c.setup(b);
    Play(input(), c.ops);
    EXPECT_EQ(clicks, c.clicks) << c.name;
    EXPECT_FALSE(button.isPressed()) << c.name;
    // Goes before clicks leaves scope, since the handler holds a reference to it.
    engine::DestroyImmediate(holder);
  }
}

TEST_F(WidgetsTest, ButtonReportsItsPressedStateAndTint) {
  Object& b = Panel("button", {0, 0}, {100, 100});
  auto& button = b.AddComponent<Button>();
  auto& image = *b.GetComponent<engine::Image>();
  std::vector<bool> states;
  button.onPressedChanged.Connect([&](bool s) { states.push_back(s); });

  input().PointerDown({50, 50});
  EXPECT_TRUE(button.isPressed());
  EXPECT_EQ(image.tint, button.colors.pressedColor);
  // Turned off while held: the release still reports the end of the press.
  button.interactable = false;
  input().PointerUp({50, 50});
  EXPECT_EQ(states, (std::vector<bool>{true, false}));
  // The disabled tint is checked only after frames have run, unlike the pressed tint, which is
  // there right after the press.
  world.Frames(2);
  EXPECT_EQ(image.tint, button.colors.disabledColor);

  input().Tap({50, 50});
  EXPECT_EQ(states.size(), 2u);

  // Hidden while held (a HUD closing under the finger): the press ends there.
  button.interactable = true;
  input().PointerDown({50, 50});
  b.SetActive(false);
  input().PointerUp({50, 50});
  EXPECT_EQ(states, (std::vector<bool>{true, false, true, false}));
}

TEST_F(WidgetsTest, HandlerMayDestroyItsWidgetOrThrow) {
  Object& b = Panel("button", {0, 0}, {100, 100});
  auto& button = b.AddComponent<Button>();
  // The button is destroyed while its own signal is still being delivered, so the delivery must
  // not touch it afterwards. The test then looks it up by name, as b no longer refers to a live
  // object.
  button.onClick.Connect([&] { engine::DestroyImmediate(b); });
  input().Tap({50, 50});
  EXPECT_EQ(engine::Object::Find("button"), nullptr);

  engine::ConsoleCapture console;
  Object& c = Panel("failing", {0, 0}, {100, 100});
  int later = 0;
  auto& failing = c.AddComponent<Button>();
  failing.onClick.Connect([] { throw std::runtime_error("boom"); });
  failing.onClick.Connect([&] { ++later; });
  input().Tap({50, 50});
  EXPECT_TRUE(console.Contains("EXCEPTION boom"));
  EXPECT_TRUE(console.Contains("  in failing OnPointerClick"));
  EXPECT_EQ(later, 0);  // the signal stops at the throw; the input goes on working
  input().Tap({50, 50});
  EXPECT_FALSE(input().IsPointerHeld());
}

// Records what a container that scrolls by dragging receives.
class DragRecorder : public engine::Component,
                     public engine::IBeginDragHandler,
                     public engine::IDragHandler,
                     public engine::IEndDragHandler {
 public:
  void OnBeginDrag(const PointerEventData& e) override { log.push_back("begin@" + At(e)); }
  void OnDrag(const PointerEventData& e) override { log.push_back("drag@" + At(e)); }
  void OnEndDrag(const PointerEventData& e) override { log.push_back("end@" + At(e)); }
  std::vector<std::string> log;

 private:
  // Whole pixels keep the log short: std::to_string on the float would give 70.000000.
  static std::string At(const PointerEventData& e) {
    return std::to_string(static_cast<int>(e.position.x));
  }
};

TEST_F(WidgetsTest, DraggingContainerTakesThePressFromAButton) {
  Object& list = Panel("list", {0, 0}, {1000, 200});
  auto& drag = list.AddComponent<DragRecorder>();
  Object& item = Panel("item", {0, 0}, {100, 100}, &list);
  auto& button = item.AddComponent<Button>();
  int clicks = 0;
  button.onClick.Connect([&] { ++clicks; });

  // Within the drag threshold the press stays a click.
  Play(input(), {{Op::Down, {50, 50}}, {Op::Move, {55, 50}}, {Op::Up, {55, 50}}});
  EXPECT_EQ(clicks, 1);
  EXPECT_TRUE(drag.log.empty());

  // 8 pixels are still within the threshold; the move to 70 passes it, and that one move gives
  // both begin and drag. The button loses its press there, so the release at 90 is no click.
  Play(input(), {{Op::Down, {50, 50}}, {Op::Move, {58, 50}}, {Op::Move, {70, 50}}});
  EXPECT_FALSE(button.isPressed());
  Play(input(), {{Op::Move, {90, 50}}, {Op::Up, {90, 50}}});
  EXPECT_EQ(clicks, 1);
  EXPECT_EQ(drag.log, (std::vector<std::string>{"begin@70", "drag@70", "drag@90", "end@90"}));
}

TEST_F(WidgetsTest, ToggleFlipsOnClickAndNotifiesOnlyRealChanges) {
  Object& t = Panel("toggle", {0, 0}, {50, 50});
  Object& check = Panel("check", {10, 10}, {30, 30}, &t);
  auto& toggle = t.AddComponent<engine::Toggle>();
  toggle.graphic = check.GetComponent<engine::Image>();
  std::vector<bool> seen;
  toggle.onValueChanged.Connect([&](bool on) { seen.push_back(on); });

  // Brings the newly assigned check mark in line with the off state without a report.
  toggle.SetIsOnWithoutNotify(false);
  EXPECT_FALSE(check.GetComponent<engine::Image>()->enabled());
  input().Tap({5, 5});
  EXPECT_TRUE(toggle.isOn());
  EXPECT_TRUE(check.GetComponent<engine::Image>()->enabled());
  toggle.SetIsOn(true);  // no change, no notification
  toggle.SetIsOn(false);
  toggle.interactable = false;
  input().Tap({5, 5});
  EXPECT_FALSE(toggle.isOn());
  EXPECT_EQ(seen, (std::vector<bool>{true, false}));
}

TEST_F(WidgetsTest, SliderKeepsItsValueInRange) {
  struct Case {
    const char* name;
    float min, max;
    bool whole;
    float set;
    float want;
    bool notified;
  };
  const float nan = std::numeric_limits<float>::quiet_NaN();
  // With bounds 0.5 and 0.7, 0.6 rounds to 1 and is then clamped to 0.7. The start value 0.5 goes
  // the same way, so the slider already stands at 0.7 and nothing is reported. In the reversed
  // range the slider starts at 10, and -5 ends at 0.
  const Case cases[] = {
      {"inside", 0, 1, false, 0.5f, 0.5f, true},
      {"above", 0, 1, false, 2, 1, true},
      {"below", 0, 1, false, -1, 0, false},  // starts at 0 already
      {"whole numbers round", 0, 10, true, 3.6f, 4, true},
      {"whole numbers with fractional bounds stay inside", 0.5f, 0.7f, true, 0.6f, 0.7f, false},
      {"not a number is ignored", 0, 1, false, nan, 0, false},
      {"reversed range", 10, 0, false, -5, 0, true},
  };
  for (const Case& c : cases) {
    Object& o = Panel("slider", {0, 0}, {200, 20});
    auto& s = o.AddComponent<engine::Slider>();
    s.SetMinValue(c.min);
    s.SetMaxValue(c.max);
    s.SetWholeNumbers(c.whole);
    // Set before the handler is connected, as are the bounds, so only SetValue below can be
    // recorded.
    s.SetValueWithoutNotify(c.min);
    std::vector<float> seen;
    s.onValueChanged.Connect([&](float v) { seen.push_back(v); });
    s.SetValue(c.set);
    EXPECT_FLOAT_EQ(s.value(), c.want) << c.name;
    EXPECT_EQ(seen.size(), c.notified ? 1u : 0u) << c.name;
    engine::DestroyImmediate(o);
  }
}

TEST_F(WidgetsTest, SliderFollowsThePointerAndReclampsOnRangeChange) {
  Object& o = Panel("slider", {100, 0}, {200, 20});
  auto& s = o.AddComponent<engine::Slider>();
  s.SetMaxValue(100);
  std::vector<float> seen;
  s.onValueChanged.Connect([&](float v) { seen.push_back(v); });

  Play(input(),
       {{Op::Down, {150, 10}}, {Op::Move, {250, 10}}, {Op::Move, {900, 10}}, {Op::Up, {900, 10}}});
  // The slider spans 100 to 300: (150 - 100) / 200 x 100 = 25, then 75, and 900 is cut to 100.
  EXPECT_EQ(seen, (std::vector<float>{25, 75, 100}));
  s.SetMaxValue(40);
  EXPECT_FLOAT_EQ(s.value(), 40);
  EXPECT_FLOAT_EQ(s.normalizedValue(), 1);
  EXPECT_EQ(seen.back(), 40);

  s.direction = engine::SliderDirection::RightToLeft;
  // A quarter of the way from the left is three quarters from the right: 0.75 x 40 = 30.
  input().Tap({150, 10});
  EXPECT_FLOAT_EQ(s.value(), 30);
  s.interactable = false;
  input().Tap({290, 10});
  EXPECT_FLOAT_EQ(s.value(), 30);
}

TEST_F(WidgetsTest, ScrollbarSnapsAndDragsOverItsFreeTravel) {
  Object& o = Panel("bar", {0, 0}, {200, 20});
  auto& bar = o.AddComponent<engine::Scrollbar>();
  bar.SetSize(0.2f);  // the handle travels 160 of the 200 pixels
  bar.SetValue(0.25f);
  std::vector<float> seen;
  bar.onValueChanged.Connect([&](float v) { seen.push_back(v); });

  Play(input(),
       {{Op::Down, {100, 10}}, {Op::Move, {140, 10}}, {Op::Move, {400, 10}}, {Op::Up, {400, 10}}});
  // The press at 100 reports nothing; the drag counts from the value at the press: 0.25 + 40 / 160
  // = 0.5. The move to 400 goes past the end and is cut to 1.
  EXPECT_EQ(seen, (std::vector<float>{0.5f, 1}));

  bar.numberOfSteps = 5;
  // 5 steps give 0, 0.25, 0.5, 0.75 and 1; 0.3 is nearest to 0.25.
  bar.SetValue(0.3f);
  EXPECT_FLOAT_EQ(bar.value(), 0.25f);
  bar.SetValue(-3);
  EXPECT_FLOAT_EQ(bar.value(), 0);
  // A full-size handle has 0 pixels of travel, by which a drag distance cannot be divided.
  bar.SetSize(1);  // nothing left to travel: drags change nothing
  Play(input(), {{Op::Down, {100, 10}}, {Op::Move, {190, 10}}, {Op::Up, {190, 10}}});
  EXPECT_FLOAT_EQ(bar.value(), 0);
}

TEST_F(WidgetsTest, ScrollViewDragsItsContentAndFollowsItsBar) {
  // A 500-pixel view over a 1000-pixel row: 500 pixels of travel.
  Object& view = Panel("view", {0, 0}, {500, 100});
  auto& scroll = view.AddComponent<engine::ScrollRect>();
  Object& row = Place("row", {0, 0}, {1000, 100}, &view);
  scroll.content = row.GetComponent<engine::UiRect>();
  scroll.vertical = false;
  Object& item = Panel("item", {600, 0}, {100, 100}, &row);
  int clicks = 0;
  item.AddComponent<Button>().onClick.Connect([&] { ++clicks; });
  auto& bar = Panel("bar", {0, 200}, {500, 20}).AddComponent<engine::Scrollbar>();
  // Links both ways: scrolling moves the bar, and setting the bar moves the row.
  scroll.SetHorizontalScrollbar(&bar);
  auto x = [&] { return row.GetComponent<engine::UiRect>()->anchoredPosition.x; };

  Play(input(), {{Op::Down, {400, 50}}, {Op::Move, {300, 70}}, {Op::Up, {300, 70}}});
  // 100 of the 500 pixels of travel, so the bar reads 0.2. The pointer also went 20 pixels up,
  // which is ignored with vertical off.
  EXPECT_FLOAT_EQ(x(), -100);
  EXPECT_FLOAT_EQ(row.GetComponent<engine::UiRect>()->anchoredPosition.y, 0);
  EXPECT_FLOAT_EQ(bar.value(), 0.2f);

  Play(input(), {{Op::Down, {400, 50}}, {Op::Move, {-900, 50}}, {Op::Up, {-900, 50}}});
  // -100 - 1300 would be -1400; the row stops at -500, where its right end meets the view's.
  EXPECT_FLOAT_EQ(x(), -500);
  EXPECT_FLOAT_EQ(bar.value(), 1);

  bar.SetValue(0.5f);  // code (or the bar's own drag) moves the row
  EXPECT_FLOAT_EQ(x(), -250);
  EXPECT_FLOAT_EQ(bar.value(), 0.5f);
  EXPECT_FLOAT_EQ(scroll.normalizedPosition().x, 0.5f);

  // The item now sits at 350..450: a tap clicks it, a drag that starts on it scrolls instead.
  input().Tap({400, 50});
  Play(input(), {{Op::Down, {400, 50}}, {Op::Move, {450, 50}}, {Op::Up, {450, 50}}});
  EXPECT_EQ(clicks, 1);
  // The drag of 50 pixels moves the row from -250 to -200; the single click is the tap's.
  EXPECT_FLOAT_EQ(x(), -200);
}

// Tells, in Update, whether a pointer went down this frame.
class PressWatcher : public engine::Component {
 public:
  void Update() override {
    auto& in = object().engine().System<engine::UiSystem>().input();
    frames.push_back(in.PointerWentDownThisFrame());
  }
  std::vector<bool> frames;
};

TEST_F(WidgetsTest, PressCountsForTheFrameAfterItWasFed) {
  auto& w = scene->CreateObject("watcher").AddComponent<PressWatcher>();
  world.Frames(1);
  input().PointerDown({5, 5});
  EXPECT_TRUE(input().IsPointerHeld());
  // The first of these frames sees the press and the second does not, though the pointer is still
  // held.
  world.Frames(2);
  input().PointerUp({5, 5});
  EXPECT_FALSE(input().IsPointerHeld());
  world.Frames(1);
  EXPECT_EQ(w.frames, (std::vector<bool>{false, true, false, false}));
}

}  // namespace
