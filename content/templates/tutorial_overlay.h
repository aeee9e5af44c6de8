// "UI/TutorialManager": the tutorial's overlay, made by the level controller in tutorial mode. Its
// child "Canvas"/"Info" is the info panel the phases resize and "Canvas"/"Info"/"Text" the text
// they show; "Canvas"/"ExitButton" leaves the tutorial; "LowPolySphere" is the glowing movement
// target the player walks into.
#pragma once

#include "game/core/template_paths.h"

namespace engine {
class Engine;
}

namespace content {

inline constexpr const char* kTutorialOverlayTemplate = game::templates::kTutorialOverlay;

void RegisterTutorialOverlay(engine::Engine& engine);

}  // namespace content
