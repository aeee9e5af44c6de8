// ScrollRect: a view that scrolls its content by dragging, kept in step with optional scroll
// bars both ways: a drag moves the content and the bars' values, a bar's value change (by the
// player or by code) moves the content. The view is this object's rectangle; `content` should be
// a direct child. Movement is clamped to the content's extent; there is no inertia or elastic
// overscroll. Main-thread only.
#pragma once

#include "engine/core/signal.h"
#include "engine/ui/pointer.h"
#include "engine/ui/scrollbar.h"
#include "engine/ui/ui_rect.h"

namespace engine {

class ScrollRect : public Component,
                   public IBeginDragHandler,
                   public IDragHandler,
                   public IEndDragHandler {
 public:
  Ref<UiRect> content;
  bool horizontal = true;
  bool vertical = true;
  /// Reports the normalized position (0..1 per axis) whenever the content moves.
  Signal<Vec2> onValueChanged;

  /// Links a bar to an axis (null unlinks); the bar then follows and drives the content.
  void SetHorizontalScrollbar(Scrollbar* bar);
  void SetVerticalScrollbar(Scrollbar* bar);

  /// 0 shows the content's left (bottom) edge, 1 its right (top) edge; 0 when it fits the view.
  Vec2 normalizedPosition() const;
  void SetNormalizedPosition(Vec2 position);

  void OnBeginDrag(const PointerEventData& event) override;
  void OnDrag(const PointerEventData& event) override;
  void OnEndDrag(const PointerEventData& event) override;

  void OnDestroy() override;

 private:
  struct Link {
    Ref<Scrollbar> bar;
    Connection connection = 0;
  };
  void Bind(Link& link, Scrollbar* bar, int axis);
  void Unbind(Link& link);
  /// `fromAxis` is the axis whose bar asked for the move, or -1.
  void MoveTo(Vec2 position, int fromAxis);
  /// Moves the content by `screenDelta` pixels on the enabled axes, within its extent.
  void MoveContent(Vec2 screenDelta, int fromAxis);
  void Publish(int fromAxis);

  Link mLinks[2];
  Vec2 mLastPointer{0, 0};
  bool mSyncing = false;
};

}  // namespace engine
