// Painted terrain: the dominant layer at sample points, and heights and normals that agree with
// what the collision world reports for the same ground.
#include "engine/physics/terrain.h"

#include "engine/physics/physics_world.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "tests/support/test_world.h"

using namespace engine;
using testing_support::TestWorld;

namespace {

class TerrainTest : public ::testing::Test {
 protected:
  /// A 10 x 10 terrain with its corner at (-5, y, -5) and a 10 x 10 weight map (one unit a cell).
  Terrain& Make(float y = 0) {
    world.Load("Terrain", [&](Scene& s) {
      auto& o = s.CreateObject("terrain");
      o.transform().SetPosition({-5, y, -5});
      terrain = &o.AddComponent<Terrain>(11, Vec3{10, 0, 10}, 10);
      o.AddComponent<TerrainCollider>();
    });
    return *terrain;
  }
  TestWorld world;
  Terrain* terrain = nullptr;
};

TEST_F(TerrainTest, DominantLayerAtSamplePoints) {
  Terrain& t = Make();
  t.SetLayers({{"Ground", {0, 1, 0, 1}}, {"Sand", {1, 1, 0, 1}}, {"Lava", {1, 0, 0, 1}}});
  t.PaintRect(2, {0, 0, 0}, {5, 0, 5});  // the +x +z quarter is lava
  // Column 1, row 0 (world x -4..-3, z -5..-4): an even split between ground and lava.
  t.SetWeight(0, 1, 0, 0.5f);
  t.SetWeight(2, 1, 0, 0.5f);
  // Column 2, row 0: nothing painted at all.
  t.SetWeight(0, 2, 0, 0);
  // Column 3, row 0: mostly sand.
  t.SetWeight(0, 3, 0, 0);
  t.SetWeight(1, 3, 0, 0.6f);
  t.SetWeight(2, 3, 0, 0.4f);

  struct Case {
    const char* name;
    Vec3 at;
    int layer;
    const char* layerName;
  };
  const Case cases[] = {
      {"plain ground", {-4.5f, 0, -2.5f}, 0, "Ground"},
      {"inside the lava quarter", {2.3f, 0, 4.1f}, 2, "Lava"},
      {"lava cell's lower corner", {0, 7, 0}, 2, "Lava"},
      {"far edge counts as the last cell", {5, 0, 5}, 2, "Lava"},
      {"near corner", {-5, 0, -5}, 0, "Ground"},
      {"tie goes to the lower layer", {-3.5f, 0, -4.5f}, 0, "Ground"},
      {"all zero gives the first layer", {-2.5f, 0, -4.5f}, 0, "Ground"},
      {"mostly sand", {-1.5f, 0, -4.5f}, 1, "Sand"},
      {"just outside", {5.01f, 0, 0}, -1, ""},
      {"behind the corner", {-5.5f, 0, 0}, -1, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(t.GetDominantLayer(c.at), c.layer);
    EXPECT_EQ(t.GetDominantLayerName(c.at), c.layerName);
  }
  std::vector<float> mix;
  ASSERT_TRUE(t.GetTextureMix({-1.5f, 0, -4.5f}, mix));
  EXPECT_EQ(mix, (std::vector<float>{0, 0.6f, 0.4f}));
  EXPECT_FALSE(t.GetTextureMix({20, 0, 0}, mix));
  EXPECT_TRUE(mix.empty());
}

TEST_F(TerrainTest, HeightsAndNormalsMatchTheCollider) {
  Terrain& t = Make(2);
  // A ridge: height = |x - 5| / 2 across the grid, plus a bump at one sample.
  std::vector<float> h(11 * 11);
  for (int z = 0; z <= 10; ++z) {
    for (int x = 0; x <= 10; ++x) h[z * 11 + x] = std::abs(x - 5) * 0.5f;
  }
  h[3 * 11 + 7] += 1.5f;
  t.SetHeights(h);
  world.Frames(1);  // the collider picks the new heights up at the next fixed step

  auto& physics = world.engine.System<PhysicsWorld>();
  const Vec3 points[] = {{-4.9f, 0, -4.9f}, {-2.25f, 0, 1.5f}, {0.3f, 0, 0.3f},
                         {2.2f, 0, -2.2f},  {1.9f, 0, -1.7f},  {4.99f, 0, 4.99f}};
  for (const Vec3& p : points) {
    SCOPED_TRACE(std::to_string(p.x) + ", " + std::to_string(p.z));
    RaycastHit hit;
    ASSERT_TRUE(physics.Raycast({p.x, 50, p.z}, {0, -1, 0}, 100, kAllLayers, hit));
    EXPECT_EQ(&hit.object(), &t.object());
    EXPECT_NEAR(hit.point.y, t.SampleHeight(p), 1e-4f);
    const Vec3 n = t.GetNormal(p);
    EXPECT_NEAR(glm::dot(hit.normal, n), 1.0f, 1e-4f);
  }
  // On the slope left of the ridge the surface falls 0.5 per unit of x.
  const Vec3 n = t.GetNormal({-3.5f, 0, 0.5f});
  EXPECT_NEAR(n.x, 0.5f / std::sqrt(1.25f), 1e-5f);
  EXPECT_NEAR(n.y, 1.0f / std::sqrt(1.25f), 1e-5f);
  EXPECT_NEAR(t.SampleHeight({-3.5f, 0, 0.5f}), 2 + 1.75f, 1e-5f);
}

TEST_F(TerrainTest, RaysFromBelowTheSurfaceMiss) {
  Terrain& t = Make();
  (void)t;
  auto& physics = world.engine.System<PhysicsWorld>();
  EXPECT_FALSE(physics.Raycast({0, -1, 0}, {0, 1, 0}, 10));
  EXPECT_TRUE(physics.Raycast({0, 1, 0}, {0, -1, 0}, 10));
  // A long slanted ray crosses many cells before it lands.
  RaycastHit hit;
  ASSERT_TRUE(physics.Raycast({-8, 1, -4}, {1, -0.1f, 0.2f}, 100, kAllLayers, hit));
  EXPECT_NEAR(hit.point.y, 0, 1e-4f);
  EXPECT_NEAR(hit.point.x, 2, 1e-3f);
  EXPECT_NEAR(hit.point.z, -2, 1e-3f);
}

TEST_F(TerrainTest, SphereOverlapsTouchOrLieUnderTheSurface) {
  Make();
  auto& physics = world.engine.System<PhysicsWorld>();
  EXPECT_TRUE(physics.CheckSphere({0, 0.28f, 0}, 0.28f));
  EXPECT_FALSE(physics.CheckSphere({0, 0.3f, 0}, 0.28f));
  EXPECT_TRUE(physics.CheckSphere({0, -3, 0}, 0.28f)) << "underground is solid";
  EXPECT_FALSE(physics.CheckSphere({8, 0, 0}, 0.28f)) << "off the terrain";
}

TEST_F(TerrainTest, BadSizesAreRefusedWithTheValue) {
  EXPECT_THROW(Terrain(1, {10, 0, 10}, 4), std::invalid_argument);
  EXPECT_THROW(Terrain(5, {0, 0, 10}, 4), std::invalid_argument);
  EXPECT_THROW(Terrain(5, {10, 0, 10}, 0), std::invalid_argument);
  Terrain& t = Make();
  EXPECT_THROW(t.SetHeights(std::vector<float>(3)), std::invalid_argument);
  EXPECT_THROW(t.SetWeight(3, 0, 0, 1), std::out_of_range);
  EXPECT_THROW(t.SetWeight(0, 10, 0, 1), std::out_of_range);
}

}  // namespace
