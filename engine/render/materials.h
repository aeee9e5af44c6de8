// Procedural textures of the surface materials, made in code at start-up: one tileable square per
// material (Plain has none), each a layer of one mip-mapped texture array. RGB is a detail
// factor around 0.5 that the shaders double and multiply into a surface's colour; alpha is the
// glow of hot cracks (basalt). The lava layer holds noise instead: two flow fields in R and G and
// a crack network in B, which the shaders scroll over time. Internal to the front end.
#pragma once

#include "engine/core/surface_material.h"
#include "engine/render/gl_util.h"

#include <cstdint>
#include <vector>

namespace engine::render {

inline constexpr int kMaterialTextureSize = 256;

/// The texture array layer of `material`, or -1 for Plain.
inline int MaterialLayer(SurfaceMaterial material) { return static_cast<int>(material) - 1; }

/// Whether `material`'s texture glows anywhere (its alpha): hot cracks in basalt.
inline bool MaterialGlows(SurfaceMaterial material) { return material == SurfaceMaterial::Basalt; }

/// The RGBA texels of one material's square (kMaterialTextureSize per side, rows in order);
/// the same every run. Empty for Plain.
std::vector<std::uint8_t> MaterialTexels(SurfaceMaterial material);

/// Builds every material's texels and uploads them as one mip-mapped, repeating texture array.
Texture MakeMaterialTextures();

}  // namespace engine::render
