// The 3D half of a frame: the view from the object tagged "MainCamera" of the loaded scenes,
// lit by their Environment: at "high" the key light's shadow map first, then terrain and shapes
// with their materials, the backdrop, shadows, particles and lines into an offscreen image whose
// alpha holds the glow, which Present spreads at a quarter of the size and puts on screen; at
// "low" straight onto the screen, with blob shadows and no bloom. Internal to the front end; GL
// context required, main thread only.
#pragma once

#include "engine/core/environment.h"
#include "engine/core/math.h"
#include "engine/core/ref.h"
#include "engine/render/flat_batch.h"
#include "engine/render/gl_util.h"
#include "engine/render/quality.h"
#include "engine/render/view.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

namespace engine {
class Engine;
class FigureRenderer;
struct FigureJoints;
class LineRenderer;
class SpellEffect;
class Object;
class ParticleSystem;
class Terrain;
}  // namespace engine

namespace engine::render {

struct MeshData;

class ScenePass {
 public:
  explicit ScenePass(FlatProgram& flat);
  ~ScenePass();

  /// Draws the scene at `quality`; returns the view it used, or none when no active object is
  /// tagged "MainCamera" (the frame is then cleared to black). What draws next, until Present,
  /// lands in the scene's image (keep its alpha: it is the glow).
  std::optional<View> Draw(Engine& engine, int width, int height, RenderQuality quality);
  /// Puts the frame drawn by Draw on the default framebuffer, with its bloom at "high".
  void Present();

  /// Shapes are drawn by kind, each with the program variant that does only its work.
  enum ShapeKind { kPlainShape = 0, kMaterialShape = 1, kLavaShape = 2, kShapeKinds = 3 };
  /// Terrain variants: bits for hot cracks in the stone and for painted lava.
  static constexpr int kEmbersVariant = 1, kLavaVariant = 2, kTerrainVariants = 4;
  /// The lit programs of one quality (the shadowed variants at "high"), by shape kind and by
  /// terrain variant.
  struct LitPrograms {
    Program shape[kShapeKinds];
    Program terrain[kTerrainVariants];
  };

 private:
  struct Instance;
  struct Mesh {
    VertexArray vao;
    Buffer vertices;
    Buffer indices;
    Buffer instances;
    std::size_t instanceCapacity = 0;
    GLsizei indexCount = 0;
  };
  /// GPU copy of one terrain: its grid (rebuilt when the heights change) and the weights of its
  /// first four layers, one texel per weight-map cell (uploaded when they change).
  struct TerrainMesh {
    Ref<Terrain> terrain;
    std::uint64_t heightsVersion = 0;
    VertexArray vao;
    Buffer vertices;
    Buffer indices;
    Texture weights;
    std::vector<std::uint8_t> texels;
    /// The grid's triangles sorted by the terrain variant their ground needs: (first index,
    /// count) of each in the index buffer, remade when the heights or the weights change.
    std::pair<GLsizei, GLsizei> ranges[kTerrainVariants]{};
    bool variantsStale = true;
    /// The layers' textures blended by the weights, baked once (again when weights change):
    /// RGB the colour, alpha the glow of hot cracks below 0.5 and painted lava above.
    RenderTarget albedo;
    bool baked = false;
    bool seen = false;
  };
  Mesh MakeMesh(const MeshData& data);
  TerrainMesh& TerrainFor(Terrain& terrain);
  void SortTerrainCells(TerrainMesh& mesh, const Terrain& terrain);
  void DrawTerrains(const View& view, LitPrograms& programs, double now);
  void BakeTerrain(TerrainMesh& mesh, const Terrain& terrain);
  LitPrograms& ProgramsFor(RenderQuality quality);
  const EnvironmentSettings& FindEnvironment(Engine& engine);
  /// Fits the key light's view to the part of the ground the camera sees and draws the shadow
  /// casters into the shadow map.
  void DrawShadowMap(const View& view);
  void DrawBackdrop(const View& view);
  void DrawBloom();
  /// The highest terrain surface under `p`, if any terrain covers it.
  std::optional<float> GroundUnder(const Vec3& p, Vec3& normal) const;
  void AddShadow(const Vec3& centre, float radius);
  void AddParticles(const ParticleSystem& system, const View& view);
  void AddLine(const LineRenderer& line, const View& view);
  void AddFigure(FigureRenderer& figure, const FigureJoints& joints, const View& view, int height,
                 double now);
  void AddEffect(SpellEffect& effect, const View& view, int height, double now);
  /// A lit shape into this frame's opaque or see-through lists.
  void AddShape(int mesh, const Mat4& model, float stretch, const Color& color, float glow,
                const View& view, float rim = 0, bool castShadow = false);
  void AddBillboard(const Vec3& centre, float size, const Color& color, const View& view,
                    float spinRadians = 0);
  void AddGroundRing(const Vec3& centre, float radius, float width, const Color& color);
  /// A camera-facing strip through `points`, `width` wide.
  void AddRibbon(const std::vector<Vec3>& points, float width, const Color& color,
                 const View& view);
  static constexpr int kMeshCount = 5;
  using ShapeLists = std::vector<Instance>[kShapeKinds][kMeshCount];
  static int KindOf(const Instance& instance);
  /// Whether anything gathered this frame writes glow for the bloom to spread.
  bool SomethingGlows() const;
  void DrawShapes(ShapeLists& lists, LitPrograms& programs, const View& view, double now);
  void DrawInstances(Mesh& mesh, const std::vector<Instance>& instances);
  void SetLightUniforms(GLuint program, const View& view, double now);
  Object* FindCamera(Engine& engine);

