// Painted terrain: a height grid over a rectangle whose corner is the object's position, and
// per-layer weight maps ("Ground", "Lava", ...) painted over it, each layer with a display colour
// for the front end. Add a TerrainCollider next to the Terrain to make it solid: characters stand
// on exactly the heights read here. Main-thread only; the renderer reads heights, layers and
// weights through the accessors below.
#pragma once

#include "engine/core/component.h"
#include "engine/core/math.h"
#include "engine/core/surface_material.h"
#include "engine/physics/collider.h"
#include "engine/physics/heightfield.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace engine {

/// One painted surface kind.
struct TerrainLayer {
  std::string name;
  /// How the front end shows it: this colour, detailed by the material's texture.
  Color color = Color::Gray();
  SurfaceMaterial material = SurfaceMaterial::Plain;
};

class Terrain : public Component {
 public:
  /// A flat 33 x 33 grid over 64 x 64 units with one "Ground" layer on a 64 x 64 weight map.
  Terrain() : Terrain(33, {64, 0, 64}, 64) {}
  /// Throws std::invalid_argument for a grid resolution below 2, a weight map resolution below 1
  /// or a non-positive size.
  Terrain(int heightmapResolution, const Vec3& size, int alphamapResolution);

  // Heights, in world units above the object's y.
  const Heightfield& heightfield() const { return mField; }
  int heightmapResolution() const { return mField.resolution(); }
  /// Extent along x and z; y is the height range.
  Vec3 size() const { return mField.size(); }
  void SetHeight(int ix, int iz, float height);
  /// Row by row along z (index iz * resolution + ix).
  void SetHeights(std::vector<float> heights);
  /// Changes whenever the heights do (the collider rebuilds from it).
  std::uint64_t heightsVersion() const { return mHeightsVersion; }

  /// World-space height of the surface under `worldPos` (clamped to the edge outside).
  float SampleHeight(const Vec3& worldPos) const;
  /// Upward surface normal under `worldPos` (the flat normal of the triangle there).
  Vec3 GetNormal(const Vec3& worldPos) const;

  // Layers and weights. The weight map has alphamapResolution() cells along each side; a cell
  // holds one weight per layer.
  /// Replaces the layers; every cell becomes fully the first layer.
  void SetLayers(std::vector<TerrainLayer> layers);
  const std::vector<TerrainLayer>& layers() const { return mLayers; }
  /// The index of the layer named `name`, or -1.
  int LayerIndex(std::string_view name) const;
  int alphamapResolution() const { return mAlphaResolution; }
  float GetWeight(int layer, int column, int row) const;
  void SetWeight(int layer, int column, int row, float weight);
  /// Paints `layer` at full weight (others zero) over the cells whose centres lie within
  /// `radius` of `worldCenter` on the ground plane.
  void PaintCircle(int layer, const Vec3& worldCenter, float radius);
  /// Same over the cells whose centres lie in the rectangle between two world corners.
  void PaintRect(int layer, const Vec3& worldMin, const Vec3& worldMax);
  /// Every cell fully `layer`.
  void Fill(int layer);

  /// The weight-map cell under `worldPos`: column from x, row from z, truncated toward zero;
  /// false outside the terrain (the far edges count as inside, in the last cell).
  bool CellAt(const Vec3& worldPos, int& column, int& row) const;
  /// The weights of every layer at the cell under `worldPos`, in layer order, into `out`;
  /// false (and `out` empty) outside the terrain.
  bool GetTextureMix(const Vec3& worldPos, std::vector<float>& out) const;
  /// The layer with the largest weight under `worldPos`: scanning in layer order, the first
  /// strictly larger weight wins, so ties go to the lower index and all-zero weights give 0.
  /// -1 outside the terrain.
  int GetDominantLayer(const Vec3& worldPos) const;
  /// The dominant layer's name; empty outside the terrain.
  std::string_view GetDominantLayerName(const Vec3& worldPos) const;
  /// The weight-blended display colour of the cell under `worldPos` (for the front end).
  Color ColorAt(const Vec3& worldPos) const;

 private:
  /// Calls f(column, row, worldX, worldZ) for the centre of every weight-map cell.
  template <class F>
  void ForEachCellCentre(F&& f) const;
  std::size_t WeightIndex(int layer, int column, int row) const;
  void CheckLayer(int layer) const;
  void SetCellTo(int layer, int column, int row);

  Heightfield mField;
  std::uint64_t mHeightsVersion = 1;
  std::vector<TerrainLayer> mLayers;
  int mAlphaResolution;
  std::vector<float> mWeights;  // (row * resolution + column) * layers + layer
};

/// Makes the Terrain on the same object solid. Without a Terrain it logs an error and stays out
/// of the collision world.
class TerrainCollider : public Collider {
 public:
  ColliderShape shape() const override { return ColliderShape::Heightfield; }
  void Describe(ShapeDesc& out) const override;
};

}  // namespace engine
