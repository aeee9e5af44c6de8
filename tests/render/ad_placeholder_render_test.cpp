// The simulated advertisement in a real window: while one is on show its placeholder covers the
// whole frame, over the game's own canvases, with its frame and its close button.
#include "engine/ads/ads.h"
#include "engine/render/window_app.h"
#include "engine/ui/ui.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>

#include "tests/render/png_check.h"
#include "tests/render/test_display.h"
#include "tests/support/test_world.h"

namespace fs = std::filesystem;
using namespace render_testing;

namespace {

constexpr int kWidth = 640;
constexpr int kHeight = 360;

// A missing object gives an empty rectangle, which the width assertions in the test turn into a
// clear failure before any pixel is read.
engine::Rect RectOf(const char* name) {
  engine::Object* o = engine::Object::Find(name);
  return o ? engine::ScreenRectOf(*o) : engine::Rect{};
}

TEST(AdPlaceholderRender, CoversTheGameWithItsFrameAndCloseButton) {
  REQUIRE_DISPLAY();
  testing_support::TestWorld world;
  engine::SimulatedAdSettings settings;
  // With no load delay the ad is ready after the two frames below, and without auto-close it stays
  // up while the window renders.
  settings.loadSeconds = 0;
  settings.autoClose = false;
  engine::InstallSimulatedAds(world.engine, settings);
  const engine::Color kGame{1, 1, 1, 1};
  world.Load("Game", [&](engine::Scene& s) {
    engine::Object& root = s.CreateObject("GameCanvas");
    // A white canvas over the whole screen with a high sorting order: wherever the placeholder
    // failed to cover it, white would show.
    root.AddComponent<engine::Canvas>().sortingOrder = 100;
    root.AddComponent<engine::UiRect>().Stretch();
    root.AddComponent<engine::Image>().color = kGame;
  });
  // Must match the window size below, since the rectangles from RectOf are used as pixel positions
  // in the screenshot.
  world.engine.System<engine::UiSystem>().SetScreenSize(kWidth, kHeight);
  auto ad = world.engine.Service<engine::PrimaryAds>().Create(engine::AdFormat::Interstitial,
                                                              "test/interstitial");
  ad->LoadAd({});
  world.Frames(2);
  ASSERT_TRUE(ad->IsLoaded());
  ad->Show();
  world.Frames(2);

  const fs::path shot =
      fs::temp_directory_path() / ("arcane-ad-" + std::to_string(getpid()) + ".png");
  engine::render::WindowOptions options;
  options.width = kWidth;
  options.height = kHeight;
  options.frames = 3;
  options.screenshot = shot;
  ASSERT_EQ(engine::render::RunWindowed(world.engine, options), 0);
  const Png png(shot);
  ASSERT_EQ(png.width(), kWidth);
  fs::remove(shot);

  const engine::Color kOverlay{0.04f, 0.05f, 0.08f, 1};
  // Sampled near the corner, away from the frame, where the nearly opaque overlay lets a trace of
  // the white through.
  EXPECT_TRUE(png.Near(3, 3, Blend(kOverlay, 0.97f, kGame))) << Describe(png.At(3, 3));
  const engine::Rect frame = RectOf("Frame");
  ASSERT_GT(frame.width, 0);
  EXPECT_TRUE(png.Near(frame.x + 4, frame.y + 4, ToRgb({0.86f, 0.62f, 0.16f, 1})))
      << Describe(png.At(frame.x + 4, frame.y + 4));
  const engine::Rect close = RectOf("Close");
  ASSERT_GT(close.width, 0);
  // Not interactable during the countdown: the disabled tint over the red face.
  const Rgb button = png.At(close.x + 3, close.y + 3);
  // Only the lead of red over green is tested, because the tint shifts the exact shade.
  EXPECT_GT(button.r, button.g + 40) << Describe(button);
}

}  // namespace
