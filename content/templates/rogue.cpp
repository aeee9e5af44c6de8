// "Characters/Rogue" (object "PlayerRogue"): lighter and quicker, in green with a dagger.
#include "content/templates/avatar_body.h"
#include "content/templates/characters.h"
#include "content/weapons.h"
#include "engine/core/object.h"
#include "game/characters/third_person_controller.h"

namespace content {

void BuildRogue(engine::Object& o) {
  BuildAvatarBody(o, {"", {0.3f, 0.75f, 0.4f, 1}, 85, kDaggerWeapon, CharacterLook::Rogue});
  o.GetComponent<game::ThirdPersonController>()->MoveSpeed = 2.4f;
}

}  // namespace content
