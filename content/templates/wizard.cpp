// "Characters/Wizard" (object "PlayerWizard"): the starting character, in blue with a staff.
#include "content/templates/avatar_body.h"
#include "content/templates/characters.h"
#include "content/weapons.h"

namespace content {

void BuildWizard(engine::Object& o) {
  BuildAvatarBody(o, {"", {0.35f, 0.45f, 0.95f, 1}, 100, kStaffWeapon, CharacterLook::Wizard});
}

}  // namespace content
