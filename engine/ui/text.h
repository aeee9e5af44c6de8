// Text: a label in a UI tree (also a world-space label under a world-space canvas). The front
// end draws `text` in the object's rectangle with the font, size, alignment and colour here.
// Main-thread only.
#pragma once

#include "engine/ui/graphic.h"

#include <string>

namespace engine {

enum class TextAnchor {
  UpperLeft,
  UpperCenter,
  UpperRight,
  MiddleLeft,
  MiddleCenter,
  MiddleRight,
  LowerLeft,
  LowerCenter,
  LowerRight,
};

class Text : public Graphic {
 public:
  Text() { color = {0.196f, 0.196f, 0.196f, 1}; }
  explicit Text(std::string initial) : Text() { text = std::move(initial); }

  /// UTF-8.
  std::string text;
  /// Font resource name; empty is the front end's default font.
  std::string font;
  /// In canvas units.
  int fontSize = 14;
  TextAnchor alignment = TextAnchor::UpperLeft;
};

}  // namespace engine
