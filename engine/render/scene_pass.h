// The 3D half of a frame: the view from the object tagged "MainCamera", then terrain, shapes,
// blob shadows, particles and lines of the loaded scenes. Internal to the front end; GL context
// required, main thread only.
#pragma once

#include "engine/core/math.h"
#include "engine/core/ref.h"
#include "engine/render/flat_batch.h"
#include "engine/render/gl_util.h"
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

/// The sun and the ambient light every lit surface gets.
struct Lighting {
  Vec3 sunDirection = glm::normalize(Vec3{-0.35f, 0.85f, -0.4f});  // towards the sun
  Vec3 sunColor{0.85f, 0.82f, 0.76f};
  Vec3 skyAmbient{0.42f, 0.45f, 0.52f};
  Vec3 groundAmbient{0.25f, 0.23f, 0.21f};
};

class ScenePass {
 public:
  explicit ScenePass(FlatProgram& flat);
  ~ScenePass();

  /// Clears to the camera's background and draws the scene; returns the view it used, or none
  /// when no active object is tagged "MainCamera" (the frame is then cleared to black).
  std::optional<View> Draw(Engine& engine, int width, int height);

  Lighting lighting;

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
  /// GPU copy of one terrain: its grid (rebuilt when the heights change) and its painted
  /// colours, one texel per weight-map cell (uploaded when they change).
  struct TerrainMesh {
    Ref<Terrain> terrain;
    std::uint64_t heightsVersion = 0;
    VertexArray vao;
    Buffer vertices;
    Buffer indices;
    GLsizei indexCount = 0;
    Texture colours;
    std::vector<std::uint8_t> texels;
    bool seen = false;
  };
  Mesh MakeMesh(const MeshData& data);
  TerrainMesh& TerrainFor(Terrain& terrain);
  void DrawTerrains(Engine& engine, const View& view);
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
                const View& view);
  void AddBillboard(const Vec3& centre, float size, const Color& color, const View& view,
                    float spinRadians = 0);
  void AddGroundRing(const Vec3& centre, float radius, float width, const Color& color);
  /// A camera-facing strip through `points`, `width` wide.
  void AddRibbon(const std::vector<Vec3>& points, float width, const Color& color,
                 const View& view);
  void DrawInstances(Mesh& mesh, const std::vector<Instance>& instances);
  void SetLightUniforms(GLuint program, const View& view);
  Object* FindCamera(Engine& engine);

  FlatProgram& mFlat;
  Program mShapeProgram;
  Program mTerrainProgram;
  static constexpr int kMeshCount = 5;
  // Indexed by kind: box, round shape in detail, round shape small on screen, cone, cylinder.
  Mesh mMeshes[kMeshCount];
  FlatBatch mBatch;
  Ref<Object> mCamera;
  std::vector<std::unique_ptr<TerrainMesh>> mTerrains;
  std::vector<Terrain*> mVisibleTerrains;
  std::vector<Instance> mOpaque[kMeshCount];
  std::vector<Instance> mTransparent[kMeshCount];
  std::vector<std::pair<float, std::pair<int, Instance>>> mSeeThrough;
  /// Objects carried by a figure's joint this frame, and how the pose moves them.
  std::vector<std::pair<const Object*, Mat4>> mCarried;
};

}  // namespace engine::render
