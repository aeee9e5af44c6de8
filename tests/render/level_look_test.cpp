// Renders each level as the game builds it, at both qualities, and checks the look where a
// player sees it: the player's shadow cast by the key light, lava that moves, the glow of a
// fireball spreading past its edge, and "low" drawing neither the shadow nor the glow. Each check
// compares a frame with the same frame drawn with the player and the fireball hidden (the game
// paused between them), so the ground's own texture cannot pass for a shadow.
#include "content/templates/spell_looks.h"
#include "engine/core/camera.h"
#include "engine/core/environment.h"
#include "engine/core/mesh_renderer.h"
#include "engine/core/object.h"
#include "engine/fx/figure_renderer.h"
#include "engine/fx/spell_effect.h"
#include "engine/physics/terrain.h"
#include "engine/render/quality.h"
#include "engine/render/view.h"
#include "engine/render/window_app.h"
#include "game/core/enums.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "tests/game/game_world.h"
#include "tests/render/png_check.h"
#include "tests/render/screenshot_dir.h"
#include "tests/render/test_display.h"

using namespace render_testing;
using engine::Object;
using engine::Vec3;
using engine::render::RenderQuality;

namespace {

constexpr int kWidth = 640;
constexpr int kHeight = 360;

float Luma(const Rgb& c) { return 0.3f * c.r + 0.59f * c.g + 0.11f * c.b; }

/// Mean luma of the 5 x 5 pixels around a point.
float PatchLuma(const Png& png, engine::Vec2 at) {
  float sum = 0;
  for (int dy = -2; dy <= 2; ++dy) {
    for (int dx = -2; dx <= 2; ++dx) sum += Luma(png.At(at.x + dx, at.y + dy));
  }
  return sum / 25;
}

class LevelLookTest : public ::testing::TestWithParam<const char*> {
 protected:
  Png Shoot(const std::string& name, RenderQuality quality) {
    engine::render::WindowOptions options;
    options.width = kWidth;
    options.height = kHeight;
    options.frames = 1;
    options.quality = quality;
    options.screenshot = dir / (name + ".png");
    EXPECT_EQ(engine::render::RunWindowed(game.engine(), options), 0);
    return Png(options.screenshot);
  }

  engine::render::View CameraView() {
    Object* cam = Object::FindWithTag("MainCamera");
    return engine::render::MakeView(cam->transform(), cam->GetComponent<engine::Camera>(),
                                    static_cast<float>(kWidth) / kHeight);
  }

  /// Where the camera shows a world point, in screen coordinates (y up).
  engine::Vec2 OnScreen(const Vec3& p) {
    const Vec3 s = engine::render::WorldToScreen(CameraView(), p, kWidth, kHeight);
    return {s.x, static_cast<float>(kHeight) - s.y};
  }

  float GroundAt(Vec3 p) {
    return Object::Find("Terrain")->GetComponent<engine::Terrain>()->SampleHeight(p);
  }

  void SetShown(Object& player, Object& fireball, bool shown) {
    for (auto* f : player.GetComponentsInChildren<engine::FigureRenderer>()) f->visible = shown;
    for (auto* m : player.GetComponentsInChildren<engine::MeshRenderer>()) m->visible = shown;
    fireball.GetComponent<engine::SpellEffect>()->visible = shown;
  }

