// Button: a click target. onClick fires once for a press and release over the button while it
// is interactable; onPressedChanged reports the pressed state (on-screen jump or sprint buttons).
// Handlers run inside the UiInput call that caused them. Main-thread only.
#pragma once

#include "engine/core/signal.h"
#include "engine/ui/selectable.h"

#include <string>

namespace engine {

class Button : public Selectable, public IPointerClickHandler {
 public:
  Signal<> onClick;
  /// True when a press starts (only while interactable), false when that press ends, even if
  /// the button stopped being interactable or was hidden meanwhile, so a held state (sprint)
  /// is never left stuck.
  Signal<bool> onPressedChanged;
  /// AudioClip asset played on each click (before the handlers); empty for silence.
  std::string clickSound;

  void OnPointerDown(const PointerEventData& event) override;
  void OnPointerUp(const PointerEventData& event) override;
  void OnPointerClick(const PointerEventData& event) override;
  void OnDisable() override;
};

}  // namespace engine
