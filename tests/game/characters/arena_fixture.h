// A small arena for the character tests: a game on the simulated clock with a floor tagged
// "Ground" (top at y = 0), the arena centre marker and helpers that place bots, lava, walls and
// targets. Scenes are built by the test and loaded before the first frame.
#pragma once

#include "engine/core/engine.h"
#include "engine/core/object.h"
#include "engine/core/scene.h"
#include "engine/physics/character_controller.h"
#include "engine/physics/collider.h"
#include "engine/physics/physics_world.h"
#include "game/characters/bot_controller.h"

#include <functional>
#include <string>

#include "tests/game/game_world.h"

namespace testing_support {

inline constexpr float kFrame = 1.0f / 60.0f;

class Arena {
 public:
  Arena() = default;
  explicit Arena(game::Settings settings) : game(std::move(settings)) {}

  engine::Engine& engine() { return game.engine(); }

  /// Loads a scene with the floor, the arena centre at the origin and whatever `build` adds.
  engine::Scene& Load(const std::function<void(engine::Scene&)>& build) {
    return game.world.Load("Arena", [build](engine::Scene& s) {
      auto& floor = s.CreateObject("Floor");
      floor.tag = "Ground";
      floor.transform().SetPosition({0, -0.5f, 0});
      floor.AddComponent<engine::BoxCollider>(engine::Vec3{80, 1, 80});
      s.CreateObject("SpawnCenter").tag = "SpawnCenter";
      if (build) build(s);
    });
  }

  /// A bare bot body: capsule controller on "Hitable", an inactive "BurningEffect" child and a
  /// BotController that will not wander or walk until told (its wander count starts at 0 and
  /// its speed at 0). It stands 0.05 above `at`, as a grounded controller rests.
  static game::BotController& Bot(engine::Scene& s, const engine::Vec3& at,
                                  const std::string& name = "Bot") {
    auto& o = s.CreateObject(name);
    o.tag = "Bot";
    o.layer = s.engine().layers().NameToLayer("Hitable");
    o.transform().SetPosition(at + engine::Vec3{0, 0.05f, 0});
    auto& cc = o.AddComponent<engine::CharacterController>(0.3f, 1.8f);
    cc.center = {0, 0.93f, 0};
    s.CreateObject("BurningEffect", &o.transform()).SetActive(false);
    auto& bot = o.AddComponent<game::BotController>();
    bot.timeSinceLastRotationChange = 0;
    bot.MoveSpeed = 0;
    return bot;
  }

  /// A box collider named `name` centred at `center`.
  static engine::Object& Box(engine::Scene& s, const std::string& name, const engine::Vec3& center,
                             const engine::Vec3& size, const std::string& tag = "Untagged") {
    auto& o = s.CreateObject(name);
    o.tag = tag;
    o.transform().SetPosition(center);
    o.AddComponent<engine::BoxCollider>(size);
    return o;
  }

  /// A lava slab over x, z in [x0, x1] x [z0, z1], its top 0.01 above the floor so that a ray
  /// down meets the lava first.
  static engine::Object& Lava(engine::Scene& s, float x0, float x1, float z0, float z1) {
    return Box(s, "Lava", {(x0 + x1) / 2, -0.245f, (z0 + z1) / 2}, {x1 - x0, 0.51f, z1 - z0},
               "Lava");
  }

  /// A sphere collider on `layer` (a character's body for target searches).
  static engine::Object& Target(engine::Scene& s, const std::string& name, const engine::Vec3& at,
                                const std::string& layer = "Hitable") {
    auto& o = s.CreateObject(name);
    o.layer = s.engine().layers().NameToLayer(layer);
    o.transform().SetPosition(at);
    o.AddComponent<engine::SphereCollider>(0.3f);
    return o;
  }

  /// Runs frames of 1/60 s covering `seconds`.
  void Run(float seconds) {
    const int frames = static_cast<int>(seconds / kFrame + 0.5f);
    game.world.Frames(frames, kFrame);
  }
  void Frames(int n) { game.world.Frames(n, kFrame); }

  GameWorld game;
};

/// Heading in degrees [0, 360) of a transform's forward axis.
inline float Heading(const engine::Transform& t) {
  float h = engine::HeadingOf(t.forward());
  return h < 0 ? h + 360 : h;
}

}  // namespace testing_support
