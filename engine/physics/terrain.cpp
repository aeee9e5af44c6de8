/*
 * Keeps a terrain's heights and painted layer weights, and answers world-space questions about
 * both. World-space lookups subtract the object's position, then read either the height field or
 * the weight cell that CellAt finds. The weights form one flat array laid out by cell and then by
 * layer, so SetLayers has to rebuild it whenever the layers are replaced. Height edits raise a
 * version number, which TerrainCollider hands to physics together with the height field.
 */
#include "engine/physics/terrain.h"

#include "engine/core/object.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>

namespace engine {
namespace {

const Color kPalette[] = {{0.36f, 0.55f, 0.25f, 1}, {0.85f, 0.27f, 0.08f, 1},
                          {0.55f, 0.48f, 0.36f, 1}, {0.80f, 0.90f, 0.98f, 1},
                          {0.87f, 0.78f, 0.52f, 1}, {0.40f, 0.40f, 0.42f, 1}};

}  // namespace

Terrain::Terrain(int heightmapResolution, const Vec3& size, int alphamapResolution)
    : mField(heightmapResolution, size), mAlphaResolution(alphamapResolution) {
  if (alphamapResolution < 1) {
    throw std::invalid_argument("terrain weight map resolution " +
                                std::to_string(alphamapResolution) + " is below 1");
  }
  // Also allocates mWeights. From here on there is at least one layer, which ColorAt relies on
  // when it falls back to mLayers[0].
  SetLayers({{"Ground", kPalette[0]}});
}

void Terrain::SetHeight(int ix, int iz, float height) {
  mField.SetHeight(ix, iz, height);
  // Raised after the write, so a height edit that throws leaves the version as it was.
  ++mHeightsVersion;
}

void Terrain::SetHeights(std::vector<float> heights) {
  mField.SetHeights(std::move(heights));
  ++mHeightsVersion;
}

float Terrain::SampleHeight(const Vec3& worldPos) const {
  // Only the position is used: the object's rotation and scale do not affect the surface, in
  // keeping with the identity rotation TerrainCollider reports.
  const Vec3 o = transform().position();
  return o.y + mField.HeightAt(worldPos.x - o.x, worldPos.z - o.z);
}

Vec3 Terrain::GetNormal(const Vec3& worldPos) const {
  const Vec3 o = transform().position();
  return mField.NormalAt(worldPos.x - o.x, worldPos.z - o.z);
}

void Terrain::SetLayers(std::vector<TerrainLayer> layers) {
  // Checked before anything is replaced, so a rejected call leaves the old layers and weights in
  // place.
  if (layers.empty()) throw std::invalid_argument("terrain needs at least one layer");
  mLayers = std::move(layers);
  const std::size_t cells = static_cast<std::size_t>(mAlphaResolution) * mAlphaResolution;
  // Earlier painting is lost, because a new layer count moves every index: with 2 layers cell 5
  // starts at 10, with 3 it starts at 15.
  mWeights.assign(cells * mLayers.size(), 0.0f);
  for (std::size_t c = 0; c < cells; ++c) mWeights[c * mLayers.size()] = 1.0f;
}

int Terrain::LayerIndex(std::string_view name) const {
  for (std::size_t i = 0; i < mLayers.size(); ++i) {
    if (mLayers[i].name == name) return static_cast<int>(i);
  }
  return -1;
}

void Terrain::CheckLayer(int layer) const {
  if (layer < 0 || layer >= static_cast<int>(mLayers.size())) {
    throw std::out_of_range("terrain layer " + std::to_string(layer) + " (terrain has " +
                            std::to_string(mLayers.size()) + ")");
  }
}

// Layers of one cell lie side by side. With 64 cells a side and 3 layers, layer 2 at column 5, row
// 1 is (1 * 64 + 5) * 3 + 2 = 209.
std::size_t Terrain::WeightIndex(int layer, int column, int row) const {
  CheckLayer(layer);
  if (column < 0 || row < 0 || column >= mAlphaResolution || row >= mAlphaResolution) {
    throw std::out_of_range("terrain weight cell (" + std::to_string(column) + ", " +
                            std::to_string(row) + ") is outside " +
                            std::to_string(mAlphaResolution) + " x " +
                            std::to_string(mAlphaResolution));
  }
  return (static_cast<std::size_t>(row) * mAlphaResolution + column) * mLayers.size() + layer;
}

float Terrain::GetWeight(int layer, int column, int row) const {
  return mWeights[WeightIndex(layer, column, row)];
}

void Terrain::SetWeight(int layer, int column, int row, float weight) {
  mWeights[WeightIndex(layer, column, row)] = weight;
}

// Does not check `layer`: an unknown one would leave the cell with all weights zero, so the
// painting methods call CheckLayer first.
void Terrain::SetCellTo(int layer, int column, int row) {
  const std::size_t base = WeightIndex(0, column, row);
  for (std::size_t i = 0; i < mLayers.size(); ++i) {
    mWeights[base + i] = static_cast<int>(i) == layer ? 1.0f : 0.0f;
  }
}

template <class F>
void Terrain::ForEachCellCentre(F&& f) const {
  const Vec3 o = transform().position();
  const Vec3 s = size();
  // For 64 units over 64 cells a cell is 1 unit wide, and column 0 has its centre 0.5 units from
  // the object's corner.
  const float cw = s.x / static_cast<float>(mAlphaResolution);
  const float ch = s.z / static_cast<float>(mAlphaResolution);
  for (int row = 0; row < mAlphaResolution; ++row) {
    for (int col = 0; col < mAlphaResolution; ++col) {
      f(col, row, o.x + (static_cast<float>(col) + 0.5f) * cw,
        o.z + (static_cast<float>(row) + 0.5f) * ch);
    }
  }
}

void Terrain::PaintCircle(int layer, const Vec3& worldCenter, float radius) {
  CheckLayer(layer);
  ForEachCellCentre([&](int col, int row, float x, float z) {
    const float dx = x - worldCenter.x, dz = z - worldCenter.z;
    // Compares squared distances, which avoids a square root; a centre exactly on the circle is
    // painted. Height plays no part.
    if (dx * dx + dz * dz <= radius * radius) SetCellTo(layer, col, row);
  });
}

void Terrain::PaintRect(int layer, const Vec3& worldMin, const Vec3& worldMax) {
  CheckLayer(layer);
  // Sorts the corners per axis, so the caller may pass any two opposite ones.
  const Vec3 lo = glm::min(worldMin, worldMax), hi = glm::max(worldMin, worldMax);
  ForEachCellCentre([&](int col, int row, float x, float z) {
    if (x >= lo.x && x <= hi.x && z >= lo.z && z <= hi.z) SetCellTo(layer, col, row);
  });
}

void Terrain::Fill(int layer) {
  CheckLayer(layer);
  for (int row = 0; row < mAlphaResolution; ++row) {
    for (int col = 0; col < mAlphaResolution; ++col) SetCellTo(layer, col, row);
  }
}

bool Terrain::CellAt(const Vec3& worldPos, int& column, int& row) const {
  const Vec3 o = transform().position();
  const Vec3 s = size();
  const float u = worldPos.x - o.x, v = worldPos.z - o.z;
  // Written as a negated test so that a NaN coordinate, which fails every comparison, also counts
  // as outside.
  if (!(u >= 0 && v >= 0 && u <= s.x && v <= s.z)) return false;
  const float res = static_cast<float>(mAlphaResolution);
  // The far edge would give one cell too many: at u = 64 of 64 units with 64 cells the result is
  // 64, which min brings back to 63.
  column = std::min(static_cast<int>(std::trunc(u / s.x * res)), mAlphaResolution - 1);
  row = std::min(static_cast<int>(std::trunc(v / s.z * res)), mAlphaResolution - 1);
  return true;
}

bool Terrain::GetTextureMix(const Vec3& worldPos, std::vector<float>& out) const {
  out.clear();
  int col, row;
  if (!CellAt(worldPos, col, row)) return false;
  const std::size_t base = WeightIndex(0, col, row);
  out.assign(mWeights.begin() + static_cast<std::ptrdiff_t>(base),
             mWeights.begin() + static_cast<std::ptrdiff_t>(base + mLayers.size()));
  return true;
}

int Terrain::GetDominantLayer(const Vec3& worldPos) const {
  int col, row;
  if (!CellAt(worldPos, col, row)) return -1;
  const std::size_t base = WeightIndex(0, col, row);
  int best = 0;
  float bestWeight = 0;
  for (std::size_t i = 0; i < mLayers.size(); ++i) {
    if (mWeights[base + i] > bestWeight) {
      bestWeight = mWeights[base + i];
      best = static_cast<int>(i);
    }
  }
  return best;
}

std::string_view Terrain::GetDominantLayerName(const Vec3& worldPos) const {
  const int layer = GetDominantLayer(worldPos);
  // The view points into mLayers, so it must not be kept across a call to SetLayers.
  return layer < 0 ? std::string_view{} : std::string_view(mLayers[layer].name);
}

Color Terrain::ColorAt(const Vec3& worldPos) const {
  int col, row;
  if (!CellAt(worldPos, col, row)) return Color::Gray();
  const std::size_t base = WeightIndex(0, col, row);
  Color c{0, 0, 0, 1};
  float total = 0;
  for (std::size_t i = 0; i < mLayers.size(); ++i) {
    const float w = mWeights[base + i];
    c.r += mLayers[i].color.r * w;
    c.g += mLayers[i].color.g * w;
    c.b += mLayers[i].color.b * w;
    total += w;
  }
  // SetWeight does not normalise, so the sum is divided out: weights 1 and 3 blend as 0.25 and
  // 0.75. Without a positive total there is nothing to divide by, and the first layer's colour
  // stands in.
  if (total <= 0) return mLayers[0].color;
  c.r /= total;
  c.g /= total;
  c.b /= total;
  return c;
}

void TerrainCollider::Describe(ShapeDesc& out) const {
  out.kind = ColliderShape::Heightfield;
  out.position = transform().position();
  out.rotation = kIdentity;
  const Terrain* t = GetComponent<Terrain>();
  // A borrowed pointer into the Terrain component. Without one the field is null and the version
  // 0, which differs from a new Terrain's starting version of 1.
  out.field = t ? &t->heightfield() : nullptr;
  out.fieldVersion = t ? t->heightsVersion() : 0;
}

}  // namespace engine
