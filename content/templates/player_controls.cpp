/*
 * Builds what the player aims and casts with: the aiming line on the avatar, the move stick and
 * jump button on the canvas, and templates for the spell buttons, the reticle and its range disc.
 * RegisterPlayerControls only stores builders, which run on instantiation, while AddPlayerAiming
 * and AddPlayerControls create their objects at once. The canvas gets tagged containers, one of
 * them with three empty slots the size of a spell button. Move stick and spell buttons both come
 * from Stick, and the role in their JoystickBinding tells them apart.
 */
#include "content/templates/player_controls.h"

#include "content/ui_kit.h"
#include "engine/core/engine.h"
#include "engine/core/mesh_renderer.h"
#include "engine/core/object.h"
#include "engine/fx/line_renderer.h"
#include "engine/ui/ui.h"
#include "game/characters/caster_inputs.h"
#include "game/characters/draw_projection.h"
#include "game/characters/joystick_binding.h"
#include "game/characters/spell_target_manager.h"
#include "game/combat/cooldown_handler.h"
#include "game/core/enums.h"
#include "game/core/layer_names.h"
#include "game/core/tags.h"
#include "game/core/template_paths.h"

#include <cctype>
#include <string>

namespace content {
namespace {

using game::JoystickBinding;
using game::SpellType;

// Where the three spell buttons sit on the 1920x1080 layout (origin at the centre).
constexpr engine::Vec2 kSlotPositions[] = {{560, -360}, {740, -300}, {800, -120}};
// The slots and the parts inside a button are sized from this: the ring is 85 units across and the
// icon about 58.
constexpr float kSpellButtonSize = 170;

// A spell without a case of its own gets a white ring, so adding one to the enum still gives a
// usable button.
engine::Color SpellColour(SpellType t) {
  switch (t) {
    case SpellType::FIREBALL:
      return {0.95f, 0.42f, 0.12f, 1};
    case SpellType::FROSTBOLT:
    case SpellType::FROSTNOVA:
      return {0.45f, 0.78f, 1.0f, 1};
    case SpellType::LIGHTNING:
      return {0.95f, 0.92f, 0.35f, 1};
    case SpellType::POISONBOLT:
      return {0.45f, 0.85f, 0.3f, 1};
    case SpellType::METEOR:
      return {0.75f, 0.25f, 0.1f, 1};
    case SpellType::BLAST:
      return {0.85f, 0.5f, 0.95f, 1};
    case SpellType::BLINK:
      return {0.6f, 0.5f, 1.0f, 1};
    case SpellType::SHIELD:
      return {0.4f, 0.9f, 0.85f, 1};
    default:
      return engine::Color::White();
  }
}

engine::Object& UiChild(engine::Object& parent, const std::string& name, engine::Vec2 size) {
  engine::Object& o = parent.scene().CreateObject(name, &parent.transform());
  o.layer = game::layers::kUi;
  o.AddComponent<engine::UiRect>().sizeDelta = size;
  return o;
}

/// A stick: a round base that takes the pointer and a handle ("Image_Handle") drawn over it.
engine::Joystick& Stick(engine::Object& o, float size) {
  o.layer = game::layers::kUi;
  // The object may come with a rect, as a panel can, or without one; either way a single rect is
  // kept and resized.
  auto* rect = o.GetComponent<engine::UiRect>();
  if (rect == nullptr) rect = &o.AddComponent<engine::UiRect>();
  rect->sizeDelta = {size, size};
  o.AddComponent<engine::Image>("stick_round_base").color = {0.08f, 0.09f, 0.12f, 0.55f};
  engine::Object& handle = UiChild(o, "Image_Handle", {size * 0.55f, size * 0.55f});
  auto& face = handle.AddComponent<engine::Image>("stick_knob");
  face.color = {0.85f, 0.87f, 0.92f, 0.9f};
  // With the knob ignoring the pointer, presses on it reach the base, which holds the Joystick.
  face.raycastTarget = false;
  auto& stick = o.AddComponent<engine::Joystick>();
  // The default for spell buttons; BuildSpellRange works with the same 50, so change both
  // together. The move stick overrides it with 90.
  stick.joystickRange = 50;
  return stick;
}

void BuildSpellButton(engine::Object& o, SpellType type) {
  o.SetName("SpellButton_" + std::string(game::ToString(type)));
  Stick(o, kSpellButtonSize);
  // Relies on Stick having just created this child; renaming it there breaks the lookup here.
  engine::Object& handle = o.transform().Find("Image_Handle")->object();
  // Ring, icon, shadow and countdown all hang below the handle, so they travel with it when it is
  // dragged.
  engine::Object& mask =
      UiChild(handle, "Mask", {kSpellButtonSize * 0.5f, kSpellButtonSize * 0.5f});
  mask.AddComponent<engine::Image>("circle").raycastTarget = false;
  engine::Object& icon =
      UiChild(mask, "Icon", {kSpellButtonSize * 0.34f, kSpellButtonSize * 0.34f});
  // The spell's own icon art (tint and caption), as the menus show it.
  std::string sprite = "icon_" + std::string(game::ToString(type));
  // The sprite names are lower case. The cast to unsigned char is required, because tolower is
  // undefined for negative char values.
  for (char& c : sprite) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  auto& iconImage = icon.AddComponent<engine::Image>(sprite);
  iconImage.color = engine::Color::White();
  iconImage.raycastTarget = false;
  // A ring in the spell's colour round the icon; the icon itself turns grey while cooling.
  mask.GetComponent<engine::Image>()->color = SpellColour(type);
  // A shadow over the icon that sweeps away as the cooldown runs out.
  auto& sweep = UiChild(handle, "Sweep", {kSpellButtonSize * 0.5f, kSpellButtonSize * 0.5f})
                    .AddComponent<engine::Image>("circle");
  sweep.color = {0.02f, 0.02f, 0.06f, 0.6f};
  sweep.type = engine::ImageType::Filled;
  sweep.fillMethod = engine::FillMethod::Radial360;
  sweep.fillOrigin = 2;  // from the top
  // Nothing is shaded until a cooldown starts.
  sweep.SetFillAmount(0);
  sweep.raycastTarget = false;
  auto& countdown = UiChild(handle, "Cooldown", {kSpellButtonSize, kSpellButtonSize})
                        .AddComponent<engine::Text>("");
  countdown.fontSize = 44;
  countdown.color = engine::Color::White();
  countdown.alignment = engine::TextAnchor::MiddleCenter;
  countdown.raycastTarget = false;

  // The slot's key, filled in by the binding once it knows its slot.
  engine::Object& hint = UiChild(o, "KeyHint", {40, 40});
  // 0.38 of 170 is 64.6 units left and up; with the hint's half width of 20 it ends at 84.6, just
  // inside the button's edge at 85.
  hint.GetComponent<engine::UiRect>()->anchoredPosition = {-kSpellButtonSize * 0.38f,
                                                           kSpellButtonSize * 0.38f};
  auto& hintText = hint.AddComponent<engine::Text>("");
  hintText.fontSize = 26;
  hintText.color = {1, 0.9f, 0.6f, 1};
  hintText.alignment = engine::TextAnchor::MiddleCenter;
  hintText.raycastTarget = false;

  o.AddComponent<game::CooldownHandler>();
  auto& binding = o.AddComponent<JoystickBinding>();
  // METEOR alone is aimed at an area; every other type gets the projectile role, including BLINK
  // and SHIELD.
  binding.role = type == SpellType::METEOR ? JoystickBinding::Role::AreaSpell
                                           : JoystickBinding::Role::ProjectileSpell;
  binding.spellType = type;
}

// The reticle: a flat glowing disc on the ground; the range ring round the player is a faint,
// wide disc whose radius is the farthest the handle can put the reticle (50 / 12 units).
void BuildSpellTarget(engine::Object& o, const engine::Template* range) {
  o.SetName("SpellTarget");
  // Squashes the sphere into a disc 1.6 wide and 0.04 thick. The mesh centre at 0.5 is scaled as
  // well, to 0.02, so the disc's underside rests on the object's origin.
  o.transform().SetLocalScale({1, 0.04f, 1});
  auto& disc = o.AddComponent<engine::MeshRenderer>(engine::PrimitiveKind::Sphere,
                                                    engine::Vec3{1.6f, 1, 1.6f},
                                                    engine::Color{1.0f, 0.35f, 0.1f, 0.85f});
  disc.castShadow = false;
  disc.center = {0, 0.5f, 0};
  o.AddComponent<game::SpellTargetManager>().spellRange = range;
}

void BuildSpellRange(engine::Object& o) {
  o.SetName("SpellRange");
  // The factor 2 turns the radius into the diameter that mesh sizes expect, and 50 is the range
  // Stick gives a spell button's handle. The division converts that handle travel to world units.
  auto& ring = o.AddComponent<engine::MeshRenderer>(
      engine::PrimitiveKind::Sphere,
      engine::Vec3{2 * 50 / game::SpellTargetManager::kUiUnitsPerUnit, 1,
                   2 * 50 / game::SpellTargetManager::kUiUnitsPerUnit},
      engine::Color{1.0f, 0.55f, 0.2f, 0.18f});
  ring.castShadow = false;
}

}  // namespace

void RegisterPlayerControls(engine::Engine& engine) {
  engine::Resources& res = engine.resources();
  res.AddTemplate(game::templates::kSpellTargetRange, {"SpellRange", BuildSpellRange});
  // The range template is looked up when a reticle is built, not now, so the order of these two
  // registrations does not matter. The captured `res` is the same object that stores the template.
  res.AddTemplate(game::templates::kSpellTarget,
                  {"SpellTarget", [&res](engine::Object& o) {
                     BuildSpellTarget(o, res.LoadTemplate(game::templates::kSpellTargetRange));
                   }});
  // Counts through the enum's values, so the spells must stay contiguous, with FIREBALL first and
  // SHIELD last; one added after SHIELD would get no button.
  for (int t = static_cast<int>(SpellType::FIREBALL); t <= static_cast<int>(SpellType::SHIELD);
       ++t) {
    const auto type = static_cast<SpellType>(t);
    engine.resources().AddTemplate(
        game::templates::SpellButtonPath(type),
        {"SpellButton", [type](engine::Object& o) { BuildSpellButton(o, type); }});
  }
}

void AddPlayerAiming(engine::Object& avatar) {
  engine::Scene& scene = avatar.scene();
  scene.CreateObject("PlayerCameraRoot", &avatar.transform())
      .transform()
      .SetLocalPosition({0, 1.4f, 0});
  // Starts 0.45 ahead of the avatar's centre, outside its capsule of radius 0.3. The avatar is
  // itself on a layer that stops the line, so a start inside the capsule could end the line at
  // once.
  engine::Object& aim = scene.CreateObject("Projection", &avatar.transform());
  aim.transform().SetLocalPosition({0, 1.0f, 0.45f});
  auto& line = aim.AddComponent<engine::LineRenderer>();
  line.startWidth = 0.3f;
  line.endWidth = 0.12f;
  line.startColor = {1.0f, 0.95f, 0.7f, 0.9f};
  line.endColor = {1.0f, 0.55f, 0.15f, 0.5f};
  auto& projection = aim.AddComponent<game::DrawProjection>();
  // Obstacles and characters stop the line; the ground under it never does.
  projection.CollidableLayers =
      game::layers::Bit(game::layers::kDefault) | game::layers::Bit(game::layers::kHitable);
}

void AddPlayerControls(engine::Object& canvas) {
  engine::Object& move = ui::Panel(canvas, "MoveJoystick", {-700, -300}, {300, 300});
  // Stick has already set a range of 50; the larger base allows a longer travel of 90.
  Stick(move, 300).joystickRange = 90;
  move.AddComponent<JoystickBinding>().role = JoystickBinding::Role::Move;

  engine::Button& jump = ui::Button(canvas, "JumpButton", {880, -420}, {130, 90}, "Jump");
  // The player is looked up on each change instead of being captured, so the button can exist
  // before an avatar does and outlast it. With no player the press is ignored; releases are passed
  // on too.
  jump.onPressedChanged.Connect([](bool pressed) {
    if (game::CasterInputs* in = game::CasterInputs::ForPlayer()) in->JumpInput(pressed);
  });

  engine::Object& buttons = ui::Panel(canvas, "JoystickUi", {0, 0}, {1920, 1080});
  buttons.tag = game::tags::kJoystickUi;
  engine::Object& container = ui::Panel(canvas, "SpellContainer", {0, 0}, {1920, 1080});
  container.tag = game::tags::kSpellContainer;
  // The bound must equal the number of entries in kSlotPositions. The slots are named "Slot0" to
  // "Slot2" and start empty.
  for (int i = 0; i < 3; ++i) {
    ui::Panel(container, "Slot" + std::to_string(i), kSlotPositions[i],
              {kSpellButtonSize, kSpellButtonSize});
  }
}

}  // namespace content
