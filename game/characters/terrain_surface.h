// The dominant painted layer of the level's terrain under a point: how bots and the player tell
// lava painted on terrain from ground. A stateless query over the active scene's first active
// Terrain; main-thread only, like the scene it reads.
#pragma once

#include "engine/core/math.h"

#include <vector>

namespace game {

class TerrainSurface {
 public:
  /// Layer index reported where there is nothing to read: no terrain, or a point off it.
  static constexpr int kDefaultLayer = 0;

  /// The weights of every painted layer at the weight-map cell under `worldPos`, in layer order;
  /// empty when there is no active terrain or the point lies outside it.
  static std::vector<float> GetTextureMix(const engine::Vec3& worldPos);
  /// The index of the largest weight under `worldPos`; ties go to the lower index, all-zero
  /// weights, a point off the terrain and a scene without terrain give kDefaultLayer.
  static int GetMainTexture(const engine::Vec3& worldPos);
};

}  // namespace game
