// Axis-aligned rectangles for UI layout, hit tests and immediate-mode labels. Plain data; which
// units and which origin a rectangle uses is said where it is produced.
#pragma once

#include "engine/core/math.h"

#include <algorithm>

namespace engine {

struct Rect {
  float x = 0;
  float y = 0;
  float width = 0;
  float height = 0;

  /// The rectangle spanning two corners given in any order.
  static Rect MinMax(Vec2 a, Vec2 b) {
    const Vec2 lo = glm::min(a, b);
    const Vec2 hi = glm::max(a, b);
    return {lo.x, lo.y, hi.x - lo.x, hi.y - lo.y};
  }

  Vec2 min() const { return {x, y}; }
  Vec2 max() const { return {x + width, y + height}; }
  Vec2 center() const { return {x + width * 0.5f, y + height * 0.5f}; }
  Vec2 size() const { return {width, height}; }

  /// Edges count as inside; a rectangle without area contains nothing, so a panel scaled to
  /// zero catches no pointer.
  bool Contains(Vec2 p) const {
    return width > 0 && height > 0 && p.x >= x && p.x <= x + width && p.y >= y && p.y <= y + height;
  }

  friend bool operator==(const Rect&, const Rect&) = default;
};

}  // namespace engine
