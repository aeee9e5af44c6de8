// Scrollbar: a position 0..1 along a bar whose handle covers `size` of it (0..1). Dragging
// moves the value by the pointer's travel over the part of the bar the handle can move in;
// numberOfSteps above 1 snaps to that many evenly spaced values. onValueChanged reports each
// change (not those made WithoutNotify). Main-thread only.
#pragma once

#include "engine/core/signal.h"
#include "engine/ui/selectable.h"

namespace engine {

enum class ScrollbarDirection { LeftToRight, RightToLeft, BottomToTop, TopToBottom };

class Scrollbar : public Selectable, public IBeginDragHandler, public IDragHandler {
 public:
  Signal<float> onValueChanged;
  ScrollbarDirection direction = ScrollbarDirection::LeftToRight;
  /// 0 or 1: continuous; above 1: the value snaps to that many steps.
  int numberOfSteps = 0;

  float value() const { return mValue; }
  /// Clamped to 0..1 (and snapped); notifies when it changes. Not-a-number is ignored.
  void SetValue(float v);
  void SetValueWithoutNotify(float v);
  float size() const { return mSize; }
  /// Clamped to 0..1.
  void SetSize(float s);

  void OnBeginDrag(const PointerEventData& event) override;
  void OnDrag(const PointerEventData& event) override;
  bool UsesDragThreshold() const override { return false; }

 private:
  float Snap(float v) const;
  void Set(float v, bool notify);

  float mValue = 0;
  float mSize = 0.2f;
  float mDragStartValue = 0;
};

}  // namespace engine
