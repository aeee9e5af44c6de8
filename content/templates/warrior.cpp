// "Characters/Warrior" (object "PlayerWarrior"): tougher, in red with a sword.
#include "content/templates/avatar_body.h"
#include "content/templates/characters.h"
#include "content/weapons.h"

namespace content {

void BuildWarrior(engine::Object& o) {
  BuildAvatarBody(o, {"", {0.85f, 0.35f, 0.25f, 1}, 130, kSwordWeapon, CharacterLook::Warrior});
}

}  // namespace content
