// What an object looks like to the front end: one primitive shape with a flat colour. Data only:
// templates set it, the renderer reads it each frame; nothing in the simulation depends on it.
// Main-thread only, like every component.
#pragma once

#include "engine/core/component.h"
#include "engine/core/math.h"

namespace engine {

enum class PrimitiveKind { None, Box, Sphere, Capsule };

class MeshRenderer : public Component {
 public:
  MeshRenderer() = default;
  MeshRenderer(PrimitiveKind k, Vec3 s, Color c) : kind(k), size(s), color(c) {}

  PrimitiveKind kind = PrimitiveKind::Box;
  /// Extent in local units before the transform's scale: a box's edges; a sphere's diameter (x);
  /// a capsule's diameter (x) and total height (y), standing along local +y.
  Vec3 size{1, 1, 1};
  Color color = Color::White();
  /// Offset of the shape's centre from the object's origin, in local units.
  Vec3 center{0, 0, 0};
  bool visible = true;
  /// Draws a soft dark blob on the ground under the shape.
  bool castShadow = true;
};

}  // namespace engine
