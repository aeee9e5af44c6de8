/*
 * Computes a graphic's drawn colour and screen rectangle on request; group alpha is gathered up
 * the ancestors at each call.
 */
#include "engine/ui/graphic.h"

#include "engine/core/object.h"
#include "engine/ui/canvas_group.h"
#include "engine/ui/ui_rect.h"

namespace engine {

Color Graphic::DrawColor() const {
  const float groupAlpha = EffectiveGroupState(object()).alpha;
  return {color.r * tint.r, color.g * tint.g, color.b * tint.b, color.a * tint.a * groupAlpha};
}

Rect Graphic::ScreenRect() const { return ScreenRectOf(object()); }

}  // namespace engine
