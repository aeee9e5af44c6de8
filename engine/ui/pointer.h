// Pointer events and the handler interfaces widgets implement. UiInput finds the topmost
// graphic under a pointer and delivers each event to the nearest object, from the hit object up
// through its ancestors, that has an active, enabled component implementing the handler; every
// such component on that object receives it. Handlers run on the main thread inside the
// UiInput call that caused them. Screen positions are pixels, origin bottom left, y up.
#pragma once

#include "engine/core/math.h"
#include "engine/core/ref.h"

namespace engine {

class Object;

struct PointerEventData {
  /// 0 for the mouse or the first touch; further touches count up.
  int pointerId = 0;
  Vec2 position{0, 0};
  /// Movement since the previous event of this pointer.
  Vec2 delta{0, 0};
  /// Where this pointer went down.
  Vec2 pressPosition{0, 0};
  /// True once the pointer has moved past the drag threshold while down.
  bool dragging = false;
  /// The object under the pointer (the hit graphic's object), null over nothing.
  Ref<Object> hit;
  /// The object that received the down (and gets the up).
  Ref<Object> pointerPress;
};

class IPointerDownHandler {
 public:
  virtual ~IPointerDownHandler() = default;
  virtual void OnPointerDown(const PointerEventData& event) = 0;
};

/// Delivered to the object that received the down, wherever the pointer is released.
class IPointerUpHandler {
 public:
  virtual ~IPointerUpHandler() = default;
  virtual void OnPointerUp(const PointerEventData& event) = 0;
};

/// Delivered when the pointer is released over the same click handler it went down on (and no
/// other object took over the press by dragging).
class IPointerClickHandler {
 public:
  virtual ~IPointerClickHandler() = default;
  virtual void OnPointerClick(const PointerEventData& event) = 0;
};

class IDragHandler {
 public:
  virtual ~IDragHandler() = default;
  virtual void OnDrag(const PointerEventData& event) = 0;
  /// False to receive drags from the first movement instead of after the drag threshold
  /// (sliders, scroll bars and joysticks follow the pointer at once).
  virtual bool UsesDragThreshold() const { return true; }
};

class IBeginDragHandler {
 public:
  virtual ~IBeginDragHandler() = default;
  virtual void OnBeginDrag(const PointerEventData& event) = 0;
};

class IEndDragHandler {
 public:
  virtual ~IEndDragHandler() = default;
  virtual void OnEndDrag(const PointerEventData& event) = 0;
};

}  // namespace engine
