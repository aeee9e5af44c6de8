#include "engine/ui/joystick.h"

#include "engine/core/engine.h"
#include "engine/input/input_tape.h"
#include "engine/ui/ui_rect.h"

#include <cmath>
#include <limits>
#include <utility>

namespace engine {
namespace {

Vec2 ClampLength(Vec2 v, float max) {
  const float len = glm::length(v);
  return len > max ? v * (max / len) : v;
}

}  // namespace

Vec2 Joystick::NoAim() {
  const float inf = std::numeric_limits<float>::infinity();
  return {inf, inf};
}

bool Joystick::isDragging() const {
  if (!mDragging) return false;
  return mDragResetAt < 0 || object().engine().time().timeAsDouble() < mDragResetAt;
}

float Joystick::Horizontal() const {
  if (!mHeld || InDeadZone(mOffset)) return 0;
  return ClampLength(mOffset, 1).x;
}

float Joystick::Vertical() const {
  if (!mHeld || InDeadZone(mOffset)) return 0;
  return ClampLength(mOffset, 1).y;
}

void Joystick::Awake() {
  Selectable::Awake();
  SetHandle({0, 0});
}

void Joystick::OnDisable() {
  Selectable::OnDisable();
  // A stick hidden mid-drag lets go of its aim without firing; not while being destroyed, when
  // its listeners may already be gone with the scene.
  LetGo(!object().isDestroying());
}

void Joystick::CancelDrag() { LetGo(true); }

void Joystick::LetGo(bool report) {
  const bool held = mHeld;
  mHeld = false;
  mDownReported = false;
  mDragging = false;
  mOffset = {0, 0};
  SetHandle({0, 0});
  if (held && report) onOutput.Emit({0, 0});
}

UiRect* Joystick::HandleRect() const {
  // Looked up until found: the handle may be added after the stick.
  if (!mHandleRect) {
    if (Transform* h = transform().Find("Image_Handle")) {
      mHandleRect = h->object().GetComponent<UiRect>();
    }
  }
  return mHandleRect.get();
}

Vec2 Joystick::handlePosition() const {
  const UiRect* r = HandleRect();
  return r ? r->anchoredPosition : mHandle;
}

Vec2 Joystick::OffsetAt(Vec2 screen) const {
  const Rect r = ScreenRectOf(object());
  const Vec2 d = screen - r.center();
  return {r.width > 0 ? d.x / r.width * 2.5f : 0, r.height > 0 ? d.y / r.height * 2.5f : 0};
}

bool Joystick::InDeadZone(Vec2 v) const {
  return std::abs(v.x) <= deadZone && std::abs(v.y) <= deadZone;
}

void Joystick::SetHandle(Vec2 position) {
  mHandle = position;
  if (UiRect* r = HandleRect()) r->anchoredPosition = position;
}

void Joystick::OnPointerDown(const PointerEventData& event) {
  Selectable::OnPointerDown(event);
  if (IsInteractable()) {
    mDownReported = true;
    onPointerDown.Emit();
  }
  // A press is not a drag: a tap must stay a tap, which casts straight ahead.
}

void Joystick::OnDrag(const PointerEventData& event) { DragOffset(OffsetAt(event.position)); }

void Joystick::DragOffset(Vec2 raw) {
  InputTape::Entry tape(object().engine(), [&] {
    return InputEvent{0, false, InputKind::StickDrag, 0, raw.x, raw.y, InputTape::PathOf(object())};
  });
  if (!IsInteractable()) return;
  mDragging = true;
  mDragResetAt = -1;
  mHeld = true;
  mOffset = {invertXOutputValue ? -raw.x : raw.x, invertYOutputValue ? -raw.y : raw.y};
  if (!InDeadZone(mOffset)) {
    onOutput.Emit(mOffset * magnitudeMultiplier);
    onLocation.Emit(handlePosition());
  }
  // The handle follows the finger itself, whatever the output inversion.
  SetHandle(ClampLength(raw, 1) * joystickRange);
}

void Joystick::OnPointerUp(const PointerEventData& event) {
  Selectable::OnPointerUp(event);
  if (std::exchange(mDownReported, false)) onPointerUp.Emit();
  EndDrag();
}

void Joystick::EndDrag() {
  InputTape::Entry tape(object().engine(), [&] {
    return InputEvent{0, false, InputKind::StickEnd, 0, 0, 0, InputTape::PathOf(object())};
  });
  if (!mHeld) return;
  const Vec2 final = mOffset;
  mHeld = false;
  if (IsInteractable() && isDragging()) {
    Fire(InDeadZone(final) ? NoAim() : final * magnitudeMultiplier);
  }
  // Zero goes out even when firing was refused (the stick was disabled mid-drag), so whoever
  // follows the output is never left holding the last aim.
  onOutput.Emit({0, 0});
  onLocation.Emit(handlePosition());
  SetHandle({0, 0});
  mOffset = {0, 0};
  mDragResetAt = object().engine().time().timeAsDouble() + dragResetSeconds;
}

void Joystick::OnPointerClick(const PointerEventData& /*event*/) { Click(); }

void Joystick::Click() {
  InputTape::Entry tape(object().engine(), [&] {
    return InputEvent{0, false, InputKind::StickClick, 0, 0, 0, InputTape::PathOf(object())};
  });
  if (!isDragging()) Fire(NoAim());
}

void Joystick::Fire(Vec2 attack) {
  if (!IsInteractable()) return;
  if (disableOnFire) interactable = false;
  onFire.Emit(attack);
  onRelease.Emit(true);
}

}  // namespace engine
