// A small arena for combat tests: the game's content on a simulated clock with the event bus, a
// "Remaining" label, a camera, and helpers to add characters, cast and run time. Test templates
// ("Test/Bolt" with the projectile defaults, its "Test/BoltHit" effect, "Test/Button") keep the
// numbers the tests assert independent of the tuned content.
#pragma once

#include "engine/anim/animator.h"
#include "engine/core/engine.h"
#include "engine/core/object.h"
#include "engine/physics/character_controller.h"
#include "engine/physics/physics_world.h"
#include "engine/ui/image.h"
#include "engine/ui/joystick.h"
#include "engine/ui/text.h"
#include "engine/ui/ui_rect.h"
#include "game/characters/player_logic.h"
#include "game/combat/cooldown_handler.h"
#include "game/combat/fighter.h"
#include "game/combat/health.h"
#include "game/combat/projectile.h"
#include "game/core/event_manager.h"
#include "game/core/spell.h"

#include <functional>
#include <limits>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "tests/game/game_world.h"

namespace combat_test {

using engine::Object;
using engine::Vec2;
using engine::Vec3;

inline constexpr float kFrame = 0.02f;
inline const Vec2 kNoAim{std::numeric_limits<float>::infinity(), 0};

/// Counts the WAVE_COMPLETED raises it hears.
struct WaveListener : engine::Component {
  int waves = 0;
  void Start() override {
    game::EventManager::StartListening(game::Events::WAVE_COMPLETED,
                                       game::Listener::Of(this, &WaveListener::OnWave));
  }
  void OnDestroy() override {
    game::EventManager::StopListening(game::Events::WAVE_COMPLETED,
                                      game::Listener::Of(this, &WaveListener::OnWave));
  }
  void OnWave(game::ParamDict*) { ++waves; }
};

/// A cast clip ("attack", release at 0.3 s of 0.6 s) and a stagger any state can enter.
inline std::shared_ptr<engine::AnimatorController> CastController() {
  using Mode = engine::AnimatorConditionMode;
  using Type = engine::AnimatorParameterType;
  auto c = std::make_shared<engine::AnimatorController>();
  c->name = "Caster";
  c->parameters = {{"attack", Type::Trigger},
                   {"stagger", Type::Trigger},
                   {"die", Type::Trigger},
                   {"MotionSpeed", Type::Float}};
  c->clips = {{"idle", 1.0f, true, {}},
              {"cast", 0.6f, false, {{0.3f, "SpellFireAnimFinished"}}},
              {"stagger", 0.5f, false, {}}};
  c->states = {{"Idle", "idle"}, {"Cast", "cast"}, {"Stagger", "stagger"}};
  c->transitions = {{"", "Stagger", {{Mode::If, "stagger"}}},
                    {"Idle", "Cast", {{Mode::If, "attack"}}},
                    {"Cast", "Idle", {}, true, 1.0f},
                    {"Stagger", "Idle", {}, true, 1.0f}};
  return c;
}

class CombatWorld {
 public:
  explicit CombatWorld(game::Settings settings = testing_support::ClosedPortSettings())
      : game(std::move(settings)) {
    auto& r = engine().resources();
    r.AddTemplate("Test/Bolt", {"Bolt", [](Object& o) {
                                  o.SetName("Bolt");
                                  auto& p = o.AddComponent<game::Projectile>();
                                  p.speed = 10;
                                  p.isHoming = false;
                                  p.hitEffect = "Test/BoltHit";
                                  o.AddComponent<engine::SphereCollider>(0.3f).isTrigger = true;
                                }});
    r.AddTemplate("Test/BoltHit", {"BoltHit", [](Object& o) { o.SetName("BoltHit"); }});
    r.AddTemplate(
        "Test/Button",
        {"Button", [](Object& o) {
           o.SetName("Button");
           o.AddComponent<engine::UiRect>();
           o.AddComponent<engine::Joystick>().disableOnFire = true;
           Object& handle = o.scene().CreateObject("Image_Handle", &o.transform());
           Object& mask = o.scene().CreateObject("Mask", &handle.transform());
           o.scene().CreateObject("Icon", &mask.transform()).AddComponent<engine::Image>();
           o.scene().CreateObject("Cooldown", &handle.transform()).AddComponent<engine::Text>();
           o.AddComponent<game::CooldownHandler>();
         }});
  }

