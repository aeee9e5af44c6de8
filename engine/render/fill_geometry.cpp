#include "engine/render/fill_geometry.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace engine::render {

namespace {

// Sutherland-Hodgman against one axis-aligned edge: keeps the side where sign * (p[axis] - at)
// is not negative.
Polygon ClipAxis(const Polygon& in, int axis, float at, float sign) {
  Polygon out;
  const std::size_t n = in.size();
  for (std::size_t i = 0; i < n; ++i) {
    const Vec2& a = in[i];
    const Vec2& b = in[(i + 1) % n];
    const float da = sign * (a[axis] - at);
    const float db = sign * (b[axis] - at);
    if (da >= 0) out.push_back(a);
    if ((da >= 0) != (db >= 0)) out.push_back(a + (b - a) * (da / (da - db)));
  }
  return out;
}

Polygon ClipToRect(Polygon p, const Rect& r) {
  p = ClipAxis(p, 0, r.x, 1);
  p = ClipAxis(p, 0, r.x + r.width, -1);
  p = ClipAxis(p, 1, r.y, 1);
  p = ClipAxis(p, 1, r.y + r.height, -1);
  return p;
}

// The wedge from `pivot` between two angles (radians, y up), cut to the rectangle; split into
// pieces of at most a quarter turn so each stays convex.
void AddWedge(std::vector<Polygon>& out, const Rect& r, Vec2 pivot, float from, float to) {
  const float reach = 2 * (r.width + r.height);
  const float quarter = std::numbers::pi_v<float> / 2;
  const float span = std::abs(to - from);
  const int pieces = std::max(1, static_cast<int>(std::ceil(span / quarter - 1e-4f)));
  const float lo = std::min(from, to);
  for (int i = 0; i < pieces; ++i) {
    const float a0 = lo + span * static_cast<float>(i) / static_cast<float>(pieces);
    const float a1 = lo + span * static_cast<float>(i + 1) / static_cast<float>(pieces);
    const float mid = (a0 + a1) * 0.5f;
    // The middle point keeps the far side of the wedge outside the rectangle.
    Polygon wedge{pivot, pivot + reach * Vec2{std::cos(a0), std::sin(a0)},
                  pivot + reach * 2.0f * Vec2{std::cos(mid), std::sin(mid)},
                  pivot + reach * Vec2{std::cos(a1), std::sin(a1)}};
    Polygon clipped = ClipToRect(std::move(wedge), r);
    if (clipped.size() >= 3) out.push_back(std::move(clipped));
  }
}

}  // namespace

std::vector<Polygon> FillPolygons(const Rect& r, FillMethod method, int origin, float amount,
                                  bool clockwise) {
  std::vector<Polygon> out;
  amount = std::clamp(amount, 0.0f, 1.0f);
  if (amount <= 0 || r.width <= 0 || r.height <= 0) return out;
  origin = std::clamp(origin, 0, 3);
  const float pi = std::numbers::pi_v<float>;

  auto bar = [&](Rect part) {
    out.push_back(
        {part.min(), {part.x + part.width, part.y}, part.max(), {part.x, part.y + part.height}});
  };
  switch (method) {
    case FillMethod::Horizontal: {
      const float w = r.width * amount;
      bar({origin == 1 ? r.x + r.width - w : r.x, r.y, w, r.height});
      return out;
    }
    case FillMethod::Vertical: {
      const float h = r.height * amount;
      bar({r.x, origin == 1 ? r.y + r.height - h : r.y, r.width, h});
      return out;
    }
    case FillMethod::Radial90: {
      // Origins 0..3: the bottom-left, top-left, top-right and bottom-right corners.
      static constexpr Vec2 kCorner[] = {{0, 0}, {0, 1}, {1, 1}, {1, 0}};
      static constexpr float kLow[] = {0, 1.5f, 1, 0.5f};  // quarter turn inside, in pi units
      const Vec2 pivot = r.min() + kCorner[origin] * r.size();
      const float low = kLow[origin] * pi;
      const float sweep = amount * pi / 2;
      clockwise ? AddWedge(out, r, pivot, low + pi / 2, low + pi / 2 - sweep)
                : AddWedge(out, r, pivot, low, low + sweep);
      return out;
    }
    case FillMethod::Radial180: {
      // Origins 0..3: the middle of the bottom, right, top and left edges.
      static constexpr Vec2 kEdge[] = {{0.5f, 0}, {1, 0.5f}, {0.5f, 1}, {0, 0.5f}};
      static constexpr float kLow[] = {0, 0.5f, 1, 1.5f};  // half turn inside, in pi units
      const Vec2 pivot = r.min() + kEdge[origin] * r.size();
      const float low = kLow[origin] * pi;
      const float sweep = amount * pi;
      clockwise ? AddWedge(out, r, pivot, low + pi, low + pi - sweep)
                : AddWedge(out, r, pivot, low, low + sweep);
      return out;
    }
    case FillMethod::Radial360: {
      // Origins 0..3 start at the bottom, right, top and left.
      static constexpr float kStart[] = {-0.5f, 0, 0.5f, 1};
      const float start = kStart[origin] * pi;
      const float sweep = amount * 2 * pi;
      AddWedge(out, r, r.center(), start, clockwise ? start - sweep : start + sweep);
      return out;
    }
  }
  return out;
}

}  // namespace engine::render
