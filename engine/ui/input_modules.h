// The scene's UI event system and its two input modules: the pointer/touch module menus use and
// the input-system module used while playing. Exactly one is meant to be on; the switches below
// keep the order that never leaves both off for a moment (menu input turns the pointer module on
// before turning the other off). Whoever reads which input is live (cursor lock, input routing)
// asks IsPlayInput. Main-thread only.
#pragma once

#include "engine/core/component.h"

namespace engine {

class Object;

/// Marks the object that carries a scene's input modules.
class EventSystem : public Component {};

class BaseInputModule : public Component {};
/// Pointer and touch input for menus.
class StandaloneInputModule : public BaseInputModule {};
/// Input through the input actions, for play.
class InputSystemUIInputModule : public BaseInputModule {};

/// Pointer module on, then the input-system module off. Missing modules are skipped.
void SwitchToMenuInput(Object& eventSystem);
/// Input-system module on, then the pointer module off.
void SwitchToPlayInput(Object& eventSystem);
/// True when the input-system module is on and the pointer module is off.
bool IsPlayInput(const Object& eventSystem);

}  // namespace engine
