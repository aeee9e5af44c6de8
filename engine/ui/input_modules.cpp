/*
 * Switches an event system object between its menu and play input modules, and reads back which is
 * live from their enabled flags alone.
 */
#include "engine/ui/input_modules.h"

#include "engine/core/object.h"

namespace engine {

void SwitchToMenuInput(Object& eventSystem) {
  if (auto* pointer = eventSystem.GetComponent<StandaloneInputModule>()) pointer->SetEnabled(true);
  if (auto* play = eventSystem.GetComponent<InputSystemUIInputModule>()) play->SetEnabled(false);
}

void SwitchToPlayInput(Object& eventSystem) {
  if (auto* play = eventSystem.GetComponent<InputSystemUIInputModule>()) play->SetEnabled(true);
  if (auto* pointer = eventSystem.GetComponent<StandaloneInputModule>()) pointer->SetEnabled(false);
}

bool IsPlayInput(const Object& eventSystem) {
  const auto* play = eventSystem.GetComponent<InputSystemUIInputModule>();
  const auto* pointer = eventSystem.GetComponent<StandaloneInputModule>();
  // A missing pointer module counts as off, a missing play module as not playing. While both are
  // on, midway through a switch, this is false.
  return play != nullptr && play->enabled() && (pointer == nullptr || !pointer->enabled());
}

}  // namespace engine
