#include "engine/ui/button.h"

#include "engine/core/object.h"
#include "engine/platform/one_shot_sound.h"

namespace engine {

void Button::OnPointerDown(const PointerEventData& event) {
  const bool was = isPressed();
  Selectable::OnPointerDown(event);
  if (!was && isPressed()) onPressedChanged.Emit(true);
}

void Button::OnPointerUp(const PointerEventData& event) {
  const bool was = isPressed();
  Selectable::OnPointerUp(event);
  if (was) onPressedChanged.Emit(false);
}

void Button::OnDisable() {
  const bool was = isPressed();
  Selectable::OnDisable();
  // Not while being destroyed: then its listeners may already be gone with the scene.
  if (was && !object().isDestroying()) onPressedChanged.Emit(false);
}

void Button::OnPointerClick(const PointerEventData& /*event*/) {
  if (!IsInteractable()) return;
  if (!clickSound.empty()) PlayOneShot(object().engine(), clickSound, 0.5f);
  onClick.Emit();
}

}  // namespace engine
