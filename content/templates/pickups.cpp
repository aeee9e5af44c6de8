// The pickups: the gold pile a killed bot drops (a small heap of coins, collected by walking into
// it) and a weapon lying on a small plinth (taken by walking into it, back after its respawn
// time).
#include "content/sound_effects.h"
#include "content/templates/combat_templates.h"
#include "content/weapons.h"
#include "engine/core/engine.h"
#include "engine/core/mesh_renderer.h"
#include "engine/core/object.h"
#include "engine/fx/spell_effect.h"
#include "engine/physics/collider.h"
#include "engine/ui/ui.h"
#include "game/characters/face_camera.h"
#include "game/characters/floating_label.h"
#include "game/combat/gold_pickup.h"
#include "game/combat/weapon.h"
#include "game/combat/weapon_pickup.h"
#include "game/core/layer_names.h"

#include <string>

namespace content {

namespace {

// The colour of the floating texts; the coins use a slightly deeper gold of their own.
const engine::Color kGoldColor{1.0f, 0.85f, 0.3f, 1};

/// A line of text over `parent` that faces the camera, `height` metres up; returns its canvas.
engine::Object& WorldLabel(engine::Object& parent, const char* name, float height,
                           const std::string& text, int fontSize, engine::Color color) {
  // Two objects are needed: the canvas carries position, scale and the turn towards the camera,
  // while its child holds the text.
  engine::Object& canvasObject = parent.scene().CreateObject(name, &parent.transform());
  canvasObject.transform().SetLocalPosition({0, height, 0});
  // World-space canvases measure in their own units: 100 of them to a metre.
  canvasObject.transform().SetLocalScale(engine::Vec3{0.01f});
  canvasObject.layer = game::layers::kUi;
  canvasObject.AddComponent<engine::Canvas>().renderMode = engine::CanvasRenderMode::WorldSpace;
  // 14 by 1 metres after scaling, wide enough to keep a whole sentence on one line.
  canvasObject.AddComponent<engine::UiRect>().sizeDelta = {1400, 100};
  canvasObject.AddComponent<game::FaceCamera>();
  engine::Object& line = parent.scene().CreateObject("Text", &canvasObject.transform());
  line.layer = game::layers::kUi;
  line.AddComponent<engine::UiRect>().sizeDelta = {1400, 100};
  auto& label = line.AddComponent<engine::Text>(text);
  label.fontSize = fontSize;
  label.alignment = engine::TextAnchor::MiddleCenter;
  label.color = color;
  label.raycastTarget = false;
  // Handing back the canvas rather than the text lets a caller hide the label as a whole, as the
  // gold pile does.
  return canvasObject;
}

// The label sits at height 0, so the number appears exactly where the object is placed.
void BuildGoldGain(engine::Object& o) {
  o.SetName("GoldGain");
  // PlayerLogic writes the amount.
  WorldLabel(o, "Canvas", 0, "+10", 80, kGoldColor);
  o.AddComponent<game::FloatingLabel>();
}

void BuildGoldPile(engine::Object& o) {
  o.SetName("GoldPile");
  // The coins reach only about 0.32 from the middle, so with a radius of 0.6 a character collects
  // the pile before standing on it.
  auto& trigger = o.AddComponent<engine::SphereCollider>(0.6f);
  // As a trigger it reports the contact without blocking the way.
  trigger.isTrigger = true;
  trigger.center = {0, 0.5f, 0};
  o.AddComponent<game::GoldPickup>().pickupSound = kGoldSound;
  const engine::Color gold{1.0f, 0.82f, 0.15f, 1};
  struct Coin {
    engine::Vec3 at;
    float size;
  };
  // The first three coins dip slightly below the origin, the largest by 0.055, so the heap looks
  // settled on the ground. The fourth, centred at 0.3, rests on top of them.
  for (const Coin& c : {Coin{{0, 0.12f, 0}, 0.35f}, Coin{{0.18f, 0.08f, 0.1f}, 0.22f},
                        Coin{{-0.15f, 0.08f, -0.12f}, 0.25f}, Coin{{0.02f, 0.3f, 0.02f}, 0.2f}}) {
    engine::Object& coin = o.scene().CreateObject("Coin", &o.transform());
    coin.transform().SetLocalPosition(c.at);
    coin.AddComponent<engine::MeshRenderer>(engine::PrimitiveKind::Sphere, engine::Vec3{c.size},
                                            gold);
  }
  auto& glint = o.AddComponent<engine::SpellEffect>(engine::EffectKind::Glint,
                                                    engine::Color{1, 1, 0.85f, 1}, 0.35f);
  glint.accent = {1.0f, 0.9f, 0.4f, 0.8f};
  // Shown over the first pile of a level.
  WorldLabel(o, "CollectHint", 1.2f, "Walk over gold to collect it", 56, kGoldColor)
      .SetActive(false);
}

}  // namespace

// Only stores the builders under their paths; a builder runs when its template is instantiated, so
// no weapon is loaded here.
void RegisterPickupTemplates(engine::Engine& engine) {
  engine.resources().AddTemplate(kGoldPileTemplate, {"GoldPile", BuildGoldPile});
  engine.resources().AddTemplate(game::templates::kGoldGain, {"GoldGain", BuildGoldGain});
  struct Pickup {
    const char* name;
    const char* weaponPath;
  };
  for (const Pickup& p : {Pickup{"Staff", kStaffWeapon}, Pickup{"Sword", kSwordWeapon},
                          Pickup{"Dagger", kDaggerWeapon}}) {
    // Gives one template per weapon, for example "Pickups/WeaponPickup/Sword".
    const std::string path = std::string("Pickups/WeaponPickup/") + p.name;
    // The builder may run long after this loop has ended, so it captures this pointer by value and
    // does not refer to `p`. The path's characters must outlive the template.
    const char* weaponPath = p.weaponPath;
    engine.resources().AddTemplate(
        path, {"WeaponPickup", [weaponPath](engine::Object& o) {
                 // Looked up when the pickup is built, so the stored builder needs no reference to
                 // the `engine` parameter.
                 engine::Engine& e = engine::Engine::current();
                 // Two metres high and centred at 1, the box stands on the ground and covers a
                 // character's full height.
                 auto& trigger = o.AddComponent<engine::BoxCollider>(engine::Vec3{1, 2, 1});
                 trigger.isTrigger = true;
                 trigger.center = {0, 1, 0};
                 o.AddComponent<game::WeaponPickup>().weapon =
                     e.resources().LoadShared<game::Weapon>(weaponPath);
                 // The plinth has its own child object, so the model can hang on it and move with
                 // it while the trigger stays on the root.
                 engine::Object& look = o.scene().CreateObject("Look", &o.transform());
                 look.transform().SetLocalPosition({0, 0.6f, 0});
                 look.AddComponent<engine::MeshRenderer>(engine::PrimitiveKind::Box,
                                                         engine::Vec3{0.6f, 0.2f, 0.6f},
                                                         engine::Color{0.9f, 0.75f, 0.2f, 1});
                 // The model is optional: without a template at the weapon's path plus "/Model",
                 // the pickup still works and shows the bare plinth.
                 if (const engine::Template* model =
                         e.resources().LoadTemplate(std::string(weaponPath) + "/Model")) {
                   engine::Object& shown = engine::Instantiate(*model, &look.transform());
                   // The plinth is 0.2 thick, so 0.1 above its centre is its upper face, 0.7
                   // metres over the ground.
                   shown.transform().SetLocalPosition({0, 0.1f, 0});
                 }
               }});
  }
}

}  // namespace content
