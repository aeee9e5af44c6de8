// UiRect: where a UI object lies inside its parent's rectangle. Anchors pick a point or span of
// the parent's rectangle (0..1 on each axis), sizeDelta adds to that span, pivot is the point of
// this rectangle that anchoredPosition places, and the transform's local scale (x, y) scales the
// object and its children about the pivot. Rotation and the transform's position are ignored for
// layout. Screen coordinates are pixels with the origin at the bottom left and y up. Layout is
// computed on demand, so it always reflects the current fields. Main-thread only.
#pragma once

#include "engine/core/component.h"
#include "engine/ui/rect.h"

namespace engine {

class Canvas;

class UiRect : public Component {
 public:
  Vec2 anchorMin{0.5f, 0.5f};
  Vec2 anchorMax{0.5f, 0.5f};
  Vec2 pivot{0.5f, 0.5f};
  /// The pivot's offset from the anchor reference point, in the parent's units.
  Vec2 anchoredPosition{0, 0};
  /// Size beyond the anchors' span: with both anchors at one point it is the size itself;
  /// with stretched anchors a negative value insets the edges.
  Vec2 sizeDelta{100, 100};

  /// Stretches over the whole parent rectangle (a full-screen panel on a canvas).
  void Stretch();
  /// Sets sizeDelta so the rectangle gets `size` with the current anchors.
  void SetSize(Vec2 size);

  /// This rectangle in its own units, relative to its pivot.
  Rect rect() const;
  /// This rectangle on the screen; empty when the object is not under a screen-space canvas.
  Rect ScreenRect() const;
};

/// How one UI object maps its own units onto the screen: a point p of its own space (relative to
/// its pivot) lies at origin + scale * p.
struct UiSpace {
  /// The object's rectangle in its own units.
  Rect rect;
  Vec2 origin{0, 0};
  Vec2 scale{1, 1};
  /// The root canvas of the tree; null when the object is in no UI tree.
  const Canvas* canvas = nullptr;
  /// Screen pixels when the canvas is a screen-space one, else the world canvas's own units.
  bool onScreen = false;

  Rect ScreenRect() const { return Rect::MinMax(ToScreen(rect.min()), ToScreen(rect.max())); }
  Vec2 ToScreen(Vec2 p) const { return origin + scale * p; }
  /// Own units of a screen point; a zero scale axis gives 0 on that axis.
  Vec2 FromScreen(Vec2 screen) const;
};

/// The space of `object`, walking up to its canvas. Objects without a UiRect share their
/// parent's space.
UiSpace UiSpaceOf(const Object& object);
/// The space of `object` given its parent's, without walking the hierarchy again.
UiSpace ChildSpace(const UiSpace& parent, const Object& object);
/// The screen rectangle of any object in a screen-space UI tree; empty otherwise.
Rect ScreenRectOf(const Object& object);

}  // namespace engine
