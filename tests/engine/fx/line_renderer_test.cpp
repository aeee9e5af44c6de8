// LineRenderer: the count and points as the aiming line drives them, and local-space points.
#include "engine/fx/line_renderer.h"

#include <gtest/gtest.h>

#include <vector>

#include "tests/support/test_world.h"

using namespace engine;
using testing_support::TestWorld;

namespace {

TEST(LineRendererTest, CountLimitsWhatSetPositionsCopies) {
  TestWorld world;
  LineRenderer* line = nullptr;
  world.Load("Line",
             [&](Scene& s) { line = &s.CreateObject("line").AddComponent<LineRenderer>(); });
  std::vector<Vec3> points;
  for (int i = 0; i < 10; ++i) points.push_back({0, 0, i * 0.1f});

  // The count is set first because SetPositions copies no more than that many points: of the ten
  // given, indices 0 to 3 are kept.
  line->SetPositionCount(4);
  line->SetPositions(points);
  EXPECT_EQ(line->positionCount(), 4);
  EXPECT_EQ(line->GetPosition(3), points[3]);

  line->SetPositionCount(12);  // more than given: the tail stays at the origin
  line->SetPositions(points);
  EXPECT_EQ(line->GetPosition(9), points[9]);
  EXPECT_EQ(line->GetPosition(11), Vec3{0});
  EXPECT_TRUE(line->visible());

  line->SetPositionCount(0);
  EXPECT_FALSE(line->visible());
  // With a count of 0 even index 0 is out of range.
  EXPECT_THROW(line->SetPosition(0, {}), std::out_of_range);
  EXPECT_THROW(line->GetPosition(-1), std::out_of_range);

  line->SetPositionCount(2);
  line->SetPosition(1, {1, 0, 0});
  line->useWorldSpace = false;
  line->transform().SetPosition({0, 2, 0});
  // In local space the point (1, 0, 0) is moved by the object's (0, 2, 0), giving (1, 2, 0).
  EXPECT_EQ(line->WorldPosition(1), (Vec3{1, 2, 0}));
  // Two points remain, so it is the disabled component that hides the line here.
  line->SetEnabled(false);
  EXPECT_FALSE(line->visible());
}

}  // namespace
