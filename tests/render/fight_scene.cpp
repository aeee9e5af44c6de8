/*
 * Builds three small scenes from shared helpers: each one lays the same flat ground, sets up a
 * tagged main camera and then adds its own figures or effect. Every figure goes through one
 * helper, which places the object and then hands a filled-in body description to the content code.
 * A spell effect gets its look first; lightning then also gets movement and a blink gets a second
 * end point. Nothing here steps the engine, so the caller has to load the scene and run the
 * frames.
 */
#include "tests/render/fight_scene.h"

#include "content/templates/character_body.h"
#include "content/templates/spell_looks.h"
#include "content/weapons.h"
#include "engine/core/camera.h"
#include "engine/core/object.h"
#include "engine/core/scene.h"
#include "engine/fx/spell_effect.h"
#include "engine/physics/terrain.h"
#include "engine/platform/avatar.h"

#include <string>

namespace render_testing {

using namespace engine;
using game::SpellType;

namespace {

void Ground(Scene& scene) {
  Object& ground = scene.CreateObject("Terrain");
  // Half of the 40-unit size back on x and z, so the origin, where the scenes put their subjects,
  // lies in the middle.
  ground.transform().SetPosition({-20, 0, -20});
  auto& terrain = ground.AddComponent<Terrain>(33, Vec3{40, 0, 40}, 32);
  terrain.SetLayers({{"Ground", kStone}});
}

void Camera(Scene& scene, Vec3 at, Vec3 lookAt) {
  Object& camera = scene.CreateObject("Main Camera");
  camera.tag = "MainCamera";
  // Needs the engine:: prefix because this function hides the component's name here.
  camera.AddComponent<engine::Camera>().backgroundColor = kFightSky;
  // Position comes before LookAt, which works out the turn from where the camera stands.
  camera.transform().SetPosition(at);
  camera.transform().LookAt(lookAt);
}

// Heading is in degrees about y: 180 turns a figure towards -z, where the cameras stand, and 0
// turns it away from them.
Object& Character(Scene& scene, const char* name, content::CharacterLook look, Color color,
                  const char* weapon, Vec3 at, float heading) {
  Object& o = scene.CreateObject(name);
  o.transform().SetPosition(at);
  o.transform().SetRotation(Euler(0, heading, 0));
  content::CharacterBody body;
  body.tag = look == content::CharacterLook::Bot ? "Bot" : "Player";
  body.color = color;
  body.weapon = weapon;
  body.look = look;
  content::BuildCharacterBody(o, body);
  return o;
}

/// Moves its object along +x: a bolt in flight.
class Mover : public Component {
 public:
  // Moves a fixed 0.2 units per call whatever the frame time, so the place depends on the frame
  // count alone: from x = -3, ten updates reach -1.
  void Update() override {
    transform().SetPosition(transform().position() + Vec3{12.0f / 60, 0, 0});
  }
};

}  // namespace

void BuildLineUpScene(Scene& scene) {
  Ground(scene);
  Camera(scene, {0, 2.2f, -6}, {0, 1.1f, 0});
  using content::CharacterLook;
  Object& wizard = Character(scene, "Wizard", CharacterLook::Wizard, {0.35f, 0.45f, 0.95f, 1},
                             content::kStaffWeapon, {-2.4f, 0, 0}, 180);
  // No other figure gets an Avatar, so the line-up test can demand that kShirt's magenta is absent
  // from the other three.
  auto& avatar = wizard.AddComponent<Avatar>();
  avatar.SetColor("Shirt", ColorRecord{{ColorChannel{kShirt, Color::Clear()}}}, true);
  Character(scene, "Warrior", CharacterLook::Warrior, {0.85f, 0.35f, 0.25f, 1},
            content::kSwordWeapon, {-0.8f, 0, 0}, 180);
  Character(scene, "Rogue", CharacterLook::Rogue, {0.3f, 0.75f, 0.4f, 1}, content::kDaggerWeapon,
            {0.8f, 0, 0}, 180);
  Character(scene, "Bot", CharacterLook::Bot, {0.42f, 0.55f, 0.22f, 1}, "", {2.4f, 0, 0}, 180);
  // Shoulder to shoulder their labels would overlap and hide the hat: the line-up is about the
  // figures.
  for (const auto& o : scene.objects()) {
    if (o->name() == "Canvas") o->SetActive(false);
  }
}

// NONE runs through the same steps as a spell on the ground; the effect test shoots that scene as
// its empty reference.
void BuildEffectScene(Scene& scene, SpellType type) {
  Ground(scene);
  Camera(scene, {0, 5, -8}, {0, 0.5f, 0});
  // A shield shows on a character, by switching on the body's ForceField child, so this case
  // leaves without creating an "Effect" object.
  if (type == SpellType::SHIELD) {
    Object& bot = Character(scene, "Bot", content::CharacterLook::Bot, {0.42f, 0.55f, 0.22f, 1}, "",
                            {0, 0, 0}, 180);
    for (Transform* child : bot.transform().children()) {
      if (child->object().name() == "ForceField") child->object().SetActive(true);
    }
    return;
  }
  const bool inFlight = type == SpellType::FIREBALL || type == SpellType::FROSTBOLT ||
                        type == SpellType::POISONBOLT || type == SpellType::LIGHTNING;
  Object& effect = scene.CreateObject("Effect");
  effect.transform().SetPosition(
      {type == SpellType::LIGHTNING ? -3.0f : 0.0f, inFlight ? 1.0f : 0.0f, 0});
  const float size = type == SpellType::METEOR ? 1.2f : 0.45f;
  content::AddProjectileLook(effect, type, {1.0f, 0.45f, 0.1f, 1}, {1.0f, 0.8f, 0.2f, 1}, size,
                             type == SpellType::BLAST ? 3.0f : 5.0f);
  if (type == SpellType::LIGHTNING) effect.AddComponent<Mover>();
  if (type == SpellType::BLINK) {
    Object& end = scene.CreateObject("BlinkEnd");
    end.transform().SetPosition({2.5f, 0, 0});
    // The SpellEffect is fetched without a null check, so AddProjectileLook has to run first.
    effect.GetComponent<SpellEffect>()->target = &end;
  }
}

void BuildFightScene(Scene& scene) {
  Ground(scene);
  Camera(scene, {0, 6, -9}, {0, 0.8f, 1.5f});
  using content::CharacterLook;
  Character(scene, "Player", CharacterLook::Wizard, {0.35f, 0.45f, 0.95f, 1}, content::kStaffWeapon,
            {0, 0, -1}, 0);
  for (int i = 0; i < 3; ++i) {
    // The bots stand at x = -3, 0 and 3, facing back towards the player.
    Character(scene, ("Bot" + std::to_string(i)).c_str(), CharacterLook::Bot,
              {0.42f, 0.55f, 0.22f, 1}, "", {-3.0f + 3.0f * static_cast<float>(i), 0, 3}, 180);
  }
}

}  // namespace render_testing
