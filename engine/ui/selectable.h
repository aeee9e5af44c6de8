// Selectable: the base of widgets the player operates (button, toggle, slider, scroll bar, input
// field, joystick). It owns the interactable flag (combined with enclosing canvas groups), the
// pressed state, and the colour tint it writes into its target graphic for the front end.
// Main-thread only.
#pragma once

#include "engine/core/component.h"
#include "engine/core/math.h"
#include "engine/ui/pointer.h"

namespace engine {

class Graphic;

/// Tints for a selectable's states, multiplied into its target graphic's colour.
struct ColorBlock {
  Color normalColor = Color::White();
  Color pressedColor{0.784f, 0.784f, 0.784f, 1};
  Color disabledColor{0.784f, 0.784f, 0.784f, 0.5f};
  /// Scales the chosen tint (alpha excluded).
  float colorMultiplier = 1;
};

class Selectable : public Component, public IPointerDownHandler, public IPointerUpHandler {
 public:
  /// Whether the widget reacts to input. The game writes it; IsInteractable() also asks the
  /// canvas groups above.
  bool interactable = true;
  ColorBlock colors;
  /// The graphic that shows this widget's state; the Graphic on the same object when unset.
  Ref<Graphic> targetGraphic;

  /// `interactable`, active and enabled, and allowed by every enclosing canvas group.
  bool IsInteractable() const;
  /// True between a pointer going down on the widget (while interactable) and its release.
  bool isPressed() const { return mPressed; }
  /// The tint for the current state: disabled, pressed or normal.
  Color CurrentTint() const;

  void OnPointerDown(const PointerEventData& event) override;
  void OnPointerUp(const PointerEventData& event) override;

  void Awake() override;
  /// Keeps the target graphic's tint in step with `interactable` and the canvas groups.
  void LateUpdate() override;
  void OnDisable() override;

 protected:
  /// Writes CurrentTint() into the target graphic.
  void RefreshTint();

 private:
  bool mPressed = false;
};

}  // namespace engine
