// Graphic: the base of everything a UI tree draws (Image, Text). It carries the colour the game
// sets, the tint a selectable's state adds, and whether pointers hit it. The front end draws
// enabled graphics of active objects in hierarchy order, each with DrawColor(). Main-thread only.
#pragma once

#include "engine/core/component.h"
#include "engine/core/math.h"
#include "engine/ui/rect.h"

namespace engine {

class Graphic : public Component {
 public:
  /// The colour the game sets (also what fades change).
  Color color = Color::White();
  /// Written by the selectable whose target this is (normal, pressed, disabled colours);
  /// multiplied into the drawn colour, never into `color`.
  Color tint = Color::White();
  /// Whether pointers hit this graphic (and so reach the handlers on it and its ancestors).
  bool raycastTarget = true;

  /// color x tint, with the alpha of the enclosing canvas groups.
  Color DrawColor() const;
  /// Where it is drawn, in screen pixels (bottom-left origin); empty outside a screen canvas.
  Rect ScreenRect() const;
};

}  // namespace engine
