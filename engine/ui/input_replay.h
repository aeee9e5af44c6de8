// Playing a recorded input back: each tape entry goes to the entry point that first received it
// (the UI's pointer and text input, the input actions, a stick found by its path, the screen
// size). It sits above both the input module and the widgets it feeds. Main-thread only.
#pragma once

#include "engine/input/input_tape.h"

namespace engine {

/// Feeds `event` to its entry point as the original call did. False when its target (a stick)
/// is not there, or when it is the game's to apply (Escape).
bool ReplayInput(Engine& engine, const InputEvent& event);

}  // namespace engine
