// What an object looks like to the front end: one primitive shape with a colour, detailed by the
// texture of its material. Data only:
// templates set it, the renderer reads it each frame; nothing in the simulation depends on it.
// Main-thread only, like every component.
#pragma once

#include "engine/core/component.h"
#include "engine/core/math.h"
#include "engine/core/surface_material.h"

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
  /// Casts a shadow from the scene's key light (and a soft blob on the ground under it).
  bool castShadow = true;
  SurfaceMaterial material = SurfaceMaterial::Plain;
  /// 0 is lit; 1 shows the colour as it is, whatever the light, and blooms.
  float glow = 0;
};

}  // namespace engine
