// What the three avatar templates share beyond the character body: the player's tag and name,
// the player controller with its stagger event, and the avatar's colour slots.
#pragma once

#include "content/templates/character_body.h"

namespace content {

/// The body with tag "Player", then ThirdPersonController and Avatar.
void BuildAvatarBody(engine::Object& o, CharacterBody body);

}  // namespace content
