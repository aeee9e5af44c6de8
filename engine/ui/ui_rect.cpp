/*
 * Turns anchors, pivots and sizes into rectangles by carrying a UiSpace down from the canvas.
 * UiSpaceOf recurses up to the root canvas, CanvasSpace makes the first space there, and
 * ChildSpace derives one per level on the way back. No result is cached, so a query walks the
 * ancestors again.
 */
#include "engine/ui/ui_rect.h"

#include "engine/core/object.h"
#include "engine/ui/canvas.h"

namespace engine {
namespace {

UiSpace CanvasSpace(const Canvas& canvas) {
  UiSpace s;
  s.canvas = &canvas;
  if (canvas.renderMode == CanvasRenderMode::ScreenSpaceOverlay) {
    const Vec2 size = canvas.size();
    s.rect = {0, 0, size.x, size.y};
    s.scale = Vec2{canvas.scaleFactor()};
    s.onScreen = true;
    return s;
  }
  // World space: the canvas's own rectangle, in its own units; the front end places it.
  Vec2 size = canvas.referenceResolution;
  Vec2 pivot{0.5f, 0.5f};
  if (const UiRect* r = canvas.object().GetComponent<UiRect>()) {
    size = glm::max(r->sizeDelta, Vec2{0});
    pivot = r->pivot;
  }
  // The pivot becomes local (0, 0). onScreen stays false, so ScreenRectOf gives an empty rectangle
  // for this tree.
  s.rect = {-size.x * pivot.x, -size.y * pivot.y, size.x, size.y};
  return s;
}

}  // namespace

Vec2 UiSpace::FromScreen(Vec2 screen) const {
  const Vec2 d = screen - origin;
  return {scale.x != 0 ? d.x / scale.x : 0, scale.y != 0 ? d.y / scale.y : 0};
}

UiSpace ChildSpace(const UiSpace& parent, const Object& object) {
  const UiRect* r = object.GetComponent<UiRect>();
  if (parent.canvas == nullptr || r == nullptr) return parent;
  const Rect& p = parent.rect;
  const Vec2 aMin = p.min() + p.size() * r->anchorMin;
  const Vec2 aMax = p.min() + p.size() * r->anchorMax;
  // A negative size (insets larger than the span) is an empty rectangle, not a flipped one.
  const Vec2 size = glm::max(aMax - aMin + r->sizeDelta, Vec2{0});
  // Still in the parent's units. In an 800x600 parent whose rect starts at (0, 0), centred anchors
  // and pivot with no offset give (400, 300); a parent scale of 2 and origin (0, 0) then put the
  // origin at (800, 600).
  const Vec2 pivotAt = aMin + (aMax - aMin) * r->pivot + r->anchoredPosition;
  const Vec3 ls = object.transform().localScale();

  UiSpace s;
  s.canvas = parent.canvas;
  s.onScreen = parent.onScreen;
  s.rect = {-size.x * r->pivot.x, -size.y * r->pivot.y, size.x, size.y};
  s.origin = parent.ToScreen(pivotAt);
  // The object's own scale enters only here, after the origin is fixed, so scaling leaves the
  // pivot in place.
  s.scale = parent.scale * Vec2{ls.x, ls.y};
  return s;
}

UiSpace UiSpaceOf(const Object& object) {
  const Transform* parent = object.transform().parent();
  const Canvas* c = object.GetComponent<Canvas>();
  // A disabled or nested canvas falls through and is laid out like any other child.
  if (c != nullptr && c->enabled() && c->isRootCanvas()) return CanvasSpace(*c);
  if (parent == nullptr) return {};
  return ChildSpace(UiSpaceOf(parent->object()), object);
}

Rect ScreenRectOf(const Object& object) {
  const UiSpace s = UiSpaceOf(object);
  return s.onScreen ? s.ScreenRect() : Rect{};
}

void UiRect::Stretch() {
  anchorMin = {0, 0};
  anchorMax = {1, 1};
  pivot = {0.5f, 0.5f};
  anchoredPosition = {0, 0};
  sizeDelta = {0, 0};
}

void UiRect::SetSize(Vec2 size) {
  Vec2 span{0, 0};
  if (const Transform* parent = transform().parent()) {
    const UiSpace ps = UiSpaceOf(parent->object());
    // With anchors 0 to 1 in a parent 800 wide, asking for 700 stores -100.
    if (ps.canvas != nullptr) span = ps.rect.size() * (anchorMax - anchorMin);
  }
  sizeDelta = size - span;
}

Rect UiRect::rect() const {
  const UiSpace s = UiSpaceOf(object());
  if (s.canvas != nullptr) return s.rect;
  // Outside a UI tree there is no parent span: the size is sizeDelta alone.
  const Vec2 size = glm::max(sizeDelta, Vec2{0});
  return {-size.x * pivot.x, -size.y * pivot.y, size.x, size.y};
}

Rect UiRect::ScreenRect() const { return ScreenRectOf(object()); }

}  // namespace engine
