// The front end's CPU-side geometry: where the camera puts points, mesh winding, the shapes of
// filled images, text placement, UTF-8 decoding and which material textures glow. No window
// needed.
#include "engine/render/fill_geometry.h"
#include "engine/render/font.h"
#include "engine/render/materials.h"
#include "engine/render/meshes.h"
#include "engine/render/text_layout.h"
#include "engine/render/view.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

using namespace engine;
using namespace engine::render;

namespace {

// The game's axes: heading 90 faces +x, so a camera turned that way sees +z on its left.
struct ViewCase {
  const char* name;
  Vec3 cameraPosition;
  // Degrees about the y axis; 0 looks along +z.
  float heading;
  Vec3 point;
  int expectX;  // -1 left half, 0 centre, +1 right half
  int expectY;  // -1 lower half, 0 centre, +1 upper half
  // When false, expectX and expectY are not checked.
  bool visible;
};

constexpr ViewCase kViewCases[] = {
    {"AheadIsCentred", {0, 0, 0}, 0, {0, 0, 10}, 0, 0, true},
    {"PlusXIsRight", {0, 0, 0}, 0, {3, 0, 10}, 1, 0, true},
    {"MinusXIsLeft", {0, 0, 0}, 0, {-3, 0, 10}, -1, 0, true},
    {"PlusYIsUp", {0, 0, 0}, 0, {0, 3, 10}, 0, 1, true},
    {"BehindIsClipped", {0, 0, 0}, 0, {0, 0, -10}, 0, 0, false},
    {"Heading90LooksAlongPlusX", {0, 0, 0}, 90, {10, 0, 0}, 0, 0, true},
    {"Heading90HasPlusZOnTheLeft", {0, 0, 0}, 90, {10, 0, 3}, -1, 0, true},
    {"OffsetCameraSeesFromItsPlace", {5, 2, -5}, 0, {5, 2, 5}, 0, 0, true},
};

class ViewTest : public ::testing::TestWithParam<ViewCase> {};

TEST_P(ViewTest, PlacesWorldPointsOnScreen) {
  const ViewCase& c = GetParam();
  // The aspect ratio matches the 1600 by 900 screen used below; changing one without the other
  // would distort the positions.
  const View v = MakeView(c.cameraPosition, Euler(0, c.heading, 0), 60, 0.3f, 1000, 16.0f / 9);
  const Vec3 s = WorldToScreen(v, c.point, 1600, 900);
  // Depth runs from 0 to 1 inside the view, so a point behind the camera has to come out beyond
  // that range.
  const bool visible = s.z >= 0 && s.z <= 1;
  ASSERT_EQ(visible, c.visible);
  if (!visible) return;
  // Less than one pixel from the middle counts as centred, which absorbs rounding in the
  // projection.
  auto side = [](float v, float mid) { return std::abs(v - mid) < 1 ? 0 : (v > mid ? 1 : -1); };
  EXPECT_EQ(side(s.x, 800), c.expectX) << "x " << s.x;
  // WorldToScreen counts y from the top, so it is flipped here to make +1 mean the upper half.
  EXPECT_EQ(side(900 - s.y, 450), c.expectY) << "y from the top " << s.y;
}

TEST(ViewTest, CullsOnlySpheresWhollyOutOfView) {
  // With 60 degrees and a square view, the half width at depth 10 is 10 * tan(30) = 5.77. A centre
  // at x = 6.2 is thus outside, but just 0.37 from the slanted edge plane, so a sphere of radius 1
  // still shows. The one at z = -0.5 reaches forward to z = 0.5, past the near distance of 0.3.
  const View v = MakeView({0, 0, 0}, kIdentity, 60, 0.3f, 100, 1);
  struct Case {
    const char* name;
    Vec3 centre;
    float radius;
    bool inView;
  };
  const Case cases[] = {
      {"ahead", {0, 0, 10}, 1, true},
      {"behind", {0, 0, -10}, 1, false},
      {"behind but reaching past the eye", {0, 0, -0.5f}, 1, true},
      {"far beyond the far plane", {0, 0, 150}, 1, false},
      {"outside the right edge", {20, 0, 10}, 1, false},
      {"straddling the right edge", {6.2f, 0, 10}, 1, true},
  };
  for (const Case& c : cases) EXPECT_EQ(SphereInView(v, c.centre, c.radius), c.inView) << c.name;
}

// The prefix registers these cases as "Camera/ViewTest", a suite apart from the plain ViewTest
// that holds the culling test.
INSTANTIATE_TEST_SUITE_P(Camera, ViewTest, ::testing::ValuesIn(kViewCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(MeshTest, EveryTriangleFacesOutward) {
  struct Case {
    const char* name;
    MeshData mesh;
    // Distance a vertex moves along y per unit of its own stretch value. The sphere and the
    // capsule share one mesh and differ just in this number.
    float stretch;
  };
  const Case cases[] = {{"box", MakeBoxMesh(), 0},
                        {"sphere", MakeRoundMesh(12, 4), 0},
                        {"capsule", MakeRoundMesh(12, 4), 1.5f}};
  for (const Case& c : cases) {
    auto at = [&](std::uint16_t i) {
      const MeshVertex& v = c.mesh.vertices.at(i);
      return v.position + Vec3(0, v.stretch * c.stretch, 0);
    };
    int faces = 0;
    for (std::size_t i = 0; i + 2 < c.mesh.indices.size(); i += 3) {
      const Vec3 a = at(c.mesh.indices[i]), b = at(c.mesh.indices[i + 1]),
                 d = at(c.mesh.indices[i + 2]);
      // The order of the three corners decides which way this vector points, so two swapped
      // indices would flip it.
      const Vec3 n = glm::cross(b - a, d - a);
      if (glm::length(n) < 1e-6f) continue;  // the poles' collapsed triangles
      ++faces;
      // These shapes are convex and surround the origin, so the direction from the origin to a
      // triangle's middle points outward, and a normal facing the same way gives a positive
      // product.
      EXPECT_GT(glm::dot(n, (a + b + d) / 3.0f), 0) << c.name << " triangle " << i / 3;
    }
    // Without this, an empty mesh or one made of nothing but collapsed triangles would pass.
    EXPECT_GT(faces, 0) << c.name;
  }
}

// Signed area by the shoelace sum: positive when the corners run counter-clockwise with y up,
// negative when clockwise. The unit square (0,0), (1,0), (1,1), (0,1) sums to 0 + 1 + 1 + 0 = 2,
// halved to 1.
float Area(const Polygon& p) {
  float a = 0;
  for (std::size_t i = 0; i < p.size(); ++i) {
    const Vec2& u = p[i];
    const Vec2& v = p[(i + 1) % p.size()];
    a += u.x * v.y - v.x * u.y;
  }
  return a / 2;
}

// A point is inside a piece when it lies on the left of, or on, each edge. That holds for convex
// pieces running counter-clockwise, the order the fill test checks through the sign of Area.
bool Covers(const std::vector<Polygon>& pieces, Vec2 q) {
  for (const Polygon& p : pieces) {
    bool inside = true;
    for (std::size_t i = 0; i < p.size(); ++i) {
      const Vec2 e = p[(i + 1) % p.size()] - p[i];
      const Vec2 w = q - p[i];
      if (e.x * w.y - e.y * w.x < 0) inside = false;
    }
    if (inside) return true;
  }
  return false;
}

struct FillCase {
  const char* name;
  FillMethod method;
  // Its meaning depends on the method: 0 is left, bottom or the bottom-left corner, 1 is right or
  // top for the linear fills, and 2 is the top for Radial360.
  int origin;
  bool clockwise;
  float amount;
  float areaShare;  // of the rectangle
  // An x above 1 means there is no such point and the check is skipped, as for the empty fill.
  Vec2 shown;       // a point (0..1 in the rectangle) that must be covered
  // The full fill uses (2, 2), outside the rectangle, since no point inside it is left uncovered.
  Vec2 hidden;      // and one that must not
};

// A square, so radial shares follow the swept angle.
constexpr FillCase kFillCases[] = {
    {"HorizontalFromLeft", FillMethod::Horizontal, 0, true, 0.3f, 0.3f, {0.1f, 0.5f}, {0.5f, 0.5f}},
    {"HorizontalFromRight",
     FillMethod::Horizontal,
     1,
     true,
     0.3f,
     0.3f,
     {0.9f, 0.5f},
     {0.5f, 0.5f}},
    {"VerticalFromBottom", FillMethod::Vertical, 0, true, 0.6f, 0.6f, {0.5f, 0.1f}, {0.5f, 0.9f}},
    {"VerticalFromTop", FillMethod::Vertical, 1, true, 0.6f, 0.6f, {0.5f, 0.9f}, {0.5f, 0.1f}},
    {"Radial360HalfClockwiseFromBottom",
     FillMethod::Radial360,
     0,
     true,
     0.5f,
     0.5f,
     {0.2f, 0.5f},
     {0.8f, 0.5f}},
    {"Radial360HalfCounterClockwise",
     FillMethod::Radial360,
     0,
     false,
     0.5f,
     0.5f,
     {0.8f, 0.5f},
     {0.2f, 0.5f}},
    {"Radial360QuarterFromTop",
     FillMethod::Radial360,
     2,
     true,
     0.25f,
     0.25f,
     {0.8f, 0.8f},
     {0.2f, 0.8f}},
    {"Radial360Full", FillMethod::Radial360, 0, true, 1, 1, {0.01f, 0.01f}, {2, 2}},
    {"Radial180FromBottom", FillMethod::Radial180, 0, true, 0.5f, 0.5f, {0.2f, 0.5f}, {0.8f, 0.5f}},
    {"Radial90FromBottomLeft",
     FillMethod::Radial90,
     0,
     true,
     0.5f,
     0.5f,
     {0.2f, 0.8f},
     {0.8f, 0.2f}},
    {"Empty", FillMethod::Radial360, 0, true, 0, 0, {2, 2}, {0.5f, 0.5f}},
};

class FillTest : public ::testing::TestWithParam<FillCase> {};

TEST_P(FillTest, ShowsTheFilledPart) {
  const FillCase& c = GetParam();
  // Placed away from the origin, so a fill that ignored the rectangle's position would miss the
  // probe points.
  const Rect r{10, 20, 100, 100};
  const auto pieces = FillPolygons(r, c.method, c.origin, c.amount, c.clockwise);
  float area = 0;
  for (const Polygon& p : pieces) {
    EXPECT_GE(Area(p), -1e-3f) << "pieces run counter-clockwise";
    area += Area(p);
  }
  // The pieces' areas are added up, so overlapping pieces would overshoot the share. A horizontal
  // fill of 0.3 must give 30 * 100 = 3000 out of 10000.
  EXPECT_NEAR(area / (r.width * r.height), c.areaShare, 1e-3f);
  auto point = [&](Vec2 t) { return r.min() + t * r.size(); };
  EXPECT_TRUE(c.shown.x > 1 || Covers(pieces, point(c.shown)));
  EXPECT_FALSE(Covers(pieces, point(c.hidden)));
}

INSTANTIATE_TEST_SUITE_P(Image, FillTest, ::testing::ValuesIn(kFillCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(Utf8Test, DecodesWellFormedAndReplacesMalformed) {
  struct Case {
    const char* name;
    std::string bytes;
    std::u32string expected;
  };
  // The stray byte and the letter after it are separate literals, because a hex escape would take
  // the "a" as one more digit.
  const Case cases[] = {
      {"ascii", "Ab", U"Ab"},
      {"two and three bytes", "\xC3\xA9\xE2\x82\xAC", U"\u00E9\u20AC"},
      {"four bytes", "\xF0\x9F\x94\xA5", U"\U0001F525"},
      {"stray continuation",
       "\x80"
       "a",
       U"\uFFFDa"},
      {"cut short at the end", "a\xE2\x82", U"a\uFFFD"},
      {"overlong slash", "\xC0\xAF", U"\uFFFD"},
      {"surrogate", "\xED\xA0\x80", U"\uFFFD"},
  };
  for (const Case& c : cases) {
    std::u32string got;
    // The loop has no step of its own: NextCodepoint moves i forward and must consume at least one
    // byte even for bad input, or this would not end. The overlong, surrogate and cut-short cases
    // also expect one replacement for the whole bad sequence, not one per byte.
    for (std::size_t i = 0; i < c.bytes.size();) got.push_back(NextCodepoint(c.bytes, i));
    EXPECT_EQ(got, c.expected) << c.name;
  }
}

class TextLayoutTest : public ::testing::Test {
 protected:
  void SetUp() override {
    const auto path = Font::FindDefault();
    // Skipping in SetUp keeps the test body from running, so the bodies can use font without a
    // null check.
    if (path.empty()) GTEST_SKIP() << "no DejaVu font installed (fonts-dejavu-core)";
    font = std::make_unique<Font>(path);
  }
  // Each test gets a new fixture and so its own font, whose atlas holds nothing from the tests
  // before it.
  std::unique_ptr<Font> font;
};

TEST_F(TextLayoutTest, AlignsInsideTheBox) {
  const Rect box{100, 200, 400, 120};
  struct Case {
    TextAnchor anchor;
    int column;  // 0 left edge, 1 centred, 2 right edge
    int row;     // 0 top, 1 middle, 2 bottom
  };
  const Case cases[] = {
      {TextAnchor::UpperLeft, 0, 0},  {TextAnchor::MiddleCenter, 1, 1},
      {TextAnchor::LowerRight, 2, 2}, {TextAnchor::UpperCenter, 1, 0},
      {TextAnchor::MiddleLeft, 0, 1}, {TextAnchor::LowerLeft, 0, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.anchor));
    const TextBlock b = LayoutText(*font, "Mana 42", 24, box, c.anchor, true);
    ASSERT_EQ(b.lines, 1);
    ASSERT_FALSE(b.quads.empty());
    const float left = b.bounds.x, right = b.bounds.x + b.bounds.width;
    // The box has y up, so the top edge is y plus height and an upper anchor must touch the larger
    // value.
    const float bottom = b.bounds.y, top = b.bounds.y + b.bounds.height;
    if (c.column == 0) {
      EXPECT_NEAR(left, box.x, 0.5f);
    }
    if (c.column == 1) {
      EXPECT_NEAR((left + right) / 2, box.center().x, 0.5f);
    }
    if (c.column == 2) {
      EXPECT_NEAR(right, box.x + box.width, 0.5f);
    }
    if (c.row == 0) {
      EXPECT_NEAR(top, box.y + box.height, 0.5f);
    }
    if (c.row == 1) {
      EXPECT_NEAR((top + bottom) / 2, box.center().y, 0.5f);
    }
    if (c.row == 2) {
      EXPECT_NEAR(bottom, box.y, 0.5f);
    }
    for (const TextQuad& q : b.quads) {
      // Single glyph quads get 2 pixels of slack at the sides, more than the half pixel allowed
      // for the block's bounds.
      EXPECT_GE(q.screen.x, box.x - 2);
      EXPECT_LE(q.screen.x + q.screen.width, box.x + box.width + 2);
    }
  }
}

TEST_F(TextLayoutTest, WrapsBetweenWordsAndAtLineBreaks) {
  const float px = 20;
  const float wordWidth = MeasureLine(*font, "Fireball", px);
  // Room for one word but not for two, so three words need three lines when wrapping is on and
  // stay on one when it is off.
  const Rect narrow{0, 0, wordWidth * 1.5f, 500};
  EXPECT_EQ(LayoutText(*font, "Fireball Fireball Fireball", px, narrow, TextAnchor::UpperLeft, true)
                .lines,
            3);
  EXPECT_EQ(
      LayoutText(*font, "Fireball Fireball Fireball", px, narrow, TextAnchor::UpperLeft, false)
          .lines,
      1);
  // The empty line between the two breaks counts as a line too.
  EXPECT_EQ(LayoutText(*font, "a\nb\n\nc", px, narrow, TextAnchor::UpperLeft, true).lines, 4);
  // A word wider than the box breaks between letters instead of overflowing.
  const TextBlock longWord =
      LayoutText(*font, "Fireball", px, {0, 0, wordWidth / 3, 500}, TextAnchor::UpperLeft, true);
  // Each line holds at most a third of the word, so fewer than three lines would mean lost or
  // overflowing letters.
  EXPECT_GE(longWord.lines, 3);
  EXPECT_LE(longWord.bounds.width, wordWidth / 3 + 0.5f);
}

TEST_F(TextLayoutTest, SizesShareRasterBuckets) {
  // A scale tween passes through many sizes; they must not each rasterise a new set of glyphs.
  const auto before = font->atlasVersion();
  // About 40 sizes between 30 and 32 pixels, which may change the atlas at most twice.
  for (float px = 30; px < 32; px += 0.05f) font->Advance('A', px);
  EXPECT_LE(font->atlasVersion() - before, 2u);
}

// The ground picks its cheaper variant where no layer glows, so the claim must match the texels.
TEST(MaterialTest, GlowsExactlyWhereItsTextureHasGlow) {
  for (int m = 0; m < kSurfaceMaterialCount; ++m) {
    const auto material = static_cast<SurfaceMaterial>(m);
    const std::vector<std::uint8_t> texels = MaterialTexels(material);
    bool glows = false;
    // The glow is the fourth byte of each texel, so the loop reads bytes 3, 7, 11 and so on; a
    // single one above 0 makes the material count as glowing.
    for (std::size_t i = 3; i < texels.size(); i += 4) glows = glows || texels[i] > 0;
    EXPECT_EQ(MaterialGlows(material), glows) << "material " << m;
  }
}

}  // namespace
