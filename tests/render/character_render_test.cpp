// Renders the characters, each spell's effect and a small fight in a real window and checks the
// screenshots where the camera puts things: silhouettes and colours of the four looks, poses,
// every effect where it should show, health bars, damage numbers and the hit flash.
#include "content/content.h"
#include "content/templates/characters.h"
#include "engine/anim/animator.h"
#include "engine/core/camera.h"
#include "engine/core/object.h"
#include "engine/fx/figure_renderer.h"
#include "engine/render/view.h"
#include "engine/render/window_app.h"
#include "game/combat/health.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <string>
#include <vector>

#include "tests/render/fight_scene.h"
#include "tests/render/png_check.h"
#include "tests/render/screenshot_dir.h"
#include "tests/render/test_display.h"
#include "tests/support/test_world.h"

namespace fs = std::filesystem;
using namespace render_testing;
using engine::Object;
using engine::Rect;
using engine::Vec3;
using game::SpellType;

namespace {

constexpr int kWidth = 640;
constexpr int kHeight = 400;

bool Differs(const Rgb& a, const Rgb& b) {
  return std::abs(a.r - b.r) + std::abs(a.g - b.g) + std::abs(a.b - b.b) > 40;
}

class CharacterRenderTest : public ::testing::Test {
 protected:
  void SetUp() override {
    REQUIRE_DISPLAY();
    content::RegisterAll(world.engine);
  }

  Png Shoot(const std::string& name, int frames = 2) {
    engine::render::WindowOptions options;
    options.width = kWidth;
    options.height = kHeight;
    options.frames = frames;
    options.screenshot = dir / (name + ".png");
    EXPECT_EQ(engine::render::RunWindowed(world.engine, options), 0);
    return Png(options.screenshot);
  }

  engine::Vec2 OnScreen(const Vec3& p) {
    Object* cam = Object::FindWithTag("MainCamera");
    const auto view =
        engine::render::MakeView(cam->transform(), cam->GetComponent<engine::Camera>(),
                                 static_cast<float>(kWidth) / kHeight);
    const Vec3 s = engine::render::WorldToScreen(view, p, kWidth, kHeight);
    return {s.x, static_cast<float>(kHeight) - s.y};
  }

  /// The screen box around a standing character at `feet`: `halfWidth` metres either side, from
  /// the ground to `height` metres.
  Rect Column(const Vec3& feet, float halfWidth, float height) {
    const engine::Vec2 a = OnScreen(feet - Vec3{halfWidth, 0, 0});
    const engine::Vec2 b = OnScreen(feet + Vec3{halfWidth, height, 0});
    return {std::min(a.x, b.x), std::min(a.y, b.y), std::abs(b.x - a.x), std::abs(b.y - a.y)};
  }

  testing_support::TestWorld world;
  render_testing::ScreenshotDir dir{"characters"};
};

/// The highest row (y up) inside `r` where `shot` differs from `empty`; -1 when none.
float TopOf(const Png& shot, const Png& empty, const Rect& r) {
  for (float y = r.y + r.height; y >= r.y; y -= 1) {
    for (float x = r.x; x <= r.x + r.width; x += 1) {
      if (Differs(shot.At(x, y), empty.At(x, y))) return y;
    }
  }
  return -1;
}

}  // namespace