  render_testing::ScreenshotDir dir{std::string("look-") + GetParam()};
  testing_support::GameWorld game;
};

TEST_P(LevelLookTest, ShadowLavaAndGlowAtHighNoneOfThemAtLow) {
  REQUIRE_DISPLAY();
  ASSERT_TRUE(game.StartGame());
  game.controller()->LoadPlayGroundScene(GetParam());
  ASSERT_TRUE(game.RunUntilScene(GetParam(), 60));
  game.world.Frames(60);  // the camera has come round behind the player
  Object* player = Object::FindWithTag("Player");
  ASSERT_NE(player, nullptr);
  const engine::render::View view = CameraView();

  // A fireball hanging to the player's right, clear of the ground and of the player.
  Object& fireball = game.engine().scenes().GetActiveScene()->CreateObject("Fireball");
  const Vec3 feet = player->transform().position();
  const Vec3 orb = feet + view.right * 3.0f + Vec3{0, 1.4f, 0};
  fireball.transform().SetPosition(orb);
  content::AddProjectileLook(fireball, game::SpellType::FIREBALL, {1.0f, 0.45f, 0.1f, 1},
                             {1.0f, 0.8f, 0.2f, 1}, 0.45f, 5.0f);
  game.world.Frames(1);
  game.engine().SetPaused(true);

  // Where the key light casts the shadow of the player's middle.
  const auto* env = game.engine().FindObjectOfType<engine::Environment>();
  ASSERT_NE(env, nullptr);
  const Vec3 toLight = env->settings.KeyLightDirection();
  Vec3 shadow = feet - toLight * (0.9f / toLight.y);
  shadow.y = GroundAt(shadow);
  // Just past the fireball's halo (2.5 of its radii, with its flicker) on the screen's right.
  const float radius = fireball.GetComponent<engine::SpellEffect>()->radius;
  const Vec3 glow = orb + view.right * (2.75f * radius + 0.1f);
  const auto s = OnScreen(shadow), g = OnScreen(glow);
  for (const auto& p : {s, g}) {
    ASSERT_TRUE(p.x > 3 && p.x < kWidth - 3 && p.y > 3 && p.y < kHeight - 3) << "off screen";
  }

  const Png high = Shoot("high", RenderQuality::High);
  const Png low = Shoot("low", RenderQuality::Low);
  SetShown(*player, fireball, false);
  const Png highHidden = Shoot("high-hidden", RenderQuality::High);
  const Png lowHidden = Shoot("low-hidden", RenderQuality::Low);
  SetShown(*player, fireball, true);
  ASSERT_EQ(high.width(), kWidth);

  EXPECT_LT(PatchLuma(high, s), 0.8f * PatchLuma(highHidden, s)) << "no shadow from the player";
  EXPECT_GT(PatchLuma(high, g), PatchLuma(highHidden, g) + 2) << "no glow past the fireball";
  EXPECT_NEAR(PatchLuma(low, s), PatchLuma(lowHidden, s), 1.5f) << "a shadow at low";
  EXPECT_NEAR(PatchLuma(low, g), PatchLuma(lowHidden, g), 1.5f) << "a glow at low";

  // Lava moves: the pool nearest the middle of the screen, half a second apart.
  game.engine().SetPaused(false);
  engine::Vec2 pool{-1, -1};
  float nearest = 1e9f;
  for (Object* lava : Object::FindGameObjectsWithTag("Lava")) {
    const engine::Vec2 p = OnScreen(lava->transform().position());
    const float d = std::hypot(p.x - kWidth / 2.0f, p.y - kHeight / 2.0f);
    if (p.x > 10 && p.x < kWidth - 10 && p.y > 10 && p.y < kHeight - 10 && d < nearest) {
      nearest = d;
      pool = p;
    }
  }
  ASSERT_GE(pool.x, 0) << "no lava on screen";
  const Png before = Shoot("lava-before", RenderQuality::High);
  game.world.Frames(30);
  const Png after = Shoot("lava-after", RenderQuality::High);
  float change = 0;
  for (int dy = -3; dy <= 3; ++dy) {
    for (int dx = -3; dx <= 3; ++dx) {
      const Rgb x = before.At(pool.x + dx, pool.y + dy), y = after.At(pool.x + dx, pool.y + dy);
      change += std::abs(x.r - y.r) + std::abs(x.g - y.g) + std::abs(x.b - y.b);
    }
  }
  EXPECT_GT(change / 49, 3) << "the lava stood still";
}

INSTANTIATE_TEST_SUITE_P(Levels, LevelLookTest, ::testing::Values("Lava", "Ice", "Ruins", "Oasis"),
                         [](const auto& info) { return std::string(info.param); });

}  // namespace
