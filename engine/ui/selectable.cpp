/*
 * Derives a tint from the interactable state and mPressed and writes it to the target graphic.
 * Press and release refresh it at once; LateUpdate repeats the work because `interactable`, the
 * colours and the canvas groups can change without any call to this class.
 */
#include "engine/ui/selectable.h"

#include "engine/core/object.h"
#include "engine/ui/canvas_group.h"
#include "engine/ui/graphic.h"

namespace engine {

bool Selectable::IsInteractable() const {
  return interactable && isActiveAndEnabled() && EffectiveGroupState(object()).interactable;
}

Color Selectable::CurrentTint() const {
  Color c = !IsInteractable() ? colors.disabledColor
                              : (mPressed ? colors.pressedColor : colors.normalColor);
  c.r *= colors.colorMultiplier;
  c.g *= colors.colorMultiplier;
  c.b *= colors.colorMultiplier;
  return c;
}

void Selectable::OnPointerDown(const PointerEventData& /*event*/) {
  if (!IsInteractable()) return;
  mPressed = true;
  RefreshTint();
}

void Selectable::OnPointerUp(const PointerEventData& /*event*/) {
  // Cleared without asking IsInteractable(), so a widget made non-interactable while held does not
  // stay pressed.
  mPressed = false;
  RefreshTint();
}

void Selectable::Awake() { RefreshTint(); }

void Selectable::LateUpdate() { RefreshTint(); }

void Selectable::OnDisable() { mPressed = false; }

void Selectable::RefreshTint() {
  // The graphic may be added after this component; pick it up once it is there.
  if (!targetGraphic) targetGraphic = GetComponent<Graphic>();
  if (Graphic* g = targetGraphic.get()) g->tint = CurrentTint();
}

}  // namespace engine
