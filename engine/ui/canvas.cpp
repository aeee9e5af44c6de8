/*
 * Sizes a canvas in its own units from the screen size UiSystem holds, and finds root canvases by
 * walking up the parent transforms.
 */
#include "engine/ui/canvas.h"

#include "engine/core/engine.h"
#include "engine/core/portable_math.h"
#include "engine/ui/ui_system.h"

#include <cmath>

namespace engine {

float Canvas::scaleFactor() const {
  float s = constantScaleFactor;
  if (scaleMode == CanvasScaleMode::ScaleWithScreenSize) {
    UiSystem& ui = object().engine().System<UiSystem>();
    const float refW = referenceResolution.x > 0 ? referenceResolution.x : 1;
    const float refH = referenceResolution.y > 0 ? referenceResolution.y : 1;
    const float logW = Log2(static_cast<float>(ui.screenWidth()) / refW);
    const float logH = Log2(static_cast<float>(ui.screenHeight()) / refH);
    // Blending the logarithms gives a geometric mean: ratios of 2 and 0.5 at match 0.5 give 2^0 =
    // 1, where a plain average would give 1.25.
    s = Exp2(logW + (logH - logW) * Clamp01(matchWidthOrHeight));
  }
  // A zero or broken factor would collapse the whole tree and divide by zero in hit tests.
  return (s > 1e-4f && std::isfinite(s)) ? s : 1.0f;
}

Vec2 Canvas::size() const {
  UiSystem& ui = object().engine().System<UiSystem>();
  return Vec2{static_cast<float>(ui.screenWidth()), static_cast<float>(ui.screenHeight())} /
         scaleFactor();
}

bool Canvas::isRootCanvas() const {
  // Starts at the parent, so this canvas's own enabled state plays no part.
  for (const Transform* t = transform().parent(); t; t = t->parent()) {
    if (const Canvas* c = t->object().GetComponent<Canvas>(); c && c->enabled()) return false;
  }
  return true;
}

Canvas* RootCanvasOf(const Object& object) {
  Canvas* found = nullptr;
  for (const Transform* t = &object.transform(); t; t = t->parent()) {
    // No early exit: an enabled canvas higher up replaces the one found below it, so the outermost
    // wins.
    if (Canvas* c = t->object().GetComponent<Canvas>(); c && c->enabled()) found = c;
  }
  return found;
}

}  // namespace engine
