// TerrainSurface on a 40 x 40 terrain whose corner is at (-20, 0, -20), with a 4 x 4 weight map
// (cells of 10 units) and layers Ground, Sand, Lava; and on a scene without terrain.
#include "game/characters/terrain_surface.h"

#include "engine/core/scene.h"
#include "engine/physics/terrain.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support/test_world.h"

using engine::Vec3;
using game::TerrainSurface;

namespace {

struct SurfaceCase {
  const char* name;
  Vec3 at;
  int mainTexture;
  std::vector<float> mix;
};

// Painted below: column 2 row 1 is Lava, column 0 row 3 is an even Sand/Lava mix, column 3 row 3
// has no weight at all; everything else is Ground.
const SurfaceCase kCases[] = {
    {"Ground", {-15, 0, -15}, 0, {1, 0, 0}},
    {"PaintedLava", {5, 3, -5}, 2, {0, 0, 1}},
    {"CellStartIsInside", {0, 0, -10}, 2, {0, 0, 1}},
    {"TieGoesToTheLowerLayer", {-15, 0, 15}, 1, {0, 0.5f, 0.5f}},
    {"AllZeroIsTheFirstLayer", {15, 0, 15}, 0, {0, 0, 0}},
    {"FarEdgeIsTheLastCell", {20, 0, 20}, 0, {0, 0, 0}},
    {"FarEdgeRowIsTheLastRow", {5, 0, 20}, 0, {1, 0, 0}},
    {"BeforeTheNearEdge", {-20.01f, 0, 0}, 0, {}},
    {"BeyondTheFarEdge", {20.01f, 0, -15}, 0, {}},
    {"FarOff", {500, 0, -500}, 0, {}},
};

class TerrainSurfaceTest : public ::testing::TestWithParam<SurfaceCase> {
 protected:
  void SetUp() override {
    world.Load("Terrain", [](engine::Scene& s) {
      auto& o = s.CreateObject("Terrain");
      o.transform().SetPosition({-20, 0, -20});
      auto& t = o.AddComponent<engine::Terrain>(9, Vec3{40, 0, 40}, 4);
      t.SetLayers({{"Ground"}, {"Sand"}, {"Lava"}});
      const auto paint = [&](int col, int row, std::vector<float> w) {
        for (int l = 0; l < 3; ++l) t.SetWeight(l, col, row, w[static_cast<std::size_t>(l)]);
      };
      paint(2, 1, {0, 0, 1});
      paint(0, 3, {0, 0.5f, 0.5f});
      paint(3, 3, {0, 0, 0});
    });
  }
  testing_support::TestWorld world;
};

TEST_P(TerrainSurfaceTest, DominantLayerAndMix) {
  const SurfaceCase& c = GetParam();
  EXPECT_EQ(TerrainSurface::GetMainTexture(c.at), c.mainTexture);
  EXPECT_EQ(TerrainSurface::GetTextureMix(c.at), c.mix);
}

INSTANTIATE_TEST_SUITE_P(Terrain, TerrainSurfaceTest, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(TerrainSurfaceWithoutTerrain, ReadsTheDefaultLayer) {
  testing_support::TestWorld world;
  world.Load("Empty");
  EXPECT_EQ(TerrainSurface::GetMainTexture({0, 0, 0}), TerrainSurface::kDefaultLayer);
  EXPECT_TRUE(TerrainSurface::GetTextureMix({0, 0, 0}).empty());
}

}  // namespace