TEST_F(CharacterRenderTest, FourLooksReadApartBySilhouetteAndColour) {
  world.Load("Empty", [](engine::Scene& s) { BuildEffectScene(s, SpellType::NONE); });
  world.Frames(2, 1.0f / 60);
  // The same camera and ground as the line-up, without anyone on it.
  Object::FindWithTag("MainCamera")->transform().SetPosition({0, 2.2f, -6});
  Object::FindWithTag("MainCamera")->transform().LookAt({0, 1.1f, 0});
  const Png empty = Shoot("empty");
  world.Load("LineUp", BuildLineUpScene);
  world.Frames(10, 1.0f / 60);
  const Png png = Shoot("lineup");
  ASSERT_EQ(png.width(), kWidth);

  struct Look {
    const char* name;
    float x;
    bool (*own)(const Rgb&);  // the look's own colour, somewhere on it
  };
  auto magenta = [](const Rgb& c) { return c.r > 90 && c.b > 80 && c.g * 2 < std::min(c.r, c.b); };
  const Look looks[] = {
      {"Wizard", -2.4f,
       [](const Rgb& c) {  // the shirt slot's colour on the robe
         return c.r > 90 && c.b > 80 && c.g * 2 < std::min(c.r, c.b);
       }},
      {"Warrior", -0.8f, [](const Rgb& c) { return c.r > c.g + 60 && c.r > c.b + 60; }},
      {"Rogue", 0.8f, [](const Rgb& c) { return c.g > c.r + 40 && c.g > c.b + 20; }},
      {"Bot", 2.4f, [](const Rgb& c) { return c.r > 200 && c.g < 110 && c.b < 90; }},  // eyes
  };
  float tops[4];
  for (int i = 0; i < 4; ++i) {
    const Look& l = looks[i];
    const Rect column = Column({l.x, 0, 0}, 0.6f, 2.6f);
    tops[i] = TopOf(png, empty, column);
    EXPECT_GT(tops[i], 0) << l.name << " not drawn";
    EXPECT_GT(png.Count(column, l.own), 8) << l.name << " lacks its own colour";
    if (i > 0) {
      EXPECT_EQ(png.Count(column, magenta), 0) << l.name << " wears the wizard's shirt";
    }
  }
  // The wizard's hat stands above everyone; the bot is the smallest.
  EXPECT_GT(tops[0], *std::max_element(tops + 1, tops + 4) + 8) << "no hat";
  EXPECT_LT(tops[3], *std::min_element(tops, tops + 3)) << "bot as tall as the avatars";

  // Dead, every figure lies on the ground: its top comes down below a third of its height.
  for (const Look& l : looks)
    Object::Find(l.name)->GetComponent<engine::Animator>()->Play("Die", 0);
  world.Frames(60, 1.0f / 60);
  const Png dead = Shoot("dead");
  for (int i = 0; i < 4; ++i) {
    const Rect column = Column({looks[i].x, 0, 0}, 1.2f, 2.6f);
    const float groundY = OnScreen({looks[i].x, 0, 0}).y;
    const float top = TopOf(dead, empty, column);
    EXPECT_LT(top - groundY, (tops[i] - groundY) / 2) << looks[i].name << " still stands";
  }
}

struct EffectCase {
  const char* name;
  SpellType type;
  int frames;  // after the effect is first drawn
  /// World points where the effect must show; an x of 99 ends the list.
  Vec3 at[3];
};

const EffectCase kEffects[] = {
    {"Fireball", SpellType::FIREBALL, 2, {{0, 1, 0}, {99, 0, 0}}},
    {"Frostbolt", SpellType::FROSTBOLT, 2, {{0, 1, 0}, {99, 0, 0}}},
    {"FrostNova", SpellType::FROSTNOVA, 20, {{3.2f, 0, 0}, {-3.2f, 0, 0}, {0, 0, 2.5f}}},
    // Flies from x -3 to -1 in ten frames: the bolt spans from where it started to its head.
    {"Lightning", SpellType::LIGHTNING, 10, {{-3, 1.2f, 0}, {-2, 1.2f, 0}, {-1, 1, 0}}},
    {"Poisonbolt", SpellType::POISONBOLT, 2, {{0, 1, 0}, {99, 0, 0}}},
    // Still falling high above its target, then the impact ring around it.
    {"MeteorFalling", SpellType::METEOR, 18, {{-1.3f, 4.2f, 0.85f}, {99, 0, 0}}},
    {"MeteorImpact", SpellType::METEOR, 30, {{0, 0.5f, 0}, {0.7f, 0, 0}, {99, 0, 0}}},
    {"Blast", SpellType::BLAST, 10, {{2.0f, 0, 0}, {-2.0f, 0, 0}, {99, 0, 0}}},
    {"Blink", SpellType::BLINK, 3, {{0, 1, 0}, {2.5f, 1, 0}, {99, 0, 0}}},
    {"Shield", SpellType::SHIELD, 3, {{1.1f, 0.9f, 0}, {-1.1f, 0.9f, 0}, {0, 2.0f, 0}}},
};

