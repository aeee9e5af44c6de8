// Renders a menu built from the UI widget models in a real window and checks the screenshot:
// colours of panels and widgets in each state, fills, round sprites and where text lands.
#include "engine/render/window_app.h"
#include "engine/ui/ui.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <iostream>

#include "tests/render/png_check.h"
#include "tests/render/render_scenes.h"
#include "tests/render/screenshot_dir.h"
#include "tests/render/test_display.h"
#include "tests/support/test_world.h"

namespace fs = std::filesystem;
using namespace render_testing;
using engine::Object;
using engine::Rect;

namespace {

constexpr int kWidth = 640;
constexpr int kHeight = 360;

// A name that finds nothing gives a default Rect instead of a null dereference, so the probe loop
// checks for a positive width before it trusts the position.
Rect RectOf(const char* name) {
  Object* o = Object::Find(name);
  return o ? engine::ScreenRectOf(*o) : Rect{};
}

// All three channels must pass 200, so the blended edge pixels of a glyph may not count. The panel
// colour is neither white nor dark by these two tests, because its green is about 115.
bool IsWhite(const Rgb& c) { return c.r > 200 && c.g > 200 && c.b > 200; }
bool IsDark(const Rgb& c) { return c.r < 100 && c.g < 100 && c.b < 100; }

// One expected pixel. The position is a fraction rather than a pixel, so a probe stays at the same
// relative spot when its widget moves or is resized.
struct Probe {
  const char* what;
  const char* object;
  engine::Vec2 at;  // inside the object's screen rectangle: 0..1 per axis
  Rgb expected;
};

}  // namespace

class MenuRenderTest : public ::testing::Test {
 protected:
  void SetUp() override {
    REQUIRE_DISPLAY();
    world.Load("Menu", BuildMenuScene);
    // The tests ask for widget rectangles before RunWindowed is called, so the layout needs this
    // size up front. It must match the width and height given in the window options, or the probes
    // would miss their widgets.
    ui().SetScreenSize(kWidth, kHeight);
  }
  engine::UiSystem& ui() { return world.engine.System<engine::UiSystem>(); }

  testing_support::TestWorld world;
  render_testing::ScreenshotDir dir{"menu"};
};

TEST_F(MenuRenderTest, ScreenshotShowsWidgetsInTheirColoursAndStates) {
  // Hold the play button down through the run: it must show its pressed tint.
  const Rect play = RectOf("PlayButton");
  ui().input().PointerDown(play.center());

  engine::render::WindowOptions options;
  options.width = kWidth;
  options.height = kHeight;
  options.frames = 3;
  // ScreenshotDir creates its own folder but not "shots", so this run also depends on the missing
  // folder being made when the picture is saved.
  options.screenshot = dir / "shots" / "menu.png";
  ASSERT_EQ(engine::render::RunWindowed(world.engine, options), 0);
  EXPECT_EQ(world.engine.time().frameCount(), 3) << "one engine frame per window frame";

  const Png png(options.screenshot);
  // Stops before any pixel is read: a picture that failed to load has size 0 and no pixels to
  // index.
  ASSERT_EQ(png.width(), kWidth);
  ASSERT_EQ(png.height(), kHeight);
  EXPECT_GT(png.DistinctColours(), 8) << "the frame is blank";

  // The tint scales each channel: red 0.85 * 0.784 = 0.666, which is 170 of 255, and the whole
  // colour becomes (170, 70, 40).
  const engine::Color pressed{kButton.r * 0.784f, kButton.g * 0.784f, kButton.b * 0.784f, 1};
  // Has the same tint as the pressed state; the probe tells them apart by blending this one half
  // and half with the panel. Red becomes 0.666 * 0.5 + 0.16 * 0.5 = 0.413, or 105.
  const engine::Color disabled{kButton.r * 0.784f, kButton.g * 0.784f, kButton.b * 0.784f, 1};
  // The window is half the reference size, so the 900 x 560 panel covers 450 x 280 pixels. The
  // corner probe is then about one pixel in from each side, where rounding shows the background,
  // while the plain panel probe is 9 pixels in. Button probes sit at 5% of the width to stay clear
  // of a centred label.
  const Probe probes[] = {
      {"camera background outside the panel", "Canvas", {0.02f, 0.02f}, ToRgb(kBackground)},
      {"panel", "Panel", {0.02f, 0.03f}, ToRgb(kPanel)},
      {"panel corner, rounded off", "Panel", {0.003f, 0.004f}, ToRgb(kBackground)},
      {"pressed button", "PlayButton", {0.05f, 0.5f}, ToRgb(pressed)},
      {"disabled button, half see-through",
       "LockedButton",
       {0.05f, 0.5f},
       Blend(disabled, 0.5f, kPanel)},
      {"slider track beyond the value", "Volume", {0.85f, 0.5f}, ToRgb(kTrack)},
      {"radial fill, shown half", "Cooldown", {0.25f, 0.5f}, ToRgb(kCooldown)},
      {"radial fill, hidden half", "Cooldown", {0.75f, 0.5f}, ToRgb(kPanel)},
      {"round sprite centre", "Knob", {0.5f, 0.5f}, ToRgb(kKnob)},
      {"round sprite corner", "Knob", {0.04f, 0.04f}, ToRgb(kPanel)},
      {"toggle checkmark while on", "Checkmark", {0.5f, 0.5f}, ToRgb(kField)},
      {"toggle background", "Sound", {0.05f, 0.5f}, ToRgb(kTrack)},
  };
  for (const Probe& p : probes) {
    const Rect r = RectOf(p.object);
    ASSERT_GT(r.width, 0) << p.object;
    const float x = r.x + r.width * p.at.x;
    const float y = r.y + r.height * p.at.y;
    EXPECT_TRUE(png.Near(x, y, p.expected))
        << p.what << ": at (" << x << ", " << y << ") expected " << Describe(p.expected) << ", got "
        << Describe(png.At(x, y));
  }

  const Rect volume = RectOf("Volume");
  // A quarter of the way along lies in the filled half, as the slider stands at 0.5. The check
  // rules out the track colour without fixing what the fill colour is.
  EXPECT_FALSE(png.Near(volume.x + volume.width * 0.25f, volume.center().y, ToRgb(kTrack)))
      << "the slider's filled part looks like its track";

  // The title is centred: its glyphs are inside the label's box and clear of the box's sides.
  const Rect title = RectOf("Title");
  const int inside = png.Count(title, IsWhite);
  // The label is 400 x 50 pixels here, so 3% asks for more than about 600 white pixels.
  EXPECT_GT(inside, static_cast<int>(title.width * title.height * 0.03f)) << "no title text";
  const Rect leftSide{title.x, title.y, title.width * 0.15f, title.height};
  const Rect rightSide{title.x + title.width * 0.85f, title.y, title.width * 0.15f, title.height};
  EXPECT_EQ(png.Count(leftSide, IsWhite), 0);
  EXPECT_EQ(png.Count(rightSide, IsWhite), 0);

  // The field's text starts at its left, inside it.
  const Rect name = RectOf("Name");
  // The field itself is white, so dark pixels inside it can be counted as text.
  EXPECT_GT(png.Count(name, IsDark), 20) << "no text in the input field";
  const Rect fieldRight{name.x + name.width * 0.8f, name.y, name.width * 0.2f, name.height};
  EXPECT_EQ(png.Count(fieldRight, IsDark), 0) << "a short text should not reach the right";
}

