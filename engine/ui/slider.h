// Slider: a value between minValue and maxValue, optionally whole numbers, set by code or by
// pressing and dragging along the slider's rectangle. The value is always kept inside the range;
// onValueChanged reports each change (not those made WithoutNotify). The front end draws the
// fill and handle from normalizedValue() and `direction`. Main-thread only.
#pragma once

#include "engine/core/signal.h"
#include "engine/ui/selectable.h"

namespace engine {

enum class SliderDirection { LeftToRight, RightToLeft, BottomToTop, TopToBottom };

class Slider : public Selectable, public IDragHandler {
 public:
  Signal<float> onValueChanged;
  SliderDirection direction = SliderDirection::LeftToRight;

  float minValue() const { return mMin; }
  float maxValue() const { return mMax; }
  bool wholeNumbers() const { return mWholeNumbers; }
  float value() const { return mValue; }
  /// The value's place in the range, 0..1 (0 when the range is empty).
  float normalizedValue() const;

  /// Clamps (and rounds, for whole numbers) and notifies when the value changes. Not-a-number
  /// is ignored.
  void SetValue(float v);
  void SetValueWithoutNotify(float v);
  void SetNormalizedValue(float t);
  /// Changing the range or rounding re-clamps the value, notifying if that moves it.
  void SetMinValue(float v);
  void SetMaxValue(float v);
  void SetWholeNumbers(bool whole);

  void OnPointerDown(const PointerEventData& event) override;
  void OnDrag(const PointerEventData& event) override;
  bool UsesDragThreshold() const override { return false; }

 private:
  float Clamp(float v) const;
  void Set(float v, bool notify);
  void SetFromPointer(Vec2 screen);

  float mMin = 0;
  float mMax = 1;
  bool mWholeNumbers = false;
  float mValue = 0;
};

}  // namespace engine
