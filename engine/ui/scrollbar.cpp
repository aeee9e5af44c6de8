/*
 * Value changes all pass through Set, which clamps and snaps before comparing, so a request that
 * lands on the present step emits nothing. A drag adds the whole travel since the press to the
 * value saved by OnBeginDrag, which must therefore run first; adding small moves to a snapped
 * value would lose them.
 */
#include "engine/ui/scrollbar.h"

#include "engine/core/object.h"
#include "engine/ui/ui_rect.h"

#include <cmath>

namespace engine {

float Scrollbar::Snap(float v) const {
  v = Clamp01(v);
  if (numberOfSteps > 1) {
    const float steps = static_cast<float>(numberOfSteps - 1);
    // With 5 steps the values lie 0.25 apart: 0.6 becomes round(2.4) / 4 = 0.5.
    v = std::round(v * steps) / steps;
  }
  return v;
}

void Scrollbar::Set(float v, bool notify) {
  if (std::isnan(v)) return;
  v = Snap(v);
  if (v == mValue) return;
  mValue = v;
  if (notify) onValueChanged.Emit(mValue);
}

void Scrollbar::SetValue(float v) { Set(v, true); }
void Scrollbar::SetValueWithoutNotify(float v) { Set(v, false); }

void Scrollbar::SetSize(float s) {
  if (!std::isnan(s)) mSize = Clamp01(s);
}

void Scrollbar::OnBeginDrag(const PointerEventData& /*event*/) { mDragStartValue = mValue; }

void Scrollbar::OnDrag(const PointerEventData& event) {
  if (!IsInteractable()) return;
  const Rect r = ScreenRectOf(object());
  const bool horizontal =
      direction == ScrollbarDirection::LeftToRight || direction == ScrollbarDirection::RightToLeft;
  // The handle travels over the part of the bar it does not cover.
  const float travel = (horizontal ? r.width : r.height) * (1 - mSize);
  if (travel <= 0) return;
  const Vec2 moved = event.position - event.pressPosition;
  // A bar 200 pixels long with size 0.2 leaves 160 of travel, so moving 40 pixels changes the
  // value by 0.25.
  float d = (horizontal ? moved.x : moved.y) / travel;
  if (direction == ScrollbarDirection::RightToLeft ||
      direction == ScrollbarDirection::TopToBottom) {
    d = -d;
  }
  SetValue(mDragStartValue + d);
}

}  // namespace engine
