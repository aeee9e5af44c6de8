// The shared shape of a level scene: painted terrain with its lava, obstacles, bot spawn
// locations, the player spawn point, the camera rig, the event system, the level controller with
// the wave controller, and the level canvas (remaining bots, wave, game-over, bonus,
// level-completed and fade panels). Each level's own file says how its arena looks.
#pragma once

#include "engine/core/environment.h"
#include "engine/core/math.h"
#include "engine/core/surface_material.h"
#include "engine/physics/terrain.h"
#include "game/core/enums.h"

#include <string>
#include <vector>

namespace engine {
class Scene;
}

namespace content {

/// A lava surface: a flat mesh tagged "Lava" (solid, so characters walk on it and their ray
/// finds it), with the lava terrain layer painted under it.
struct LavaPool {
  engine::Vec3 center;
  engine::Vec2 size;
};

/// A solid rock, pillar or ruin the bots turn away from.
struct Obstacle {
  engine::Vec3 center;
  engine::Vec3 size;
  engine::Color color;
  bool round = false;
  engine::SurfaceMaterial material = engine::SurfaceMaterial::Rock;
};

/// A painted patch of one terrain layer.
struct TerrainPatch {
  int layer = 0;
  engine::Vec3 center;
  float radius = 1;
};

struct ArenaLook {
  game::LevelType level = game::LevelType::LAVA;
  /// Layer 0 covers the arena first. Where a level burns on painted terrain, layer 2 is lava.
  std::vector<engine::TerrainLayer> layers;
  std::vector<TerrainPatch> patches;
  /// The layer painted under the lava meshes; -1 paints nothing.
  int lavaLayer = -1;
  std::vector<LavaPool> lavaPools;
  engine::Color lavaColor{1.0f, 0.36f, 0.06f, 1};
  std::vector<Obstacle> obstacles;
  engine::Color rimColor{0.2f, 0.18f, 0.17f, 1};
  engine::SurfaceMaterial rimMaterial = engine::SurfaceMaterial::Rock;
  engine::Color sky{0.19f, 0.30f, 0.47f, 1};
  /// The key light, ambient, backdrop, fog and colour grade.
  engine::EnvironmentSettings environment;
  /// Rising embers over each lava pool.
  bool embers = true;
  /// Bots in the first wave; each later wave has one more.
  int botAmount = 1;
  /// Tutorial mode configured on the level controller (the application controller's choice
  /// replaces it when there is one).
  bool tutorial = false;
};

/// Half the side of every arena's square terrain; the arena is centred on the origin.
inline constexpr float kArenaHalfSize = 32;

void BuildArena(engine::Scene& scene, const ArenaLook& look);
/// The Lava arena, which the tutorial shares.
ArenaLook LavaLook();

}  // namespace content