  FlatProgram& mFlat;
  LitPrograms mLow;
  std::optional<LitPrograms> mHigh;  // built when first drawn at "high"
  Program mBakeProgram;
  Program mBackdropProgram;
  Texture mRidges;  // the backdrop's cliff heights around the horizon, made when first drawn
  Program mDepthProgram;
  Program mBrightProgram;
  Program mBlurProgram;
  Program mCompositeProgram;
  VertexArray mScreenVao;  // no attributes: full-screen triangles come from gl_VertexID
  Texture mMaterials;
  Texture mShadowMap;
  Framebuffer mShadowFramebuffer;
  Mat4 mShadowMatrix{1};
  float mShadowTexelWorld = 0;
  RenderTarget mSceneTarget;
  RenderTarget mBloomA, mBloomB;
  bool mPresentBloom = false;
  Ref<Environment> mEnvironment;
  EnvironmentSettings mEnvironmentDefaults;  // a scene without an Environment
  const EnvironmentSettings* mEnv = &mEnvironmentDefaults;
  /// Glowing lava rectangles this frame: (min x, min z, max x, max z).
  std::vector<Vec4> mLavaRects;
  /// Their light on the ground, remade when they or the area change.
  void UpdateLavaMap();
  Texture mLavaMap;
  std::vector<Vec4> mLavaMapRects;
  Vec4 mLavaMapArea{0, 0, 1, 1};  // min x, min z, 1 / width, 1 / depth
  float mLavaMapRange = -1;
  // Indexed by kind: box, round shape in detail, round shape small on screen, cone, cylinder.
  Mesh mMeshes[kMeshCount];
  FlatBatch mBatch;
  FlatBatch mPlainBatch;  // unlit and not glowing: blob shadows (at "low") and lines
  Ref<Object> mCamera;
  std::vector<std::unique_ptr<TerrainMesh>> mTerrains;
  std::vector<Terrain*> mVisibleTerrains;
  std::vector<TerrainMesh*> mDrawTerrains;  // this frame's, in mVisibleTerrains' order
  ShapeLists mOpaque;
  ShapeLists mTransparent;
  std::vector<Instance> mCasters[kMeshCount];
  bool mShadows = false;  // this frame draws the shadow map
  std::vector<std::pair<float, std::pair<int, Instance>>> mSeeThrough;
  /// Objects carried by a figure's joint this frame, and how the pose moves them.
  std::vector<std::pair<const Object*, Mat4>> mCarried;
};

}  // namespace engine::render
