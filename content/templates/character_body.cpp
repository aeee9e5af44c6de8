/*
 * Assembles the object tree that the bot and the avatars have in common: components on the root,
 * and children for the hands, shield, flames and overhead labels. BuildCharacterBody drives it,
 * and each helper hangs one branch on the root. ForceField and BurningEffect leave their branches
 * switched off until something activates them. Order matters twice: the hands must exist before
 * the figure is added, because the figure finds them by name among the children, and Health must
 * exist before the labels, whose bar keeps a pointer to it.
 */
#include "content/templates/character_body.h"

#include "content/sound_effects.h"
#include "content/templates/characters.h"
#include "engine/anim/animator.h"
#include "engine/core/engine.h"
#include "engine/core/mesh_renderer.h"
#include "engine/core/object.h"
#include "engine/core/scene.h"
#include "engine/fx/particle_system.h"
#include "engine/fx/spell_effect.h"
#include "engine/physics/character_controller.h"
#include "engine/ui/ui.h"
#include "game/characters/caster_inputs.h"
#include "game/characters/face_camera.h"
#include "game/characters/player_logic.h"
#include "game/combat/fighter.h"
#include "game/combat/health.h"
#include "game/combat/health_display.h"
#include "game/combat/hit_feedback.h"
#include "game/combat/weapon.h"
#include "game/core/layer_names.h"

