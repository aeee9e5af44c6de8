// Canvas: the root of a UI tree. It maps its tree's units to screen pixels (constant pixels, or
// scaled with the screen from a reference resolution) and orders whole trees for drawing and
// pointer hits by sorting order. Only the outermost canvas of a tree counts; a canvas nested
// inside another is laid out as a plain container. Main-thread only.
#pragma once

#include "engine/core/component.h"
#include "engine/core/math.h"

namespace engine {

enum class CanvasRenderMode {
  /// Drawn over the scene in screen pixels; takes part in pointer hits.
  ScreenSpaceOverlay,
  /// Placed in the scene by its object's transform, in its root UiRect's units; the front end
  /// draws it like scene geometry and pointer hits ignore it.
  WorldSpace,
};

enum class CanvasScaleMode {
  /// One canvas unit is `constantScaleFactor` pixels.
  ConstantPixelSize,
  /// Canvas units follow `referenceResolution`, scaled to the screen (see `matchWidthOrHeight`).
  ScaleWithScreenSize,
};

class Canvas : public Component {
 public:
  CanvasRenderMode renderMode = CanvasRenderMode::ScreenSpaceOverlay;
  CanvasScaleMode scaleMode = CanvasScaleMode::ScaleWithScreenSize;
  Vec2 referenceResolution{1920, 1080};
  /// 0 scales with the screen's width, 1 with its height, between blends the two
  /// logarithmically (so a screen twice as wide and half as high at 0.5 keeps scale 1).
  float matchWidthOrHeight = 0;
  float constantScaleFactor = 1;
  /// Higher draws later and is hit first.
  int sortingOrder = 0;

  /// Screen pixels per canvas unit for the current screen size; never zero.
  float scaleFactor() const;
  /// The canvas's extent in its own units: the screen size divided by scaleFactor().
  Vec2 size() const;
  /// True when no canvas sits above this one, so it defines its tree's space.
  bool isRootCanvas() const;
};

/// The outermost canvas above `object` (itself included), or null when it is not in a UI tree.
Canvas* RootCanvasOf(const Object& object);

}  // namespace engine
