// Places a UTF-8 string in a screen rectangle: lines break at '\n' and, when wrapping, between
// words (a word wider than the box breaks between letters); lines align as the anchor says.
// Coordinates are screen pixels with the origin at the bottom left, y up. CPU only.
#pragma once

#include "engine/render/font.h"
#include "engine/ui/rect.h"
#include "engine/ui/text.h"

#include <string_view>
#include <vector>

namespace engine::render {

struct TextQuad {
  Rect screen;
  Vec2 uvTopLeft;
  Vec2 uvBottomRight;
};

struct TextBlock {
  std::vector<TextQuad> quads;
  /// The lines' extent: widest line by the block's height.
  Rect bounds;
  int lines = 0;
};

TextBlock LayoutText(Font& font, std::string_view text, float pixelHeight, const Rect& box,
                     TextAnchor alignment, bool wrap);

/// The width `text` takes on one line.
float MeasureLine(Font& font, std::string_view text, float pixelHeight);

}  // namespace engine::render
