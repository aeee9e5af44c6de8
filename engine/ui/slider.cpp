/*
 * Setters, range changes and pointer input all end in Set, which clamps, compares and only then
 * emits, so listeners hear of real changes alone. A pointer position becomes a fraction of the
 * slider's rectangle and then a value through SetNormalizedValue.
 */
#include "engine/ui/slider.h"

#include "engine/core/object.h"
#include "engine/ui/ui_rect.h"

#include <algorithm>
#include <cmath>

namespace engine {

float Slider::normalizedValue() const {
  if (mMax == mMin) return 0;
  // Bounds in reverse order work too: from 10 to 0, a value of 7.5 reads -2.5 / -10 = 0.25.
  return Clamp01((mValue - mMin) / (mMax - mMin));
}

float Slider::Clamp(float v) const {
  // Round first: a whole-number slider with a fractional bound still stays inside its range.
  if (mWholeNumbers) v = std::round(v);
  return std::clamp(v, std::min(mMin, mMax), std::max(mMin, mMax));
}

void Slider::Set(float v, bool notify) {
  if (std::isnan(v)) return;
  v = Clamp(v);
  if (v == mValue) return;
  mValue = v;
  if (notify) onValueChanged.Emit(mValue);
}

void Slider::SetValue(float v) { Set(v, true); }
void Slider::SetValueWithoutNotify(float v) { Set(v, false); }

void Slider::SetNormalizedValue(float t) {
  if (std::isnan(t)) return;
  SetValue(mMin + (mMax - mMin) * Clamp01(t));
}

void Slider::SetMinValue(float v) {
  if (std::isnan(v)) return;
  mMin = v;
  // Moving the range 0..1 to 10..20 with the minimum first passes through 10..1: a value of 0
  // becomes 1, then 10 once the maximum is set, notifying both times.
  Set(mValue, true);
}

void Slider::SetMaxValue(float v) {
  if (std::isnan(v)) return;
  mMax = v;
  Set(mValue, true);
}

void Slider::SetWholeNumbers(bool whole) {
  mWholeNumbers = whole;
  Set(mValue, true);
}

void Slider::SetFromPointer(Vec2 screen) {
  const Rect r = ScreenRectOf(object());
  const bool horizontal =
      direction == SliderDirection::LeftToRight || direction == SliderDirection::RightToLeft;
  const float length = horizontal ? r.width : r.height;
  if (length <= 0) return;
  float t = horizontal ? (screen.x - r.x) / length : (screen.y - r.y) / length;
  if (direction == SliderDirection::RightToLeft || direction == SliderDirection::TopToBottom) {
    t = 1 - t;
  }
  SetNormalizedValue(t);
}

void Slider::OnPointerDown(const PointerEventData& event) {
  Selectable::OnPointerDown(event);
  if (IsInteractable()) SetFromPointer(event.position);
}

void Slider::OnDrag(const PointerEventData& event) {
  if (IsInteractable()) SetFromPointer(event.position);
}

}  // namespace engine
