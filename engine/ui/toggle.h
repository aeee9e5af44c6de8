// Toggle: an on/off switch. A click flips it while interactable; onValueChanged reports every
// change of isOn made by a click or SetIsOn, never one made by SetIsOnWithoutNotify (a menu
// showing a stored setting). The checkmark graphic is enabled exactly while isOn.
// Main-thread only.
#pragma once

#include "engine/core/signal.h"
#include "engine/ui/graphic.h"
#include "engine/ui/selectable.h"

namespace engine {

class Toggle : public Selectable, public IPointerClickHandler {
 public:
  Signal<bool> onValueChanged;
  /// Shown while on (the checkmark); optional.
  Ref<Graphic> graphic;

  bool isOn() const { return mIsOn; }
  /// Notifies when the value changes.
  void SetIsOn(bool on);
  void SetIsOnWithoutNotify(bool on);

  void Awake() override;
  void OnPointerClick(const PointerEventData& event) override;

 private:
  void Set(bool on, bool notify);
  bool mIsOn = true;
};

}  // namespace engine