TEST_F(MenuRenderTest, TheMouseOverAButtonLightsItUpAndNothingElse) {
  const Rect play = RectOf("PlayButton");
  // Moves the pointer without pressing, so the button is hovered and not held.
  ui().input().PointerMove(play.center());
  engine::render::WindowOptions options;
  options.width = kWidth;
  options.height = kHeight;
  options.frames = 2;
  options.screenshot = dir / "shots" / "hover.png";
  ASSERT_EQ(engine::render::RunWindowed(world.engine, options), 0);
  const Png png(options.screenshot);
  ASSERT_EQ(png.width(), kWidth);
  // Moves each channel 18% of the way to white: red 0.85 + 0.15 * 0.18 = 0.877, giving about (224,
  // 119, 88).
  const Rgb lit = ToRgb(Lerp(kButton, engine::Color{1, 1, 1, 1}, 0.18f));
  EXPECT_TRUE(png.Near(play.x + play.width * 0.05f, play.center().y, lit, 3))
      << "hovered button: " << Describe(png.At(play.x + play.width * 0.05f, play.center().y));
  const Rect locked = RectOf("LockedButton");
  EXPECT_FALSE(png.Near(locked.x + locked.width * 0.05f, locked.center().y, lit, 3));
}

TEST_F(MenuRenderTest, ImmediateModeLabelsCountFromTheTopLeft) {
  engine::render::WindowOptions options;
  options.width = kWidth;
  options.height = kHeight;
  options.frames = 2;
  options.screenshot = dir / "labels.png";
  ASSERT_EQ(engine::render::RunWindowed(world.engine, options), 0);
  const Png png(options.screenshot);
  ASSERT_EQ(png.height(), kHeight);
  // The label's box, in the screenshot's bottom-left coordinates, and its mirror image.
  const Rect box{kCornerLabel.x, kHeight - kCornerLabel.y - kCornerLabel.height, kCornerLabel.width,
                 kCornerLabel.height};
  // With y up, the label's box starts at 360 - 8 - 30 = 322. The mirror image starts at 8, which
  // is where the label would land if its y were not flipped.
  const Rect mirrored{box.x, kCornerLabel.y, box.width, box.height};
  EXPECT_GT(png.Count(box, IsWhite), 20) << "no label in the top-right corner";
  EXPECT_EQ(png.Count(mirrored, IsWhite), 0);
  // Right-aligned: the box's left half stays clear of the short text.
  EXPECT_EQ(png.Count({box.x, box.y, box.width / 2, box.height}, IsWhite), 0);
}

TEST_F(MenuRenderTest, UnwritableScreenshotFailsTheRun) {
  // Must exist before the run, so that the error logged during it is captured.
  engine::ConsoleCapture console;
  engine::render::WindowOptions options;
  options.width = kWidth;
  options.height = kHeight;
  options.frames = 1;
  options.screenshot = dir.path();  // a folder: no file can be written there
  EXPECT_EQ(engine::render::RunWindowed(world.engine, options), 1);
  bool named = false;
  for (const auto& line : console.Texts())
    named = named || line.find(dir.path().string()) != std::string::npos;
  EXPECT_TRUE(named) << "the error names the screenshot path";
}
