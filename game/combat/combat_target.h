// CombatTarget: a marker for objects that count as combat targets; it has no behaviour.
#pragma once

#include "engine/core/component.h"

namespace game {

class CombatTarget : public engine::Component {};

}  // namespace game
