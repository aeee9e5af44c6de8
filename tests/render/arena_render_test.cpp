// Renders the arena in a real window and checks the screenshot where the camera puts things:
// painted terrain layers, a lit capsule, and the shadow a floating sphere casts from the key light.
#include "engine/core/camera.h"
#include "engine/core/environment.h"
#include "engine/fx/line_renderer.h"
#include "engine/physics/terrain.h"
#include "engine/render/view.h"
#include "engine/render/window_app.h"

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
using engine::Vec3;

namespace {

constexpr int kWidth = 480;
constexpr int kHeight = 320;

float Luma(const Rgb& c) { return 0.3f * c.r + 0.59f * c.g + 0.11f * c.b; }

class ArenaRenderTest : public ::testing::Test {
 protected:
  void SetUp() override { REQUIRE_DISPLAY(); }

  /// Renders `frames` frames and reads the last one back.
  Png Shoot(int frames) {
    engine::render::WindowOptions options;
    options.width = kWidth;
    options.height = kHeight;
    options.frames = frames;
    options.screenshot = dir / "arena.png";
    EXPECT_EQ(engine::render::RunWindowed(world.engine, options), 0);
    return Png(options.screenshot);
  }

  /// Where the main camera shows a world point, in screen coordinates (y up).
  engine::Vec2 OnScreen(const Vec3& p) {
    Object* cam = Object::FindWithTag("MainCamera");
    const auto view =
        engine::render::MakeView(cam->transform(), cam->GetComponent<engine::Camera>(),
                                 static_cast<float>(kWidth) / kHeight);
    const Vec3 s = engine::render::WorldToScreen(view, p, kWidth, kHeight);
    return {s.x, static_cast<float>(kHeight) - s.y};
  }

  testing_support::TestWorld world;
  render_testing::ScreenshotDir dir{"arena"};
};

TEST_F(ArenaRenderTest, TerrainLayersCapsuleAndShadowLandWhereTheCameraPutsThem) {
  world.Load("Arena", [](engine::Scene& s) { BuildArenaScene(s, 0); });
  world.Frames(30, 1.0f / 60);  // half a second of sparks
  const Png png = Shoot(2);
  ASSERT_EQ(png.width(), kWidth);

  const Vec3 bar = Object::Find("HealthBar")->transform().position();
  struct Probe {
    const char* what;
    Vec3 world;
    bool (*looks)(const Rgb&);
  };
  const Probe probes[] = {
      {"grass", {12, 0, 20}, [](const Rgb& c) { return c.g > c.r && c.g > c.b; }},
      {"lava pool", {50, 0, 32}, [](const Rgb& c) { return c.r > 2 * c.g && c.g > c.b; }},
      {"capsule, lit blue", {32, 1, 32}, [](const Rgb& c) { return c.b > c.r + 60 && c.b > c.g; }},
      {"aiming line",
       Object::Find("AimLine")->GetComponent<engine::LineRenderer>()->GetPosition(1) -
           Vec3{0, 0, 1},
       [](const Rgb& c) { return Close(c, ToRgb(kAim), 3); }},
      // Bloom may lift a label by a step or two.
      {"health bar, filled left half", bar - Vec3{0.4f, 0, 0},
       [](const Rgb& c) { return Close(c, ToRgb(kLava), 4); }},
      {"health bar, empty right half", bar + Vec3{0.4f, 0, 0},
       [](const Rgb& c) { return Close(c, ToRgb(kTrack), 4); }},
  };
  for (const Probe& p : probes) {
    engine::Vec3 at = p.world;
    if (at.y == 0)
      at.y = engine::Object::Find("Terrain")->GetComponent<engine::Terrain>()->SampleHeight(at);
    const engine::Vec2 s = OnScreen(at);
    ASSERT_TRUE(s.x >= 0 && s.x < kWidth && s.y >= 0 && s.y < kHeight) << p.what << " off screen";
    EXPECT_TRUE(p.looks(png.At(s.x, s.y)))
        << p.what << " at (" << s.x << ", " << s.y << "): " << Describe(png.At(s.x, s.y));
  }

  EXPECT_TRUE(png.Near(kWidth / 2.0f, kHeight - 3.0f, ToRgb(kBackground))) << "sky above the arena";

  // Sparks are drawn around their emitter, and only there.
  const engine::Vec2 emitter = OnScreen(Object::Find("Sparks")->transform().position());
  auto isSpark = [](const Rgb& c) { return c.r > 200 && c.g > 160 && c.b < 90; };
  EXPECT_GT(png.Count({emitter.x - 25, emitter.y - 25, 50, 50}, isSpark), 20) << "no sparks";
  EXPECT_EQ(png.Count({0, 0, kWidth / 3.0f, static_cast<float>(kHeight)}, isSpark), 0);

  // Where the key light casts the orb's shadow the ground is darker than the same grass a little
  // way off. The scene has no Environment, so the default light shines.
  auto* terrain = Object::Find("Terrain")->GetComponent<engine::Terrain>();
  const Vec3 orb = Object::Find("Orb")->transform().position();
  const Vec3 toLight = engine::EnvironmentSettings{}.KeyLightDirection();
  Vec3 under = orb - toLight * ((orb.y - terrain->SampleHeight(orb)) / toLight.y);
  under.y = terrain->SampleHeight(under);
  const Vec3 aside{under.x + 3.5f, terrain->SampleHeight(under + Vec3{3.5f, 0, 0}), under.z};
  const engine::Vec2 u = OnScreen(under), a = OnScreen(aside);
  EXPECT_LT(Luma(png.At(u.x, u.y)), 0.8f * Luma(png.At(a.x, a.y)))
      << "no shadow: " << Describe(png.At(u.x, u.y)) << " vs " << Describe(png.At(a.x, a.y));
}

}  // namespace
