// What a surface is made of, for the front end: it picks the procedural texture that details a
// terrain layer's or a shape's colour, and whether the surface glows and flows (lava). Nothing in
// the simulation reads it.
#pragma once

namespace engine {

enum class SurfaceMaterial {
  Plain = 0,  // the flat colour alone
  Basalt,     // dark stone with ash drifts and faintly glowing cracks
  Lava,       // flowing, glowing; lights what stands beside it
  Snow,
  Ice,
  Grass,
  Flagstone,
  Sand,
  Water,
  Rock,     // rough boulders and pillars
  Masonry,  // cut stone blocks
  Bark,
};

/// Number of materials, Plain included.
inline constexpr int kSurfaceMaterialCount = static_cast<int>(SurfaceMaterial::Bark) + 1;

}  // namespace engine
