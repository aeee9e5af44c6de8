// The part of a rectangle a filled image shows, as convex polygons: a bar cut for horizontal and
// vertical fills, a wedge swept from the origin for radial fills (the angle grows linearly with
// the fill amount). Screen pixels, y up. CPU only.
#pragma once

#include "engine/ui/image.h"
#include "engine/ui/rect.h"

#include <vector>

namespace engine::render {

using Polygon = std::vector<Vec2>;

/// Convex pieces, counter-clockwise, that together cover the shown part of `rect`; none when
/// `amount` is 0 or the rectangle has no area.
std::vector<Polygon> FillPolygons(const Rect& rect, FillMethod method, int origin, float amount,
                                  bool clockwise);

}  // namespace engine::render
