// Joystick: an on-screen stick. A drag inside its rectangle measures the pointer's offset from
// the rectangle's centre, divided by the rectangle's size and multiplied by 2.5 on each axis (so
// the edge reads 1.25), optionally inverted per axis. Offsets with both axes inside the dead zone
// report nothing. Releasing a drag fires once with the final offset (or "no aim", +infinity on
// both axes, from the dead zone), then reports zero; a tap (a click with no drag) fires "no aim".
// A press alone reports nothing. The handle follows the pointer up to `joystickRange` canvas
// units; a child named "Image_Handle" with a UiRect is moved with it for drawing. Keyboards,
// gamepads and scripted players drive the same contract through DragOffset/EndDrag/Click.
// Signals fire inside the call that caused them. Main-thread only.
#pragma once

#include "engine/core/signal.h"
#include "engine/ui/selectable.h"

namespace engine {

class UiRect;

class Joystick : public Selectable, public IDragHandler, public IPointerClickHandler {
 public:
  /// The aim reported for a release in the dead zone or a tap: cast along the current facing.
  static Vec2 NoAim();

  /// Outside the dead zone on a press or drag: offset x magnitudeMultiplier (not clamped, so it
  /// exceeds length 1 beyond the rectangle); zero on release.
  Signal<Vec2> onOutput;
  /// Right after each onOutput: the handle's position before this event moves it.
  Signal<Vec2> onLocation;
  /// On release or tap: the attack vector (offset x magnitudeMultiplier, or NoAim()).
  Signal<Vec2> onFire;
  /// Right after onFire, with true.
  Signal<bool> onRelease;
  /// A press while interactable, and the release of that press.
  Signal<> onPointerDown;
  Signal<> onPointerUp;

  /// Canvas units the handle may travel from the centre.
  float joystickRange = 50;
  float magnitudeMultiplier = 1;
  /// Half-width of the square around the centre that reports nothing.
  float deadZone = 0.2f;
  bool invertXOutputValue = false;
  bool invertYOutputValue = false;
  /// Clears `interactable` when it fires (a spell stick waits for its cooldown to enable it).
  bool disableOnFire = false;
  /// How long after a release isDragging() still reads true, so the release is not also a tap.
  float dragResetSeconds = 0.1f;

  /// From the first press or drag until dragResetSeconds after the release.
  bool isDragging() const;
  /// The current (possibly inverted) offset, not clamped; zero when not held.
  Vec2 offset() const { return mHeld ? mOffset : Vec2{0, 0}; }
  /// The offset clamped to length 1, per axis: -1..1, zero in the dead zone or when not held.
  float Horizontal() const;
  float Vertical() const;
  /// Where the handle is drawn, in canvas units from the centre (the "Image_Handle" child's
  /// anchored position when there is one).
  Vec2 handlePosition() const;

  /// A drag to `offset` in stick units (the value a pointer at that place would read, before
  /// inversion): what a finger dragging there would do.
  void DragOffset(Vec2 offset);
  /// Lets go of a drag (fires when the drag may); nothing when none is held.
  void EndDrag();
  /// A tap: fires "no aim" unless a drag is in progress or has just ended.
  void Click();
  /// Lets go of a drag without firing: the aim reports zero (when one was held), the handle goes
  /// back to the centre.
  void CancelDrag();

  void OnPointerDown(const PointerEventData& event) override;
  void OnDrag(const PointerEventData& event) override;
  void OnPointerUp(const PointerEventData& event) override;
  void OnPointerClick(const PointerEventData& event) override;
  bool UsesDragThreshold() const override { return false; }

  void Awake() override;
  void OnDisable() override;

 private:
  Vec2 OffsetAt(Vec2 screen) const;
  bool InDeadZone(Vec2 v) const;
  void Fire(Vec2 attack);
  void LetGo(bool report);
  void SetHandle(Vec2 position);
  UiRect* HandleRect() const;

  mutable Ref<UiRect> mHandleRect;
  Vec2 mOffset{0, 0};
  Vec2 mHandle{0, 0};
  bool mHeld = false;
  bool mDownReported = false;
  bool mDragging = false;
  /// Game time when the pending drag reset is due; negative when none is pending.
  double mDragResetAt = -1;
};

}  // namespace engine
