// The body every character template shares; each template says what differs.
#pragma once

#include "content/templates/character_figure.h"
#include "engine/core/math.h"

#include <string>

namespace engine {
class Object;
}

namespace content {

struct CharacterBody {
  /// "Player" or "Bot".
  std::string tag;
  engine::Color color;
  int maxHealth = 100;
  /// Weapon definition path for the fighter's default weapon; empty for none.
  std::string weapon;
  /// The figure it is drawn as, `color` its main colour.
  CharacterLook look = CharacterLook::Bot;
};

/// Adds to `o`: the capsule controller on "Hitable", its look, the shared animator, Health,
/// Fighter (hands, default weapon), CasterInputs, PlayerLogic and the children "ForceField"
/// (inactive), "BurningEffect" (inactive), "RightHand", "LeftHand" and "Canvas" (name, kills and
/// health bar facing the camera).
void BuildCharacterBody(engine::Object& o, const CharacterBody& body);

}  // namespace content
