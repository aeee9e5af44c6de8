// The procedural look of each character: low-poly figures of primitives (body, head, hat, helmet
// or hood) with poses driven by the shared animator's states. Presentation only.
#pragma once

#include "engine/core/math.h"

namespace engine {
class Object;
}

namespace content {

enum class CharacterLook { Bot, Wizard, Warrior, Rogue };

/// Adds the FigureRenderer for `look` to `o`, its skin or main colour `color`; the avatars' shirt
/// parts take the avatar's "Shirt" colour once it is applied. The children "RightHand" and
/// "LeftHand", when present, are carried by the arms.
void AddCharacterFigure(engine::Object& o, CharacterLook look, engine::Color color);

}  // namespace content