namespace content {
namespace {

// Also the spread of the flames, so a burning character is alight across its whole width.
constexpr float kRadius = 0.3f;
// Half of this is 0.9, so with the centre at 0.93 the capsule runs from 0.03 to 1.83 above the
// feet.
constexpr float kHeight = 1.8f;
// The capsule's bottom sits just above the origin, so the origin (the feet) lies outside it and
// a ray down from the feet meets the ground, not the character.
constexpr float kCentreY = 0.93f;

// The position is local to the parent, so below a scaled parent such as the label canvas it counts
// in that parent's units, not in metres.
engine::Object& Child(engine::Object& parent, const char* name, const engine::Vec3& at) {
  engine::Object& c = parent.scene().CreateObject(name, &parent.transform());
  c.transform().SetLocalPosition(at);
  return c;
}

void ForceField(engine::Object& o) {
  engine::Object& field = Child(o, "ForceField", {0, 0, 0});
  // Rays and searches never see the shield; projectiles meet it as a trigger.
  field.layer = game::layers::kIgnoreRaycast;
  // Centred on the capsule with a radius of 1.1, it reaches from 0.17 below the feet to 2.03 above
  // them and so encloses the whole body.
  auto& sphere = field.AddComponent<engine::SphereCollider>(1.1f);
  sphere.isTrigger = true;
  sphere.center = {0, kCentreY, 0};
  // Mesh sizes are diameters: 2.2 here matches the collider's radius of 1.1. Change both together,
  // or the visible shield and the one that is hit drift apart.
  auto& look = field.AddComponent<engine::MeshRenderer>(
      engine::PrimitiveKind::Sphere, engine::Vec3{2.2f}, engine::Color{0.4f, 0.9f, 0.85f, 0.3f});
  look.center = {0, kCentreY, 0};
  look.castShadow = false;
  auto& shimmer = field.AddComponent<engine::SpellEffect>(
      engine::EffectKind::Bubble, engine::Color{0.4f, 0.9f, 0.85f, 1}, 1.1f);
  shimmer.accent = {0.75f, 1.0f, 0.95f, 1};
  field.SetActive(false);
}

void BurningEffect(engine::Object& o) {
  engine::Object& fx = Child(o, "BurningEffect", {0, 0.2f, 0});
  // Emits along local +z: turned to rise.
  fx.transform().SetLocalRotation(engine::Euler(-90, 0, 0));
  auto& ps = fx.AddComponent<engine::ParticleSystem>();
  ps.main.startLifetime = 0.6f;
  ps.main.startSpeed = 1.6f;
  ps.main.startSize = 0.22f;
  ps.main.startColor = {1.0f, 0.45f, 0.08f, 0.9f};
  ps.main.maxParticles = 60;
  // At 40 particles a second living 0.6 seconds each, about 24 are alive at a time, well under
  // this cap.
  ps.emission.rateOverTime = 40;
  ps.shape.angle = 15;
  ps.shape.radius = kRadius;
  auto& flames = fx.AddComponent<engine::SpellEffect>(engine::EffectKind::Flames,
                                                      engine::Color{1.0f, 0.4f, 0.05f, 1}, kRadius);
  flames.accent = {1.0f, 0.8f, 0.2f, 1};
  fx.SetActive(false);
}

// The display stores the address of `health`, so the component must live as long as the canvas;
// both belong to the same character.
void Labels(engine::Object& o, game::Health& health) {
  engine::Object& canvasObject = Child(o, "Canvas", {0, 2.25f, 0});
  // World-space canvases measure in their own units: 100 of them to a metre.
  canvasObject.transform().SetLocalScale(engine::Vec3{0.01f});
  canvasObject.layer = game::layers::kUi;
  auto& canvas = canvasObject.AddComponent<engine::Canvas>();
  canvas.renderMode = engine::CanvasRenderMode::WorldSpace;
  // At the canvas scale of 0.01 this is 2.2 by 0.9 metres, hung at 2.25 metres, above the
  // capsule's top.
  canvasObject.AddComponent<engine::UiRect>().sizeDelta = {220, 90};
  canvasObject.AddComponent<game::FaceCamera>();

  const auto label = [&](const char* name, float y, int size) -> engine::Text& {
    engine::Object& l = Child(canvasObject, name, {0, 0, 0});
    l.layer = game::layers::kUi;
    auto& rect = l.AddComponent<engine::UiRect>();
    rect.anchoredPosition = {0, y};
    rect.sizeDelta = {220, 30};
    auto& text = l.AddComponent<engine::Text>();
    text.fontSize = size;
    text.alignment = engine::TextAnchor::MiddleCenter;
    text.color = engine::Color::White();
    text.raycastTarget = false;
    return text;
  };
  // The name only: the player's kills are on the HUD, where they can be read.
  label("Text_DisplayName", 30, 24);

  engine::Object& bar = Child(canvasObject, "HealthBar", {0, 0, 0});
  bar.layer = game::layers::kUi;
  bar.AddComponent<engine::UiRect>().sizeDelta = {160, 14};
  bar.AddComponent<engine::Image>().color = {0.1f, 0.1f, 0.1f, 0.8f};
  engine::Object& fill = Child(bar, "Fill", {0, 0, 0});
  fill.layer = game::layers::kUi;
  fill.AddComponent<engine::UiRect>().Stretch();
  auto& fillImage = fill.AddComponent<engine::Image>();
  fillImage.color = {0.85f, 0.15f, 0.12f, 1};
  // Filled lets the image be drawn in part along its width while its rect stays stretched over the
  // dark 160 by 14 background.
  fillImage.type = engine::ImageType::Filled;
  fillImage.fillMethod = engine::FillMethod::Horizontal;
  auto& display = canvasObject.AddComponent<game::HealthDisplay>();
  display.health = &health;
  display.healthBarParent = &bar;
  display.healthBarImage = &fillImage;
}

}  // namespace

void BuildCharacterBody(engine::Object& o, const CharacterBody& body) {
  engine::Engine& e = o.engine();
  o.tag = body.tag;
  // This is one of the two layers the player's aiming line stops at; a character moved to another
  // layer would no longer end that line.
  o.layer = game::layers::kHitable;

  auto& cc = o.AddComponent<engine::CharacterController>(kRadius, kHeight);
  cc.center = {0, kCentreY, 0};
  o.AddComponent<engine::Animator>(CharacterAnimator());

  auto& health = o.AddComponent<game::Health>();
  health.maxHealth = body.maxHealth;
  auto& fighter = o.AddComponent<game::Fighter>();
  fighter.rightHandTransform = &Child(o, "RightHand", {0.38f, 1.05f, 0.15f});
  fighter.leftHandTransform = &Child(o, "LeftHand", {-0.38f, 1.05f, 0.15f});
  // An empty path skips the load and leaves the fighter's default weapon as the component set it.
  if (!body.weapon.empty())
    fighter.defaultWeapon = e.resources().LoadShared<game::Weapon>(body.weapon);
  o.AddComponent<game::CasterInputs>();
  o.AddComponent<game::PlayerLogic>();

  // Has to come after the two hands above, since it attaches only the children it finds at this
  // moment.
  AddCharacterFigure(o, body.look, body.color);
  auto& feedback = o.AddComponent<game::HitFeedback>();
  feedback.hitSound = kHitSound;
  feedback.deathSound = kDeathSound;
  ForceField(o);
  BurningEffect(o);
  Labels(o, health);
}

}  // namespace content
