/*
 * Asks the terrain for its layer weights under a point and returns them whole or as the strongest
 * layer's index.
 */
#include "game/characters/terrain_surface.h"

#include "engine/core/engine.h"
#include "engine/physics/terrain.h"

namespace game {

namespace {

const engine::Terrain* ActiveTerrain() {
  engine::Engine* e = engine::Engine::currentOrNull();
  return e == nullptr ? nullptr : e->FindObjectOfType<engine::Terrain>();
}

}  // namespace

std::vector<float> TerrainSurface::GetTextureMix(const engine::Vec3& worldPos) {
  std::vector<float> mix;
  if (const engine::Terrain* terrain = ActiveTerrain()) terrain->GetTextureMix(worldPos, mix);
  return mix;
}

int TerrainSurface::GetMainTexture(const engine::Vec3& worldPos) {
  // Reused: bots on painted levels ask every frame (one engine per thread).
  thread_local std::vector<float> mix;
  // The buffer outlives the call; without terrain nothing refills it, and the previous point's
  // weights would answer.
  mix.clear();
  if (const engine::Terrain* terrain = ActiveTerrain()) terrain->GetTextureMix(worldPos, mix);
  int best = kDefaultLayer;
  float bestWeight = 0;
  for (std::size_t i = 0; i < mix.size(); ++i) {
    // Strictly greater: {0.2, 0.4, 0.4} gives 1, and zeros never replace the default.
    if (mix[i] > bestWeight) {
      bestWeight = mix[i];
      best = static_cast<int>(i);
    }
  }
  return best;
}

}  // namespace game