class EffectRenderTest : public CharacterRenderTest,
                         public ::testing::WithParamInterface<EffectCase> {};

TEST_P(EffectRenderTest, ShowsWhereTheSpellIs) {
  const EffectCase& c = GetParam();
  world.Load("Empty", [](engine::Scene& s) { BuildEffectScene(s, SpellType::NONE); });
  const Png empty = Shoot("empty");
  world.Load(c.name, [&c](engine::Scene& s) { BuildEffectScene(s, c.type); });
  const Png png = Shoot(c.name, c.frames);
  ASSERT_EQ(png.width(), kWidth);
  for (const Vec3& p : c.at) {
    if (p.x == 99) break;
    const engine::Vec2 s = OnScreen(p);
    const Rect box{s.x - 8, s.y - 8, 16, 16};
    int changed = 0;
    for (float y = box.y; y < box.y + box.height; y += 1) {
      for (float x = box.x; x < box.x + box.width; x += 1) {
        if (Differs(png.At(x, y), empty.At(x, y))) ++changed;
      }
    }
    EXPECT_GT(changed, 6) << c.name << " not seen at (" << p.x << ", " << p.y << ", " << p.z
                          << ") on screen (" << s.x << ", " << s.y << ")";
  }
}

INSTANTIATE_TEST_SUITE_P(Spells, EffectRenderTest, ::testing::ValuesIn(kEffects),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(CharacterRenderTest, FightShowsHealthBarsDamageNumbersAndTheHitFlash) {
  world.Load("Fight", BuildFightScene);
  world.Frames(10, 1.0f / 60);
  Object* hit = Object::Find("Bot0");
  ASSERT_NE(hit, nullptr);
  hit->GetComponent<game::Health>()->DealDamage(40, nullptr);
  const Png png = Shoot("fight", 2);
  ASSERT_EQ(png.width(), kWidth);

  // Health bars hang over every character: the hit bot's fill stops short, the others' do not.
  auto isFill = [](const Rgb& c) { return c.r > 150 && c.g < 80 && c.b < 80; };
  auto barFill = [&](const char* name, float along) {
    Object* bar = nullptr;
    for (engine::Transform* t : Object::Find(name)->transform().children()) {
      if (t->object().name() == "Canvas") {
        for (engine::Transform* c : t->children()) {
          if (c->object().name() == "HealthBar") bar = &c->object();
        }
      }
    }
    EXPECT_NE(bar, nullptr) << name;
    // The bar is 160 canvas units wide at 0.01 m each; `along` runs 0..1 from its left end
    // as the camera sees it.
    const Vec3 centre = bar ? bar->transform().position() : Vec3{};
    const engine::Vec2 s = OnScreen(centre + Vec3{-0.8f + 1.6f * along, 0, 0});
    return png.Count({s.x - 1, s.y - 2, 3, 4}, isFill) > 0;
  };
  EXPECT_TRUE(barFill("Bot0", 0.2f));
  EXPECT_FALSE(barFill("Bot0", 0.9f)) << "the hit bot's bar is still full";
  EXPECT_TRUE(barFill("Bot2", 0.9f));
  EXPECT_TRUE(barFill("Player", 0.9f));

  // The damage number rises over the hit bot only.
  auto isNumber = [](const Rgb& c) { return c.r > 200 && c.g > 170 && c.b < 140; };
  auto above = [&](const char* name) {
    const engine::Vec2 s = OnScreen(Object::Find(name)->transform().position() + Vec3{0, 2.75f, 0});
    return png.Count({s.x - 30, s.y - 25, 60, 50}, isNumber);
  };
  EXPECT_GT(above("Bot0"), 15) << "no damage number";
  EXPECT_EQ(above("Bot2"), 0);

  // Flashed: the hit bot's body is brighter than the same body untouched.
  auto brightness = [&](const char* name) {
    const engine::Vec2 s = OnScreen(Object::Find(name)->transform().position() + Vec3{0, 1.0f, 0});
    const Rgb c = png.At(s.x, s.y);
    return c.r + c.g + c.b;
  };
  EXPECT_GT(brightness("Bot0"), brightness("Bot2") + 150) << "no hit flash";
}