  engine::Engine& engine() { return game.engine(); }

  /// Loads the arena with what `build` adds, then runs one frame so everything has started.
  /// `withBus` false when the menu's bus already lives.
  void Load(const std::function<void(engine::Scene&)>& build, bool withBus = true) {
    game.world.Load("Arena", [&](engine::Scene& s) {
      if (withBus) s.CreateObject("EventManager").AddComponent<game::EventManager>();
      Object& remaining = s.CreateObject("RemainingText");
      remaining.tag = "Remaining";
      remainingText = &remaining.AddComponent<engine::Text>();
      Object& camera = s.CreateObject("Main Camera");
      camera.tag = "MainCamera";
      this->camera = &camera;
      waves = &s.CreateObject("Waves").AddComponent<WaveListener>();
      if (build) build(s);
    });
    Run(kFrame);
  }

  /// A character on "Hitable": an upright capsule standing on `position`, with Health (and a
  /// Fighter unless told otherwise).
  Object& Character(engine::Scene& s, const std::string& name, const std::string& tag,
                    Vec3 position, int maxHealth = 100, bool fighter = true) {
    Object& o = s.CreateObject(name);
    o.tag = tag;
    o.layer = 8;
    o.transform().SetPosition(position);
    auto& cc = o.AddComponent<engine::CharacterController>(0.5f, 2.0f);
    cc.center = {0, 1, 0};
    o.AddComponent<game::Health>().maxHealth = maxHealth;
    if (fighter) o.AddComponent<game::Fighter>();
    return o;
  }

  /// A caster without a body (so its own projectile cannot touch it).
  Object& Caster(engine::Scene& s, const std::string& name, const std::string& tag, Vec3 position) {
    Object& o = s.CreateObject(name);
    o.tag = tag;
    o.transform().SetPosition(position);
    o.AddComponent<game::Fighter>();
    return o;
  }

  /// Gives `o` a PlayerLogic. Its id is drawn at start: set it after Load where it matters.
  static game::PlayerLogic& Logic(Object& o, const std::string& name) {
    auto& logic = o.AddComponent<game::PlayerLogic>();
    logic.playerName = name;
    return logic;
  }

  static game::Spell Bolt(game::SpellType type = game::SpellType::FIREBALL) {
    game::Spell s;
    s.spellType = type;
    s.spellProjectile = "Test/Bolt";
    s.cooldown = 3;
    return s;
  }

  static void Cast(Object& caster, game::Spell& spell, Vec2 aim = kNoAim) {
    game::ParamDict params{{"spell", &spell}, {"attackVector", aim}};
    caster.GetComponent<game::Fighter>()->onSpellFired(&params);
  }

  /// Runs frames of 20 ms until `seconds` have passed.
  void Run(float seconds) {
    const int frames = static_cast<int>(seconds / kFrame + 0.5f);
    for (int i = 0; i < frames; ++i) engine().Step(kFrame);
  }
  /// Runs frames until `done` holds; false after `maxSeconds`.
  bool RunUntil(const std::function<bool()>& done, float maxSeconds = 10) {
    for (float t = 0; t < maxSeconds; t += kFrame) {
      if (done()) return true;
      engine().Step(kFrame);
    }
    return done();
  }

  std::vector<Object*> Named(const std::string& name) {
    std::vector<Object*> out;
    for (auto& o : engine().scenes().GetActiveScene()->objects()) {
      if (o->name() == name && !o->isDestroying()) out.push_back(o.get());
    }
    return out;
  }

  testing_support::GameWorld game;
  engine::Text* remainingText = nullptr;
  Object* camera = nullptr;
  WaveListener* waves = nullptr;
};

}  // namespace combat_test
