/*
 * Clicks and setters meet in Set, which updates the state and the graphic before it notifies.
 */
#include "engine/ui/toggle.h"

namespace engine {

void Toggle::SetIsOn(bool on) { Set(on, true); }

void Toggle::SetIsOnWithoutNotify(bool on) { Set(on, false); }

void Toggle::Awake() {
  Selectable::Awake();
  if (Graphic* g = graphic.get()) g->SetEnabled(mIsOn);
}

void Toggle::OnPointerClick(const PointerEventData& /*event*/) {
  if (IsInteractable()) SetIsOn(!mIsOn);
}

void Toggle::Set(bool on, bool notify) {
  const bool changed = on != mIsOn;
  mIsOn = on;
  // Done even without a change, so a graphic assigned after Awake can still be brought in step.
  if (Graphic* g = graphic.get()) g->SetEnabled(on);
  if (changed && notify) onValueChanged.Emit(on);
}

}  // namespace engine
