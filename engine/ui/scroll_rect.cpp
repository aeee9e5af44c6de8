/*
 * Turns drags, bar values and normalized positions into a clamped shift of the content's anchored
 * position. Drags and position requests both end in MoveContent, which calls Publish to pass the
 * resulting position to the linked bars and to onValueChanged. mSyncing is set while the bars are
 * written, so their change callbacks do not move the content a second time.
 */
#include "engine/ui/scroll_rect.h"

#include "engine/core/object.h"

#include <algorithm>

namespace engine {
namespace {

// The content's scroll range in screen pixels and where it stands, per axis.
struct Extent {
  Rect view;
  Rect content;
  // Content 500 wide in a view 200 wide gives 300; content smaller than the view gives 0, never a
  // negative range.
  Vec2 range() const { return glm::max(content.size() - view.size(), Vec2{0}); }
};

}  // namespace

void ScrollRect::SetHorizontalScrollbar(Scrollbar* bar) { Bind(mLinks[0], bar, 0); }
void ScrollRect::SetVerticalScrollbar(Scrollbar* bar) { Bind(mLinks[1], bar, 1); }

void ScrollRect::Bind(Link& link, Scrollbar* bar, int axis) {
  // Drops the previous bar's callback first, so a replaced bar no longer moves the content.
  Unbind(link);
  if (bar == nullptr) return;
  link.bar = bar;
  Ref<ScrollRect> self(this);
  link.connection = bar->onValueChanged.Connect([self, axis](float v) {
    ScrollRect* s = self.get();
    if (s == nullptr || s->mSyncing) return;
    Vec2 p = s->normalizedPosition();
    p[axis] = v;
    s->MoveTo(p, axis);
  });
  // -1 matches neither axis, so the new bar takes the content's present position; onValueChanged
  // fires too, although nothing moved.
  Publish(-1);
}

void ScrollRect::Unbind(Link& link) {
  if (Scrollbar* old = link.bar.get()) old->onValueChanged.Disconnect(link.connection);
  link = {};
}

void ScrollRect::OnDestroy() {
  Unbind(mLinks[0]);
  Unbind(mLinks[1]);
}

Vec2 ScrollRect::normalizedPosition() const {
  const UiRect* c = content.get();
  if (c == nullptr) return {0, 0};
  const Extent e{ScreenRectOf(object()), c->ScreenRect()};
  const Vec2 range = e.range();
  Vec2 p{0, 0};
  for (int axis = 0; axis < 2; ++axis) {
    if (range[axis] > 0)
      p[axis] = Clamp01((e.view.min()[axis] - e.content.min()[axis]) / range[axis]);
  }
  return p;
}

void ScrollRect::SetNormalizedPosition(Vec2 position) { MoveTo(position, -1); }

void ScrollRect::MoveTo(Vec2 position, int fromAxis) {
  const UiRect* c = content.get();
  if (c == nullptr) return;
  const Extent e{ScreenRectOf(object()), c->ScreenRect()};
  const Vec2 range = e.range();
  Vec2 delta{0, 0};
  for (int axis = 0; axis < 2; ++axis) {
    // The inverse of normalizedPosition(): with the view's edge at 100 and a range of 300,
    // position 0.5 wants the content's edge at -50.
    const float want = e.view.min()[axis] - Clamp01(position[axis]) * range[axis];
    delta[axis] = want - e.content.min()[axis];
  }
  MoveContent(delta, fromAxis);
}

// Starting at the press position makes the first OnDrag include the movement spent on reaching the
// drag threshold.
void ScrollRect::OnBeginDrag(const PointerEventData& event) { mLastPointer = event.pressPosition; }

void ScrollRect::OnDrag(const PointerEventData& event) {
  MoveContent(event.position - mLastPointer, -1);
  mLastPointer = event.position;
}

void ScrollRect::OnEndDrag(const PointerEventData& /*event*/) {}

void ScrollRect::MoveContent(Vec2 screenDelta, int fromAxis) {
  UiRect* c = content.get();
  if (c == nullptr) return;
  if (!horizontal) screenDelta.x = 0;
  if (!vertical) screenDelta.y = 0;
  const Extent e{ScreenRectOf(object()), c->ScreenRect()};
  const Vec2 range = e.range();
  // Keep the view inside the content: its left edge between the view's left and right edges
  // less the content's width.
  for (int axis = 0; axis < 2; ++axis) {
    const float lo = e.view.min()[axis] - range[axis];
    const float hi = e.view.min()[axis];
    const float at = e.content.min()[axis];
    // With the view's edge at 100 and a range of 300 the limits are -200 and 100, so content at
    // -180 dragged by -50 moves only -20. Including `at` in the bounds lets content that is
    // already outside stay there or come back, but not go further out.
    screenDelta[axis] = std::clamp(at + screenDelta[axis], std::min(lo, at), std::max(hi, at)) - at;
  }
  // Screen pixels to the parent's units, in which the content is anchored.
  const UiSpace parent =
      c->transform().parent() ? UiSpaceOf(c->transform().parent()->object()) : UiSpace{};
  for (int axis = 0; axis < 2; ++axis) {
    if (parent.scale[axis] != 0)
      c->anchoredPosition[axis] += screenDelta[axis] / parent.scale[axis];
  }
  Publish(fromAxis);
}

void ScrollRect::Publish(int fromAxis) {
  const Vec2 p = normalizedPosition();
  mSyncing = true;
  // The bar that moved the content keeps its own value (a reading back could drift it).
  for (int axis = 0; axis < 2; ++axis) {
    if (axis == fromAxis) continue;
    if (Scrollbar* bar = mLinks[axis].bar.get()) bar->SetValue(p[axis]);
  }
  // Cleared before the signal, so a listener that changes a bar's value still moves the content.
  mSyncing = false;
  onValueChanged.Emit(p);
}

}  // namespace engine
