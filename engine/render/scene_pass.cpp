/*
 * Draws one frame of an engine's scenes with OpenGL. Draw first sorts the scene's components into
 * per-frame lists of instances, shadow casters, lava rectangles and flat triangles, then renders
 * those lists. Gathering has to finish before the lava map and shadow map are made, and both come
 * before the lit passes that sample them. Alpha in the scene's image carries glow rather than
 * opacity. When something glows, Draw leaves the frame in an offscreen target and Present must
 * follow to add the blurred glow on screen. Draw's helpers share the environment, shadow flag and
 * lists it sets.
 */
#include "engine/render/scene_pass.h"

#include "engine/anim/animator.h"
#include "engine/core/camera.h"
#include "engine/core/engine.h"
#include "engine/core/environment.h"
#include "engine/core/mesh_renderer.h"
#include "engine/core/object.h"
#include "engine/core/scene.h"
#include "engine/core/transform.h"
#include "engine/fx/figure_renderer.h"
#include "engine/fx/line_renderer.h"
#include "engine/fx/particle_system.h"
#include "engine/fx/spell_effect.h"
#include "engine/physics/terrain.h"
#include "engine/platform/avatar.h"
#include "engine/render/materials.h"
#include "engine/render/meshes.h"
#include "engine/render/shaders.h"

#include <glm/gtc/matrix_inverse.hpp>
#include <glm/gtc/matrix_transform.hpp>

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <numbers>

namespace engine::render {

// [SECTION] shape instances

struct ScenePass::Instance {
  // Uploaded as it stands to the per-instance vertex attributes, so a field's type and size must
  // agree with the component counts given in MakeMesh.
  Mat4 model;
  Vec3 normal0, normal1, normal2;  // columns of the normal matrix
  Color color;
  Vec4 params;  // capsule stretch, glow, material layer + 1 (0 plain), rim light
};

namespace {

// Vertex work is what a software rasteriser spends most on, so round shapes that cover few
// pixels get a coarse mesh.
constexpr int kRoundSlices = 20;
// The fine round mesh comes to 21 * 16 = 336 vertices and the coarse one to 11 * 10 = 110. Mesh
// indices are 16 bits wide, so a mesh must stay within 65536 vertices.
constexpr int kRoundStacksPerHalf = 7;
constexpr int kSmallRoundSlices = 10;
constexpr int kSmallRoundStacksPerHalf = 4;
constexpr float kSmallRoundPixels = 24;  // projected radius below which the coarse mesh will do
constexpr int kLatheSlices = 12;
// How strongly characters' edges catch the rim light.
constexpr float kRim = 1.0f;
constexpr int kShadowMapSize = 1024;
// Lava shapes past this number are still drawn but light nothing. The lava map's cost grows with
// it, since each cell loops over all the rectangles.
constexpr int kMaxLavaLights = 16;
enum MeshIndex {
  // These number the entries of mMeshes, so their order must match the list in the constructor.
  // The per-mesh instance lists use the same numbers.
  kBoxMesh = 0,
  kRoundMesh = 1,
  kSmallRoundMesh = 2,
  kConeMesh = 3,
  kCylinderMesh = 4
};

struct Shape {
  Mat4 model;     // unit mesh to world
  float stretch;  // capsule half-middle in unit-mesh units
  bool round;
};

/// The unit mesh's placement for a renderer, or false when the shape has no volume.
bool ShapeOf(const MeshRenderer& mr, Shape& out) {
  // The centre offset is applied in the object's own space, so it turns and scales with the
  // object.
  const Mat4 base =
      mr.object().transform().localToWorldMatrix() * glm::translate(Mat4(1), mr.center);
  out.stretch = 0;
  out.round = false;
  switch (mr.kind) {
    case PrimitiveKind::Box:
      out.model = base * glm::scale(Mat4(1), mr.size);
      out.round = false;
      break;
    case PrimitiveKind::Sphere:
      out.model = base * glm::scale(Mat4(1), Vec3(mr.size.x));
      out.round = true;
      break;
    case PrimitiveKind::Capsule: {
      const float d = mr.size.x;
      const float h = std::max(mr.size.y, d);
      out.model = base * glm::scale(Mat4(1), Vec3(d));
      // Vertices move by this much along y before the model scales them. With diameter 0.5 and
      // height 2 it is (2 - 0.5) * 0.5 / 0.5 = 1.5, so the unit sphere reaches 0.5 + 1.5 = 2, or 1
      // after scaling by 0.5: half the height. A height below the diameter was raised to it, which
      // leaves a sphere.
      out.stretch = d > 0 ? (h - d) * 0.5f / d : 0;
      out.round = true;
      break;
    }
    case PrimitiveKind::None:
      return false;
  }
  // A flattened model has no inverse, and Draw needs one for the normal matrix. The determinant is
  // a volume ratio: a cube with edges of 0.0001 sits right at this limit.
  return std::abs(glm::determinant(glm::mat3(out.model))) > 1e-12f;
}

}  // namespace

// [SECTION] set-up

ScenePass::Mesh ScenePass::MakeMesh(const MeshData& data) {
  Mesh m;
  m.vao = MakeVertexArray();
  m.vertices = MakeBuffer();
  m.indices = MakeBuffer();
  m.instances = MakeBuffer();
  m.indexCount = static_cast<GLsizei>(data.indices.size());
  // An attribute pointer remembers the buffer bound to GL_ARRAY_BUFFER when it is set, and the
  // index buffer binding belongs to the vertex array. So the vertex array is bound first, the
  // vertex attributes are set while the mesh's buffer is bound, and the instance attributes after
  // switching to the instance buffer.
  glBindVertexArray(m.vao.id());
  glBindBuffer(GL_ARRAY_BUFFER, m.vertices.id());
  glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(data.vertices.size() * sizeof(MeshVertex)),
               data.vertices.data(), GL_STATIC_DRAW);
  const auto vstride = static_cast<GLsizei>(sizeof(MeshVertex));
  glEnableVertexAttribArray(0);
  glVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, vstride,
                        reinterpret_cast<void*>(offsetof(MeshVertex, position)));
  glEnableVertexAttribArray(1);
  glVertexAttribPointer(1, 3, GL_FLOAT, GL_FALSE, vstride,
                        reinterpret_cast<void*>(offsetof(MeshVertex, normal)));
  glEnableVertexAttribArray(2);
  glVertexAttribPointer(2, 1, GL_FLOAT, GL_FALSE, vstride,
                        reinterpret_cast<void*>(offsetof(MeshVertex, stretch)));
  glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, m.indices.id());
  glBufferData(GL_ELEMENT_ARRAY_BUFFER,
               static_cast<GLsizeiptr>(data.indices.size() * sizeof(std::uint16_t)),
               data.indices.data(), GL_STATIC_DRAW);

  glBindBuffer(GL_ARRAY_BUFFER, m.instances.id());
  const auto istride = static_cast<GLsizei>(sizeof(Instance));
  // Locations 0 to 2 advance per vertex; the divisor of 1 makes the ones set here advance once per
  // instance. The instance buffer has no data yet: DrawInstances fills it before it draws.
  auto perInstance = [&](GLuint location, GLint size, std::size_t offset) {
    glEnableVertexAttribArray(location);
    glVertexAttribPointer(location, size, GL_FLOAT, GL_FALSE, istride,
                          reinterpret_cast<void*>(offset));
    glVertexAttribDivisor(location, 1);
  };
  // A matrix attribute takes one location per column, so the model occupies 3 to 6.
  for (GLuint c = 0; c < 4; ++c) {
    perInstance(3 + c, 4, offsetof(Instance, model) + c * sizeof(Vec4));
  }
  perInstance(7, 3, offsetof(Instance, normal0));
  perInstance(8, 3, offsetof(Instance, normal1));
  perInstance(9, 3, offsetof(Instance, normal2));
  perInstance(10, 4, offsetof(Instance, color));
  perInstance(11, 4, offsetof(Instance, params));
  // Unbound so that an index buffer bound later for something else does not replace this mesh's
  // own.
  glBindVertexArray(0);
  return m;
}

namespace {

// Compiles the whole set of lit programs for one quality. The order of the results matters:
// DrawShapes picks a shape program by the value KindOf returns, and DrawTerrains picks a terrain
// program by the bits SortTerrainCells combines, which is why the last entry carries both words.
ScenePass::LitPrograms BuildLitPrograms(const std::string& quality) {
  const std::string lit = shaders::kLightingChunk;
  const std::string shapeVertex = std::string(shaders::kShadowVertexChunk) + shaders::kShapeVertex;
  const std::string terrainVertex =
      std::string(shaders::kShadowVertexChunk) + shaders::kTerrainVertex;
  auto shape = [&](const char* name, const std::string& kind) {
    return BuildProgram(name, shapeVertex, lit + shaders::kShapeFragment, quality + " " + kind);
  };
  auto terrain = [&](const std::string& variant) {
    return BuildProgram("terrain", terrainVertex, lit + shaders::kTerrainFragment,
                        quality + " " + variant);
  };
  return {{shape("shape", ""), shape("material shape", "MATERIAL"), shape("lava shape", "LAVA")},
          {terrain(""), terrain("EMBERS"), terrain("LAVA"), terrain("EMBERS LAVA")}};
}

}  // namespace

ScenePass::ScenePass(FlatProgram& flat)
    : mFlat(flat),
      mLow(BuildLitPrograms("")),
      mBakeProgram(BuildProgram(
          "terrain bake", shaders::kScreenVertex,
          std::string(shaders::kLightingChunk) + shaders::kLayerChunk + shaders::kBakeFragment)),
      mBackdropProgram(
          BuildProgram("backdrop", shaders::kBackdropVertex,
                       std::string(shaders::kLightingChunk) + shaders::kBackdropFragment)),
      mDepthProgram(BuildProgram("depth", shaders::kDepthVertex, shaders::kDepthFragment)),
      mBrightProgram(BuildProgram("bright", shaders::kScreenVertex, shaders::kBrightFragment)),
      mBlurProgram(BuildProgram("blur", shaders::kScreenVertex, shaders::kBlurFragment)),
      mCompositeProgram(
          BuildProgram("composite", shaders::kScreenVertex, shaders::kCompositeFragment)),
      mScreenVao(MakeVertexArray()),
      mMaterials(MakeMaterialTextures()),
      mMeshes{MakeMesh(MakeBoxMesh()), MakeMesh(MakeRoundMesh(kRoundSlices, kRoundStacksPerHalf)),
              MakeMesh(MakeRoundMesh(kSmallRoundSlices, kSmallRoundStacksPerHalf)),
              MakeMesh(MakeConeMesh(kLatheSlices)), MakeMesh(MakeCylinderMesh(kLatheSlices))} {
  // A scene without an Environment: the default light, no backdrop, no fog.
  mEnvironmentDefaults.backdrop = false;
  mEnvironmentDefaults.fogMax = 0;
}

// Decides whether Draw can do without the offscreen target and Present's passes. See-through
// shapes and the plain batch are not looked at, because their blending leaves the glow channel as
// it was. A non-empty terrain range other than variant 0 means that embers or lava are painted
// there. It reads mDrawTerrains, so Draw must have filled that first.
bool ScenePass::SomethingGlows() const {
  // Effects and particles add their coverage to the glow.
  if (!mBatch.empty()) return true;
  for (const auto& lists : mOpaque) {
    for (const auto& list : lists) {
      for (const Instance& i : list) {
        if (i.params.y > 0 || KindOf(i) == kLavaShape) return true;
      }
    }
  }
  for (const TerrainMesh* t : mDrawTerrains) {
    for (int v = 0; v < kTerrainVariants; ++v) {
      if (v != 0 && t->ranges[v].second > 0) return true;
    }
  }
  return false;
}

// The layer travels in params.z with 1 added, so Plain, whose layer is -1, arrives as 0 and
// becomes -1 again here. Shapes from AddShape pass 0 and are therefore plain.
int ScenePass::KindOf(const Instance& instance) {
  const int layer = static_cast<int>(instance.params.z) - 1;
  if (layer < 0) return kPlainShape;
  return layer == MaterialLayer(SurfaceMaterial::Lava) ? kLavaShape : kMaterialShape;
}

ScenePass::LitPrograms& ScenePass::ProgramsFor(RenderQuality quality) {
  if (quality == RenderQuality::Low) return mLow;
  // Built on the first frame that has shadows to draw and kept from then on, so a run that stays
  // at low quality does not pay for compiling them.
  if (!mHigh) mHigh = BuildLitPrograms("SHADOWS");
  return *mHigh;
}

ScenePass::~ScenePass() = default;

// [SECTION] terrain

ScenePass::TerrainMesh& ScenePass::TerrainFor(Terrain& terrain) {
  // Finds or creates the GPU copy of a terrain, then refreshes the parts whose source has changed:
  // vertices by version number, weights by comparing texels, indices when either of these marked
  // them stale. The sorting has to come last, as it reads both the grid's resolution and
  // mesh.texels.
  TerrainMesh* mesh = nullptr;
  for (auto& m : mTerrains) {
    if (m->terrain.get() == &terrain) mesh = m.get();
  }
  if (mesh == nullptr) {
    auto fresh = std::make_unique<TerrainMesh>();
    fresh->terrain = &terrain;
    fresh->vao = MakeVertexArray();
    fresh->vertices = MakeBuffer();
    fresh->indices = MakeBuffer();
    fresh->weights = MakeTexture();
    glBindTexture(GL_TEXTURE_2D, fresh->weights.id());
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    // The entry is held by a unique_ptr, so its address stays the same while mTerrains grows or is
    // trimmed. Draw relies on that when it keeps pointers in mDrawTerrains.
    mesh = fresh.get();
    mTerrains.push_back(std::move(fresh));
  }
  mesh->seen = true;

  if (mesh->heightsVersion != terrain.heightsVersion()) {
    mesh->heightsVersion = terrain.heightsVersion();
    const Heightfield& field = terrain.heightfield();
    const int n = field.resolution();
    const float cx = field.cellSizeX(), cz = field.cellSizeZ();
    const Vec3 size = terrain.size();
    struct Vertex {
      Vec3 position, normal;
      Vec2 uv;
    };
    std::vector<Vertex> vertices;
    vertices.reserve(static_cast<std::size_t>(n) * n);
    // A neighbour beyond the edge is read as the edge sample itself, so border vertices need no
    // case of their own.
    auto h = [&](int x, int z) {
      return field.GetHeight(std::clamp(x, 0, n - 1), std::clamp(z, 0, n - 1));
    };
    for (int iz = 0; iz < n; ++iz) {
      for (int ix = 0; ix < n; ++ix) {
        // Smooth normals from the neighbours, so lighting does not show the grid.
        const Vec3 normal = glm::normalize(Vec3{(h(ix - 1, iz) - h(ix + 1, iz)) / (2 * cx), 1,
                                                (h(ix, iz - 1) - h(ix, iz + 1)) / (2 * cz)});
        // Positions are relative to the terrain's corner; DrawTerrains adds the object's position.
        // The normal comes from the slope between the two neighbours on each axis: where the
        // ground rises by 1 per unit of x and cells are 1 wide, the difference is -2 over a
        // distance of 2, giving (-1, 1, 0) before normalising.
        const Vec3 p{static_cast<float>(ix) * cx, h(ix, iz), static_cast<float>(iz) * cz};
        vertices.push_back({p, normal, {p.x / size.x, p.z / size.z}});
      }
    }
    glBindVertexArray(mesh->vao.id());
    glBindBuffer(GL_ARRAY_BUFFER, mesh->vertices.id());
    glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(vertices.size() * sizeof(Vertex)),
                 vertices.data(), GL_STATIC_DRAW);
    const auto stride = static_cast<GLsizei>(sizeof(Vertex));
    glEnableVertexAttribArray(0);
    glVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, stride,
                          reinterpret_cast<void*>(offsetof(Vertex, position)));
    glEnableVertexAttribArray(1);
    glVertexAttribPointer(1, 3, GL_FLOAT, GL_FALSE, stride,
                          reinterpret_cast<void*>(offsetof(Vertex, normal)));
    glEnableVertexAttribArray(2);
    glVertexAttribPointer(2, 2, GL_FLOAT, GL_FALSE, stride,
                          reinterpret_cast<void*>(offsetof(Vertex, uv)));
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, mesh->indices.id());
    glBindVertexArray(0);
    // The indices depend on the grid's resolution, which may have changed together with the
    // heights.
    mesh->variantsStale = true;
  }

  // Painted weights, normalised over the first four layers (the shader's channels): cheap to
  // work out, so done every frame; uploaded only when they change.
  const int cells = terrain.alphamapResolution();
  const int layers = std::min(static_cast<int>(terrain.layers().size()), 4);
  std::vector<std::uint8_t> texels(static_cast<std::size_t>(cells) * cells * 4, 0);
  for (int row = 0; row < cells; ++row) {
    for (int column = 0; column < cells; ++column) {
      float w[4] = {0, 0, 0, 0};
      float total = 0;
      // Layers past the fourth stay out of the total, so the kept ones still add up to 1. Weights
      // of 1 and 3 become 0.25 and 0.75, stored as 64 and 191.
      for (int l = 0; l < layers; ++l) total += w[l] = terrain.GetWeight(l, column, row);
      // Unpainted ground goes wholly to the first layer, which also keeps the division below away
      // from zero.
      if (total <= 0) w[0] = total = 1;
      std::uint8_t* t = &texels[(static_cast<std::size_t>(row) * cells + column) * 4];
      for (int l = 0; l < 4; ++l) {
        t[l] = static_cast<std::uint8_t>(std::lround(std::clamp(w[l] / total, 0.0f, 1.0f) * 255));
      }
    }
  }
  // The stored texels double as the record of what the GPU holds. A difference means the baked
  // colours and the sorting by variant are out of date as well; Draw bakes again when it finds the
  // flag cleared.
  if (texels != mesh->texels) {
    mesh->baked = false;
    mesh->variantsStale = true;
    mesh->texels = std::move(texels);
    glBindTexture(GL_TEXTURE_2D, mesh->weights.id());
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, cells, cells, 0, GL_RGBA, GL_UNSIGNED_BYTE,
                 mesh->texels.data());
  }
  if (mesh->variantsStale) SortTerrainCells(*mesh, terrain);
  return *mesh;
}

// Rebuilds the index buffer so that the triangles of one variant lie in a single run, with
// mesh.ranges telling where it starts and how long it is. Expects mesh.texels to be current and to
// have the terrain's present alphamap resolution.
void ScenePass::SortTerrainCells(TerrainMesh& mesh, const Terrain& terrain) {
  mesh.variantsStale = false;
  // Which of the first four layers are painted lava, and which have glowing cracks.
  const auto& layers = terrain.layers();
  bool lava[4] = {}, embers[4] = {};
  for (std::size_t l = 0; l < std::min<std::size_t>(layers.size(), 4); ++l) {
    lava[l] = layers[l].material == SurfaceMaterial::Lava;
    embers[l] = MaterialGlows(layers[l].material);
  }
  const int n = terrain.heightfield().resolution();
  const int cells = terrain.alphamapResolution();
  // The variant a block of grid cells needs: what any weight texel that its filtered look
  // reaches (one texel beyond its edges) holds.
  auto variantOf = [&](int x0, int z0, int x1, int z1) {
    // Converts grid vertices to weight texels. With 65 vertices and 64 texels a side the scale is
    // 1, so the block from vertex 4 to 8 looks at texels 3 to 9. At the borders the range is
    // clamped to the map.
    const float scale = static_cast<float>(cells) / static_cast<float>(n - 1);
    const int tx0 = std::max(static_cast<int>(std::floor(static_cast<float>(x0) * scale)) - 1, 0);
    const int tz0 = std::max(static_cast<int>(std::floor(static_cast<float>(z0) * scale)) - 1, 0);
    const int tx1 =
        std::min(static_cast<int>(std::ceil(static_cast<float>(x1) * scale)) + 1, cells - 1);
    const int tz1 =
        std::min(static_cast<int>(std::ceil(static_cast<float>(z1) * scale)) + 1, cells - 1);
    int variant = 0;
    for (int z = tz0; z <= tz1; ++z) {
      for (int x = tx0; x <= tx1; ++x) {
        const std::uint8_t* t = &mesh.texels[(static_cast<std::size_t>(z) * cells + x) * 4];
        for (int l = 0; l < 4; ++l) {
          // Any weight above zero counts, however faint. The bits add up over the block, so a
          // trace of lava in one corner and of embers in another gives it both.
          if (t[l] == 0) continue;
          if (embers[l]) variant |= kEmbersVariant;
          if (lava[l]) variant |= kLavaVariant;
        }
      }
    }
    return variant;
  };
  // The grid in square blocks, each block's triangles with those of its variant, so every
  // variant is one draw and a fragment runs only the work its ground needs.
  constexpr int kBlock = 4;
  std::vector<std::uint32_t> byVariant[kTerrainVariants];
  for (int bz = 0; bz + 1 < n; bz += kBlock) {
    for (int bx = 0; bx + 1 < n; bx += kBlock) {
      // The last block of a row or column is cut short at the grid's edge. With n = 11 the blocks
      // start at 0, 4 and 8, and the third spans 8 to 10.
      const int ex = std::min(bx + kBlock, n - 1), ez = std::min(bz + kBlock, n - 1);
      auto& indices = byVariant[variantOf(bx, bz, ex, ez)];
      // The same diagonal as the collision surface, so what is drawn is what characters stand
      // on.
      for (int iz = bz; iz < ez; ++iz) {
        for (int ix = bx; ix < ex; ++ix) {
          // v10 is the next vertex along x and v01 the next along z, one row of n further on. For
          // n = 65 the cell at ix 2, iz 1 has v00 = 67, v10 = 68, v01 = 132 and v11 = 133.
          const auto v00 = static_cast<std::uint32_t>(iz * n + ix), v10 = v00 + 1;
          const auto v01 = v00 + static_cast<std::uint32_t>(n), v11 = v01 + 1;
          indices.insert(indices.end(), {v00, v01, v10, v10, v01, v11});
        }
      }
    }
  }
  std::vector<std::uint32_t> indices;
  for (int v = 0; v < kTerrainVariants; ++v) {
    // Taken before the append, so the first number is where the run starts, counted in indices and
    // not in bytes. An absent variant gets a count of 0, which DrawTerrains and SomethingGlows
    // both check.
    mesh.ranges[v] = {static_cast<GLsizei>(indices.size()),
                      static_cast<GLsizei>(byVariant[v].size())};
    indices.insert(indices.end(), byVariant[v].begin(), byVariant[v].end());
  }
  glBindVertexArray(mesh.vao.id());
  glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, mesh.indices.id());
  glBufferData(GL_ELEMENT_ARRAY_BUFFER,
               static_cast<GLsizeiptr>(indices.size() * sizeof(std::uint32_t)), indices.data(),
               GL_STATIC_DRAW);
  glBindVertexArray(0);
}

// Draws the blended ground layers once into a texture of the terrain's own, so that a frame
// samples one colour map instead of mixing up to four layers. It leaves its own framebuffer,
// viewport, depth test, blending and culling behind, so it has to run before Draw sets up the
// state for the scene.
void ScenePass::BakeTerrain(TerrainMesh& mesh, const Terrain& terrain) {
  // About 32 texels a unit: the ground's textures keep their detail up close.
  const Vec3 size = terrain.size();
  // A side of 40 units gets 1280 texels. One of 100 would want 3200 and is held to 2048, about 20
  // a unit; sides under 2 units get the minimum of 64.
  const int w = std::clamp(static_cast<int>(size.x * 32), 64, 2048);
  const int h = std::clamp(static_cast<int>(size.z * 32), 64, 2048);
  mesh.albedo.Resize(w, h, false);
  glBindFramebuffer(GL_FRAMEBUFFER, mesh.albedo.framebuffer.id());
  glViewport(0, 0, w, h);
  glDisable(GL_DEPTH_TEST);
  glDisable(GL_BLEND);
  glDisable(GL_CULL_FACE);
  const GLuint program = mBakeProgram.id();
  glUseProgram(program);
  const auto& layers = terrain.layers();
  const int count = std::min(static_cast<int>(layers.size()), 4);
  Vec3 colours[4]{};
  // -1 is MaterialLayer's value for Plain, so entries without a layer read as having no texture.
  float materials[4] = {-1, -1, -1, -1};
  for (int l = 0; l < count; ++l) {
    const TerrainLayer& layer = layers[static_cast<std::size_t>(l)];
    colours[l] = {layer.color.r, layer.color.g, layer.color.b};
    materials[l] = static_cast<float>(MaterialLayer(layer.material));
  }
  glUniform1i(glGetUniformLocation(program, "uLayerCount"), count);
  glUniform3fv(glGetUniformLocation(program, "uLayerColor"), 4, &colours[0][0]);
  glUniform1fv(glGetUniformLocation(program, "uLayerMaterial"), 4, materials);
  // Ground textures repeat every six units.
  glUniform1f(glGetUniformLocation(program, "uTileScale"), 1.0f / 6);
  const Vec3 corner = terrain.transform().position();
  glUniform2f(glGetUniformLocation(program, "uCorner"), corner.x, corner.z);
  glUniform2f(glGetUniformLocation(program, "uSize"), size.x, size.z);
  glUniform1i(glGetUniformLocation(program, "uWeights"), 0);
  glUniform1i(glGetUniformLocation(program, "uMaterials"), 1);
  glUniform1f(glGetUniformLocation(program, "uLavaLayer"),
              static_cast<float>(MaterialLayer(SurfaceMaterial::Lava)));
  glActiveTexture(GL_TEXTURE1);
  glBindTexture(GL_TEXTURE_2D_ARRAY, mMaterials.id());
  glActiveTexture(GL_TEXTURE0);
  glBindTexture(GL_TEXTURE_2D, mesh.weights.id());
  glBindVertexArray(mScreenVao.id());
  // Three vertices cover the whole target. mScreenVao has no attributes set, but a core profile
  // context still wants a vertex array bound for any draw.
  glDrawArrays(GL_TRIANGLES, 0, 3);
  glBindVertexArray(0);
  glBindTexture(GL_TEXTURE_2D, mesh.albedo.color.id());
  // The smaller levels are made from the finished image, so this has to follow the draw.
  glGenerateMipmap(GL_TEXTURE_2D);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR_MIPMAP_NEAREST);
  glBindTexture(GL_TEXTURE_2D, 0);
  mesh.baked = true;
}

// Goes variant by variant rather than terrain by terrain, so each program is switched to at most
// once and gets its light uniforms once for all the terrains that use it.
void ScenePass::DrawTerrains(const View& view, LitPrograms& programs, double now) {
  if (mDrawTerrains.empty()) return;
  glActiveTexture(GL_TEXTURE0);
  // Terrain faces up; the grid's winding is not worth a culling rule of its own.
  glDisable(GL_CULL_FACE);
  for (int v = 0; v < kTerrainVariants; ++v) {
    const GLuint program = programs.terrain[v].id();
    bool used = false;
    for (TerrainMesh* mesh : mDrawTerrains) {
      const auto [first, count] = mesh->ranges[v];
      if (count == 0) continue;
      if (!used) {
        used = true;
        glUseProgram(program);
        SetLightUniforms(program, view, now);
        glUniform1i(glGetUniformLocation(program, "uAlbedo"), 0);
      }
      // The grid's corner sits at the object's position; rotation and scale do not apply.
      const Mat4 model = glm::translate(Mat4(1), mesh->terrain->transform().position());
      glUniformMatrix4fv(glGetUniformLocation(program, "uModel"), 1, GL_FALSE, &model[0][0]);
      glBindTexture(GL_TEXTURE_2D, mesh->albedo.color.id());
      glBindVertexArray(mesh->vao.id());
      // The last argument is a byte offset into the bound index buffer, hence the start of the run
      // times the size of an index.
      glDrawElements(
          GL_TRIANGLES, count, GL_UNSIGNED_INT,
          reinterpret_cast<void*>(static_cast<std::size_t>(first) * sizeof(std::uint32_t)));
    }
  }
  glBindVertexArray(0);
  glEnable(GL_CULL_FACE);
}

// Finds the highest terrain surface at or below p, with 0.01 of slack so that a point resting on
// the ground counts. When no terrain qualifies the result is empty and normal is left untouched,
// so a caller must not read it then. It searches mVisibleTerrains, which Draw fills before it
// gathers shapes.
std::optional<float> ScenePass::GroundUnder(const Vec3& p, Vec3& normal) const {
  std::optional<float> best;
  for (const Terrain* t : mVisibleTerrains) {
    const Vec3 corner = t->transform().position();
    const Vec3 size = t->size();
    if (p.x < corner.x || p.z < corner.z || p.x > corner.x + size.x || p.z > corner.z + size.z) {
      continue;
    }
    const float y = t->SampleHeight(p);
    // Only ground below the shape; a surface above it is a ceiling, not where a shadow falls.
    if (y <= p.y + 0.01f && (!best || y > *best)) {
      best = y;
      normal = t->GetNormal(p);
    }
  }
  return best;
}

// [SECTION] figures

void ScenePass::AddShape(int mesh, const Mat4& model, float stretch, const Color& color, float glow,
                         const View& view, float rim, bool castShadow) {
  // The inverse transpose keeps normals at right angles to the surface under uneven scaling; the
  // model matrix itself would tilt them on a flattened sphere.
  const glm::mat3 n = glm::inverseTranspose(glm::mat3(model));
  const Instance inst{model, n[0], n[1], n[2], color, {stretch, glow, 0, rim}};
  // Anything short of full opacity waits with its distance from the camera, since Draw has to sort
  // such shapes first, and it casts no shadow. Opaque shapes go straight into their list and,
  // while shadows are on, among the casters too.
  if (color.a < 1) {
    mSeeThrough.push_back({glm::length(Vec3(model[3]) - view.position), {mesh, inst}});
  } else {
    mOpaque[KindOf(inst)][mesh].push_back(inst);
    if (castShadow && mShadows) mCasters[mesh].push_back(inst);
  }
}

void ScenePass::AddFigure(FigureRenderer& figure, const FigureJoints& joints, const View& view,
                          int height, double now) {
  const Mat4 world = figure.object().transform().localToWorldMatrix();
  const Vec3 feet(world[3]);
  // The length of the y column serves as the figure's scale for the view test, the choice of round
  // mesh and the size of the blob shadow.
  const float scale = glm::length(Vec3(world[1]));
  // The sphere is centred one scaled unit above the feet: at scale 1 it reaches from 0.6 below
  // them to 2.6 above.
  if (!SphereInView(view, feet + Vec3{0, scale, 0}, 1.6f * scale)) return;

  Color shirt{};
  bool hasShirt = false;
  // The colour slots sit on the figure or on an object holding several (the menu's stage).
  if (const Avatar* avatar = figure.object().GetComponentInParent<Avatar>()) {
    if (const ColorRecord* r = avatar->AppliedColor("Shirt"); r && !r->channels.empty()) {
      shirt = r->channels.front().color;
      shirt.a = 1;
      hasShirt = true;
    }
  }
  const float flash = figure.FlashAmount(now);
  const float depth = std::max(glm::dot(feet - view.position, view.forward), 1e-3f);
  // With projection[1][1] = 1, a height of 1080 and a depth of 10 this is 540 / 10 = 54 pixels a
  // unit. A ball 0.5 across then covers 27 pixels, under the 48 of the test below, and gets the
  // coarse mesh; at a depth of 5 it covers 54 and gets the fine one. The depth was kept above zero
  // for figures level with the camera or behind it.
  const float pixelsPerMetre = view.projection[1][1] * 0.5f * static_cast<float>(height) / depth;
  for (const FigurePart& part : figure.parts) {
    const Mat4 place = world * joints[part.joint] * glm::translate(Mat4(1), part.offset) *
                       glm::mat4_cast(Euler(part.rotation));
    Color color = part.shirt && hasShirt ? shirt : part.color;
    // At full flash the colour goes 85% of the way to white and keeps its alpha, and a part that
    // does not glow by itself gets a glow of 0.6.
    color = Lerp(color, Color{1, 1, 1, color.a}, flash * 0.85f);
    const float glow = part.glow ? 1.0f : flash * 0.6f;
    switch (part.shape) {
      case FigureShape::Box:
        AddShape(kBoxMesh, place * glm::scale(Mat4(1), part.size), 0, color, glow, view, kRim,
                 true);
        break;
      case FigureShape::Sphere:
      case FigureShape::Capsule: {
        const float d = part.size.x;
        const float h = part.shape == FigureShape::Capsule ? std::max(part.size.y, d) : d;
        const int mesh =
            d * scale * pixelsPerMetre < 2 * kSmallRoundPixels ? kSmallRoundMesh : kRoundMesh;
        // A sphere takes its width on all three axes. A capsule keeps its own depth in z, while
        // its height comes from the stretch and not from the scale.
        const Vec3 size = part.shape == FigureShape::Sphere ? Vec3(d) : Vec3{d, d, part.size.z};
        AddShape(mesh, place * glm::scale(Mat4(1), size), d > 0 ? (h - d) * 0.5f / d : 0, color,
                 glow, view, kRim, true);
        break;
      }
      case FigureShape::Cone:
        AddShape(kConeMesh, place * glm::scale(Mat4(1), part.size), 0, color, glow, view, kRim,
                 true);
        break;
      case FigureShape::Cylinder:
        AddShape(kCylinderMesh, place * glm::scale(Mat4(1), part.size), 0, color, glow, view, kRim,
                 true);
        break;
    }
  }
  // Without the shadow map, one blob for the whole figure, under its body wherever the pose
  // puts it.
  if (!mShadows) {
    // Follows the pose in x and z but takes its height from the feet, so the blob does not fade
    // when the body joint rises in a pose.
    const Vec3 body(world * joints[FigureJoint::Body] * Vec4{0, 0, 0, 1});
    AddShadow({body.x, feet.y, body.z}, 0.4f * scale);
  }
}

// [SECTION] spell effects

void ScenePass::AddBillboard(const Vec3& c, float size, const Color& color, const View& view,
                             float spin) {
  // Half the edge length, turned by spin. The two axes stay at right angles and in the plane of
  // the screen, so the square faces the camera at any angle; with a spin of 0 they are plain right
  // and up.
  const float cs = std::cos(spin) * size * 0.5f, sn = std::sin(spin) * size * 0.5f;
  const Vec3 r = view.right * cs + view.up * sn;
  const Vec3 u = view.up * cs - view.right * sn;
  mBatch.Quad(c - r - u, c + r - u, c + r + u, c - r + u, color, FlatShape::Blob);
}

void ScenePass::AddGroundRing(const Vec3& centre, float radius, float width, const Color& color) {
  Vec3 n;
  // Searched from half a unit up because GroundUnder passes over surfaces above its point, and the
  // centre may lie slightly below the ground. Without ground the centre's own height is used. That
  // one height serves the whole ring.
  const float ground = GroundUnder(centre + Vec3{0, 0.5f, 0}, n).value_or(centre.y);
  constexpr int kSegments = 40;
  // When the width exceeds the radius the inner edge collapses onto the centre and the ring
  // becomes a disc.
  const float inner = std::max(radius - width, 0.0f);
  Color faded = color;
  faded.a = 0;
  const float solid = static_cast<float>(FlatShape::Solid);
  auto at = [&](float angle, float r) {
    return Vec3{centre.x + std::cos(angle) * r, ground + 0.05f, centre.z + std::sin(angle) * r};
  };
  for (int i = 0; i < kSegments; ++i) {
    const float a0 = 2 * std::numbers::pi_v<float> * static_cast<float>(i) / kSegments;
    const float a1 = 2 * std::numbers::pi_v<float> * static_cast<float>(i + 1) / kSegments;
    // Bright at the outer edge, fading inwards: a wave running out.
    const FlatVertex o0{at(a0, radius), {0, 0}, color, solid},
        o1{at(a1, radius), {0, 0}, color, solid};
    const FlatVertex i0{at(a0, inner), {0, 0}, faded, solid},
        i1{at(a1, inner), {0, 0}, faded, solid};
    mBatch.Triangle(o0, o1, i1);
    mBatch.Triangle(o0, i1, i0);
  }
}

void ScenePass::AddRibbon(const std::vector<Vec3>& points, float width, const Color& color,
                          const View& view) {
  const float solid = static_cast<float>(FlatShape::Solid);
  for (std::size_t i = 0; i + 1 < points.size(); ++i) {
    const Vec3 a = points[i], b = points[i + 1];
    // At right angles to both the segment and the line of sight, so the strip turns its full width
    // to the camera. A segment without length, or one seen end on, gives a vector too short to
    // normalise and is skipped.
    Vec3 side = glm::cross(b - a, a - view.position);
    if (glm::length(side) < 1e-6f) continue;
    side = glm::normalize(side) * (width * 0.5f);
    mBatch.Triangle({a - side, {0, 0}, color, solid}, {a + side, {0, 0}, color, solid},
                    {b + side, {0, 0}, color, solid});
    mBatch.Triangle({a - side, {0, 0}, color, solid}, {b + side, {0, 0}, color, solid},
                    {b - side, {0, 0}, color, solid});
  }
}

namespace {

/// A repeatable pseudo-random number in [0, 1) from two integers: effects flicker the same way
/// every run, so screenshots of the same frame match.
float Hash(int a, int b) {
  // Unsigned arithmetic wraps, so negative inputs and overflow are well defined. The low 24 bits
  // fit a float exactly, which keeps the quotient below 1; a full 32-bit value could round up to
  // it.
  std::uint32_t h =
      static_cast<std::uint32_t>(a) * 73856093u ^ static_cast<std::uint32_t>(b) * 19349663u;
  h ^= h >> 13;
  h *= 0x5bd1e995u;
  h ^= h >> 15;
  return static_cast<float>(h & 0xffffffu) / static_cast<float>(0x1000000);
}

Color WithAlpha(Color c, float a) {
  c.a = a;
  return c;
}

}  // namespace

// Draws one effect at its current age, as billboards and ribbons in mBatch and solid pieces
// through AddShape. Apart from born and origin nothing is remembered between frames: all motion is
// worked out anew from the age, and pieces seeded by their index alone keep their place from frame
// to frame.
void ScenePass::AddEffect(SpellEffect& e, const View& view, int height, double now) {
  const Vec3 at = e.object().transform().position();
  // A negative born marks an effect not handled before. This comes ahead of the view test, so an
  // effect that starts off screen ages all the same, and origin keeps the starting point when the
  // object moves on.
  if (e.born < 0) {
    e.born = now;
    e.origin = at;
  }
  const auto age = static_cast<float>(now - e.born);
  const float pi = std::numbers::pi_v<float>;
  const int tick = static_cast<int>(now * 20);  // flicker and bolt jitter change 20 times a second
  const float r = e.radius;
  (void)height;
  // A bolt reaches back to its origin and a rock starts high above its target, so for these two
  // the object's position alone does not tell whether anything is in view.
  if (!SphereInView(view, at, std::max(r * 4, 3.0f)) && e.kind != EffectKind::Bolt &&
      e.kind != EffectKind::FallingRock) {
    return;
  }
  switch (e.kind) {
    case EffectKind::Orb:
    case EffectKind::Shards: {
      // Lies between 0.9 and 1.1 and holds for a whole tick. Only the outermost of the three
      // stacked billboards uses it, so the core stays steady.
      const float flicker = 0.9f + 0.2f * Hash(tick, 7);
      AddBillboard(at, r * 5 * flicker, WithAlpha(e.accent, 0.35f), view);
      AddBillboard(at, r * 2.6f, WithAlpha(e.color, 0.9f), view);
      AddBillboard(at, r * 1.2f, Color{1, 1, 1, 0.95f}, view);
      if (e.kind == EffectKind::Shards) {
        // Six shards turning about the bolt, points outward.
        for (int i = 0; i < 6; ++i) {
          const float a = age * 6 + static_cast<float>(i) * pi / 3;
          const Vec3 offset{std::cos(a) * r * 1.6f, std::sin(a * 1.3f) * r * 0.6f,
                            std::sin(a) * r * 1.6f};
          const Mat4 m =
              glm::translate(Mat4(1), at + offset) *
              glm::mat4_cast(Euler(Vec3{age * 200 + static_cast<float>(i) * 60, a * 57.3f, 35})) *
              glm::scale(Mat4(1), Vec3{r * 0.35f, r * 1.3f, r * 0.35f});
          AddShape(kConeMesh, m, 0, Color{0.8f, 0.95f, 1.0f, 1}, 0.5f, view);
        }
      }
      break;
    }
    case EffectKind::GroundRing: {
      const float t = Clamp01(age / e.seconds);
      // Fast at first, then slowing. Halfway through, eased is 1 - 0.5 * 0.5 = 0.75, the radius is
      // 0.15 + 0.85 * 0.75, about 0.79 of the full one, and the ring's alpha is down to 0.425.
      const float eased = 1 - (1 - t) * (1 - t);
      AddGroundRing(at, r * (0.15f + 0.85f * eased), std::max(0.25f, r * 0.35f),
                    WithAlpha(e.color, 0.85f * (1 - t)));
      // The factor 1 - 2 * t below reaches zero at half time and would go negative after it.
      if (t < 0.5f)
        AddBillboard(at + Vec3{0, 0.5f, 0}, r * 1.5f, WithAlpha(e.accent, 0.6f * (1 - 2 * t)),
                     view);
      if (e.spikes) {
        // Ice: shards standing up out of the ring as it passes.
        for (int i = 0; i < 10; ++i) {
          // Ten directions 36 degrees apart, each shifted by up to one radian. The shift depends
          // on i alone, so a shard keeps its direction for the whole effect.
          const float a = static_cast<float>(i) * 2 * pi / 10 + Hash(i, 3);
          const float d = r * (0.5f + 0.4f * Hash(i, 5)) * eased;
          Vec3 n;
          const Vec3 p{at.x + std::cos(a) * d, 0, at.z + std::sin(a) * d};
          // Each shard looks for its own ground, starting 2 above the effect, so the circle
          // follows a slope.
          const float y = GroundUnder(p + Vec3{0, at.y + 2, 0}, n).value_or(at.y);
          // Full size from t = 0.25 to 0.7, then shrinking to nothing at 1. At t = 0.85 the second
          // factor is 1 - 0.5, so the shard is half as tall.
          const float grow = std::min(1.0f, t * 4) * (1 - Clamp01((t - 0.7f) / 0.3f));
          if (grow <= 0) continue;
          const Mat4 m = glm::translate(Mat4(1), Vec3{p.x, y + 0.3f * grow, p.z}) *
                         glm::mat4_cast(Euler(Vec3{std::sin(a) * 25, 0, -std::cos(a) * 25})) *
                         glm::scale(Mat4(1), Vec3{0.25f, 0.7f * grow, 0.25f});
          AddShape(kConeMesh, m, 0, Color{0.75f, 0.92f, 1.0f, 1}, 0.35f, view);
        }
      }
      break;
    }
    case EffectKind::Bolt: {
      // Jagged: the straight path broken into kinks that jump every tick, plus a side branch.
      const Vec3 from = e.origin + Vec3{0, 0.2f, 0};
      const Vec3 span = at - from;
      const float length = glm::length(span);
      if (length > 0.1f) {
        // For a bolt going straight up or down the cross product is zero; the small vector added
        // to it gives normalize something to work with.
        const Vec3 side = glm::normalize(glm::cross(span, kUp) + Vec3{0, 1e-4f, 0});
        // About one piece per 0.8 units: a bolt 6 long gets 7 pieces and 8 points. The minimum of
        // two pieces means at least three points, so points[b] below is an inner one.
        const int kinks = std::clamp(static_cast<int>(length / 0.8f), 2, 24);
        std::vector<Vec3> points;
        for (int i = 0; i <= kinks; ++i) {
          const float k = static_cast<float>(i) / static_cast<float>(kinks);
          // The ends get no offset, so the bolt stays attached at both. The hash for the height is
          // shifted by 100, past the largest i of 24, so the two offsets do not share an input.
          const float jag = (i == 0 || i == kinks) ? 0 : (Hash(tick, i) - 0.5f) * 0.9f;
          const float up = (i == 0 || i == kinks) ? 0 : (Hash(tick, i + 100) - 0.5f) * 0.6f;
          points.push_back(from + span * k + side * jag + kUp * up);
        }
        AddRibbon(points, 0.45f, WithAlpha(e.accent, 0.45f), view);
        AddRibbon(points, 0.12f, Color{1, 1, 0.9f, 1}, view);
        const std::size_t b = points.size() / 2;
        const float flip = Hash(tick, 999) < 0.5f ? 1.0f : -1.0f;
        const std::vector<Vec3> branch{points[b], points[b] + side * (0.8f * flip) + kUp * 0.4f,
                                       points[b] + side * (1.3f * flip) - kUp * 0.2f};
        AddRibbon(branch, 0.08f, WithAlpha(e.color, 0.9f), view);
      }
      AddBillboard(at, r * 4, WithAlpha(e.color, 0.8f), view);
      break;
    }
    case EffectKind::Cloud: {
      // Two ramps multiplied: in over the first 0.2 seconds, out over the last 0.5 before
      // e.seconds.
      const float fade = Clamp01((e.seconds - age) / 0.5f) * Clamp01(age / 0.2f);
      for (int i = 0; i < 9; ++i) {
        const float a = static_cast<float>(i) * 2.4f + age * (0.5f + 0.2f * Hash(i, 1));
        // The same Hash(i, 2) scales both x and z, so each puff circles at a radius of its own
        // while it bobs up and down.
        const Vec3 p = at + Vec3{std::cos(a) * r * 0.8f * Hash(i, 2),
                                 0.3f + r * 0.8f * Hash(i, 4) + 0.15f * std::sin(age * 2 + i),
                                 std::sin(a) * r * 0.8f * Hash(i, 2)};
        AddBillboard(p, r * (1.2f + 0.6f * Hash(i, 6)),
                     WithAlpha(i % 3 ? e.color : e.accent, 0.55f * fade), view);
      }
      break;
    }
    case EffectKind::FallingRock: {
      const float fall = Clamp01(age / e.fallSeconds);
      if (fall < 1) {
        // Comes in from high and behind, a fiery tail above it.
        const Vec3 sky = at + Vec3{-0.3f * e.height, e.height, 0.2f * e.height};
        // Squaring makes the rock speed up: halfway through the fall it has covered a quarter of
        // the path.
        const Vec3 p = sky + (at - sky) * (fall * fall);
        const Mat4 m = glm::translate(Mat4(1), p) *
                       glm::mat4_cast(Euler(Vec3{age * 400, age * 300, 0})) *
                       glm::scale(Mat4(1), Vec3(r));
        AddShape(kRoundMesh, m, 0, e.color, 0.2f, view);
        const Vec3 back = glm::normalize(sky - at);
        // The tail is strung out back along the path, smaller and fainter with each step: the
        // alphas run 0.7, 0.58, 0.46, 0.34 and 0.22.
        for (int i = 0; i < 5; ++i) {
          AddBillboard(p + back * (r * 0.6f * static_cast<float>(i)),
                       r * (2.2f - 0.3f * static_cast<float>(i)),
                       WithAlpha(e.accent, 0.7f - 0.12f * static_cast<float>(i)), view);
        }
      } else {
        // The impact has a clock of its own that starts when the fall ends, so e.seconds measures
        // the impact alone. Through the square root, the ring reaches 0.2 + 0.8 * 0.5 = 0.6 of its
        // final size after a quarter of that time.
        const float t = Clamp01((age - e.fallSeconds) / e.seconds);
        AddGroundRing(at, r * 2.5f * (0.2f + 0.8f * std::sqrt(t)), 0.8f,
                      WithAlpha(e.accent, 0.9f * (1 - t)));
        AddBillboard(at + Vec3{0, 0.6f, 0}, r * 4 * (1 - t * 0.5f),
                     WithAlpha(Color{1, 0.8f, 0.3f, 1}, 0.8f * (1 - t)), view);
        const Mat4 m = glm::translate(Mat4(1), at + Vec3{0, r * 0.25f - 0.4f * t, 0}) *
                       glm::scale(Mat4(1), Vec3(r * (1 - 0.5f * t)));
        AddShape(kRoundMesh, m, 0, Lerp(e.accent, e.color, t), 1 - t, view);
      }
      break;
    }
    case EffectKind::Flash: {
      const float t = Clamp01(age / e.seconds);
      if (t >= 1) break;
      auto star = [&](const Vec3& p) {
        const float s = r * (1 + 3 * t);
        AddBillboard(p + Vec3{0, 1, 0}, s * 2, WithAlpha(e.accent, 0.6f * (1 - t)), view);
        AddRibbon({p + Vec3{0, 1 - s, 0}, p + Vec3{0, 1 + s, 0}}, 0.08f, WithAlpha(e.color, 1 - t),
                  view);
        AddRibbon({p + Vec3{0, 1, 0} - view.right * s, p + Vec3{0, 1, 0} + view.right * s}, 0.08f,
                  WithAlpha(e.color, 1 - t), view);
      };
      star(e.origin);
      // The first star stays where the effect began; this one follows the target's present
      // position and is left out when there is no target.
      if (const Object* target = e.target.get()) star(target->transform().position());
      break;
    }
    case EffectKind::Bubble: {
      // The sphere itself is the object's mesh; this adds the rim and highlights that read as
      // a force field.
      const Vec3 c = at + Vec3{0, r * 0.85f, 0};
      std::vector<Vec3> rim;
      // Runs up to 36 inclusive so that the last point meets the first and the circle closes. It
      // is built from the camera's axes and therefore reads as an outline from any direction.
      for (int i = 0; i <= 36; ++i) {
        const float a = static_cast<float>(i) * 2 * pi / 36;
        rim.push_back(c + (view.right * std::cos(a) + view.up * std::sin(a)) * r);
      }
      const float pulse = 0.55f + 0.25f * std::sin(age * 6);
      AddRibbon(rim, 0.1f, WithAlpha(e.accent, pulse), view);
      for (int i = 0; i < 3; ++i) {
        const float a = age * 2 + static_cast<float>(i) * 2.1f;
        AddBillboard(c + (view.right * std::cos(a) + view.up * std::sin(a * 0.7f)) * (r * 0.7f),
                     r * 0.5f, WithAlpha(Color{1, 1, 1, 1}, 0.5f), view);
      }
      break;
    }
    case EffectKind::Glint: {
      // Each glint lives a third of a second in a slot of one second, placed anew every slot.
      for (int i = 0; i < 2; ++i) {
        // The two glints are half a second apart. At age 2.1 the first has slot 2 and k = 0.3 and
        // is drawn at sin(0.3 * pi), about 0.81 of its full size; the second has phase 2.6 and k =
        // 1.8 and is skipped.
        const float phase = age + static_cast<float>(i) * 0.5f;
        const int slot = static_cast<int>(phase);
        const float k = (phase - static_cast<float>(slot)) * 3;
        if (k >= 1) continue;
        // Slot and i move a glint to a new place each time, and the object's position keeps
        // effects in different places from sparkling in step.
        const int seed = slot * 2 + i + static_cast<int>(std::abs(at.x) * 10 + std::abs(at.z) * 7);
        const Vec3 p = at + Vec3{(Hash(seed, 1) - 0.5f) * r * 2, 0.1f + Hash(seed, 2) * r,
                                 (Hash(seed, 3) - 0.5f) * r * 2};
        const float s = r * 1.2f * std::sin(k * pi);
        AddRibbon({p - view.up * s, p + view.up * s}, 0.05f, e.color, view);
        AddRibbon({p - view.right * s * 0.7f, p + view.right * s * 0.7f}, 0.05f, e.color, view);
        AddBillboard(p, s * 0.8f, WithAlpha(e.accent, 0.8f), view);
      }
      break;
    }
    case EffectKind::Flames: {
      for (int i = 0; i < 7; ++i) {
        const float a = static_cast<float>(i) * 2 * pi / 7 + age;
        // Changes with the tick, between 0.6 and 1. The cone is 0.6 * flick tall and its mesh is
        // centred on the origin, so raising it by half of that, 0.3 * flick, keeps the base at the
        // height of the ring.
        const float flick = 0.6f + 0.4f * Hash(tick, i);
        const Vec3 base = at + Vec3{std::cos(a) * r, 0, std::sin(a) * r};
        const Mat4 m = glm::translate(Mat4(1), base + Vec3{0, 0.3f * flick, 0}) *
                       glm::scale(Mat4(1), Vec3{0.22f, 0.6f * flick, 0.22f});
        AddShape(kConeMesh, m, 0, i % 2 ? e.color : e.accent, 1, view);
      }
      AddBillboard(at + Vec3{0, 0.6f, 0}, r * 4, WithAlpha(e.color, 0.3f), view);
      break;
    }
  }
}

// [SECTION] camera, environment, light

Object* ScenePass::FindCamera(Engine& engine) {
  // The cached camera is still checked in full on each call: it may have been switched off, given
  // another tag, or belong to another engine than the one being drawn.
  Object* cam = mCamera.get();
  // Looked up again only when the cached one goes away, so the tag search is not per frame.
  if (cam != nullptr && &cam->engine() == &engine && !cam->isDestroying() &&
      cam->activeInHierarchy() && cam->CompareTag("MainCamera")) {
    return cam;
  }
  // Searched in this engine's scenes rather than through Engine::current(): the renderer draws
  // between frames, when another engine of the thread may be current.
  mCamera = nullptr;
  for (Scene* scene : engine.scenes().loadedScenes()) {
    for (const auto& o : scene->objects()) {
      if (!o->isDestroying() && o->CompareTag("MainCamera") && o->activeInHierarchy()) {
        mCamera = o.get();
        return o.get();
      }
    }
  }
  return nullptr;
}

// Gives the settings of the first Environment that is not being destroyed, or the defaults. The
// result refers into the component itself. Draw keeps its address in mEnv and Present reads it
// once more at the end of the frame, so the component has to live until then.
const EnvironmentSettings& ScenePass::FindEnvironment(Engine& engine) {
  const Environment* env = mEnvironment.get();
  if (env == nullptr || &env->object().engine() != &engine || env->object().isDestroying()) {
    mEnvironment = nullptr;
    env = nullptr;
    for (Environment* e : engine.FindObjectsOfType<Environment>()) {
      if (!e->object().isDestroying()) {
        mEnvironment = e;
        env = e;
        break;
      }
    }
  }
  return env != nullptr ? env->settings : mEnvironmentDefaults;
}

// Sets the uniforms that the lit programs and the backdrop share. glUniform acts on the program in
// use, so the caller must have made this one current. A name the program lacks gives location -1,
// which GL ignores, and that lets one list serve all of them. The values come from mEnv,
// mLavaMapArea and, with shadows, the shadow matrix, so these must be up to date for the frame.
void ScenePass::SetLightUniforms(GLuint program, const View& view, double now) {
  const EnvironmentSettings& e = *mEnv;
  auto vec3 = [&](const char* name, const Vec3& v) {
    glUniform3fv(glGetUniformLocation(program, name), 1, &v[0]);
  };
  auto rgb = [&](const char* name, const Color& c) { vec3(name, {c.r, c.g, c.b}); };
  glUniformMatrix4fv(glGetUniformLocation(program, "uViewProjection"), 1, GL_FALSE,
                     &view.viewProjection[0][0]);
  vec3("uSunDirection", e.KeyLightDirection());
  rgb("uSunColor", e.keyLightColor);
  rgb("uSkyAmbient", e.skyAmbient);
  rgb("uGroundAmbient", e.groundAmbient);
  rgb("uRimColor", e.rimColor);
  vec3("uCameraPosition", view.position);
  rgb("uFogColor", e.skyHorizon);
  // Passing the inverse of the fog's length spares the shader a division: from 20 to 100 it is 1 /
  // 80 = 0.0125. The lower bound keeps it finite when start and end coincide.
  vec3("uFog", {e.fogStart, 1 / std::max(e.fogEnd - e.fogStart, 1e-3f), e.fogMax});
  // Saturation, contrast and tint are linear: one matrix and offset after the tone curve.
  const Vec3 luma{0.299f, 0.587f, 0.114f};
  // A mix of the identity and a matrix that writes the luma into all three channels: a saturation
  // of 1 leaves colours alone and 0 gives grey.
  glm::mat3 grade = glm::mat3(e.saturation) + glm::outerProduct(Vec3(1 - e.saturation), luma);
  grade = glm::mat3(glm::scale(Mat4(1), Vec3{e.tint.r, e.tint.g, e.tint.b})) * (e.contrast * grade);
  // Makes contrast turn about mid grey: at 1.2 the offset is -0.1, and 0.5 becomes 0.6 - 0.1 = 0.5
  // again. The tint has to scale the offset as it does the matrix.
  const Vec3 offset = Vec3{e.tint.r, e.tint.g, e.tint.b} * (0.5f - 0.5f * e.contrast);
  glUniformMatrix3fv(glGetUniformLocation(program, "uGradeMatrix"), 1, GL_FALSE, &grade[0][0]);
  vec3("uGradeOffset", offset);
  glUniform1f(glGetUniformLocation(program, "uExposure"), e.exposure);
  // Heat flickers the lava's light a little, all of it at once.
  const auto t = static_cast<float>(std::fmod(now, 3600.0));
  // The two sines swing by 0.06 and 0.04, so the factor stays between 0.8 and 1.
  glUniform1f(glGetUniformLocation(program, "uLavaFlicker"),
              0.9f + 0.06f * std::sin(t * 7.0f) + 0.04f * std::sin(t * 17.0f + 1.0f));
  // Wrapped at an hour so the float keeps its precision in long sessions.
  glUniform1f(glGetUniformLocation(program, "uTime"), static_cast<float>(std::fmod(now, 3600.0)));
  // The shared textures have fixed units, which must agree with what Draw binds: 1 for the
  // materials, 2 for the shadow map, 3 for the lava map. Unit 0 is left to the terrain's albedo
  // and the backdrop's ridges.
  glUniform1i(glGetUniformLocation(program, "uLavaMap"), 3);
  glUniform4fv(glGetUniformLocation(program, "uLavaMapArea"), 1, &mLavaMapArea[0]);
  rgb("uLavaColor", e.lavaLightColor);
  glUniform1i(glGetUniformLocation(program, "uMaterials"), 1);
  glUniform1f(glGetUniformLocation(program, "uLavaLayer"),
              static_cast<float>(MaterialLayer(SurfaceMaterial::Lava)));
  if (mShadows) {
    glUniform1i(glGetUniformLocation(program, "uShadowMap"), 2);
    glUniformMatrix4fv(glGetUniformLocation(program, "uShadowMatrix"), 1, GL_FALSE,
                       &mShadowMatrix[0][0]);
    // The first number is a texel's width in the map's 0 to 1 coordinates, the second its width in
    // world units.
    glUniform2f(glGetUniformLocation(program, "uShadowTexel"), 1.0f / kShadowMapSize,
                mShadowTexelWorld);
  }
}

// Each kind has one program, made current and given its uniforms at the first non-empty list, so
// kinds absent from the frame cost nothing. The opaque and the see-through lists both come through
// here; depth, blending and culling are set by the caller.
void ScenePass::DrawShapes(ShapeLists& lists, LitPrograms& programs, const View& view, double now) {
  for (int kind = 0; kind < kShapeKinds; ++kind) {
    bool used = false;
    for (int m = 0; m < kMeshCount; ++m) {
      if (lists[kind][m].empty()) continue;
      if (!used) {
        used = true;
        glUseProgram(programs.shape[kind].id());
        SetLightUniforms(programs.shape[kind].id(), view, now);
      }
      DrawInstances(mMeshes[m], lists[kind][m]);
    }
  }
}

void ScenePass::DrawInstances(Mesh& mesh, const std::vector<Instance>& instances) {
  if (instances.empty()) return;
  glBindVertexArray(mesh.vao.id());
  // A mesh has a single instance buffer, shared by the shadow, opaque and see-through passes, so
  // its contents have to be replaced right before each draw.
  Upload(GL_ARRAY_BUFFER, mesh.instances, instances.data(), instances.size() * sizeof(Instance),
         mesh.instanceCapacity);
  glDrawElementsInstanced(GL_TRIANGLES, mesh.indexCount, GL_UNSIGNED_SHORT, nullptr,
                          static_cast<GLsizei>(instances.size()));
  glBindVertexArray(0);
}

void ScenePass::AddShadow(const Vec3& centre, float radius) {
  Vec3 n;
  const std::optional<float> ground = GroundUnder(centre, n);
  // Steep ground gets no blob: the corners below divide by n.y, and a small value would throw them
  // far up or down.
  if (!ground || n.y < 0.2f) return;
  // Fades as the shape rises, gone at four of its own widths above the ground.
  const float height = centre.y - *ground;
  const float fade = 1 - std::clamp(height / (radius * 8 + 1e-3f), 0.0f, 1.0f);
  if (fade <= 0) return;
  // With a radius of 0.4 and a height of 1.6 the fade is about 0.5, so the blob grows to 0.4 *
  // 1.15 = 0.46 and its alpha drops to about 0.225.
  const float r = radius * (1 + 0.3f * (1 - fade));
  // On ground rising at 45 degrees along x the normal is about (-0.71, 0.71, 0), and a corner 1
  // further along x comes out 1 higher.
  auto at = [&](float dx, float dz) {
    // On the ground's plane through the point below the centre, lifted off it a little.
    return Vec3{centre.x + dx, *ground - (n.x * dx + n.z * dz) / n.y + 0.02f, centre.z + dz};
  };
  mPlainBatch.Quad(at(-r, -r), at(r, -r), at(r, r), at(-r, r), {0, 0, 0, 0.45f * fade},
                   FlatShape::Blob);
}

// [SECTION] effects

void ScenePass::AddParticles(const ParticleSystem& system, const View& view) {
  // A particle becomes a square along the camera's right and up axes. Those that are faded out,
  // without size or out of view are dropped before they cost any vertices.
  for (const Particle& p : system.particles()) {
    if (p.color.a <= 0 || p.size <= 0) continue;
    const Vec3 c = system.WorldPosition(p);
    if (!SphereInView(view, c, p.size)) continue;
    const Vec3 r = view.right * (p.size * 0.5f);
    const Vec3 u = view.up * (p.size * 0.5f);
    mBatch.Quad(c - r - u, c + r - u, c + r + u, c - r + u, p.color, FlatShape::Disc);
  }
}

// Builds one strip in which neighbouring segments share their corners: edge works out the pair at
// a point once, and it closes one segment and opens the next, so bends show no gaps.
void ScenePass::AddLine(const LineRenderer& line, const View& view) {
  const int n = line.positionCount();
  if (n < 2) return;
  std::vector<Vec3> points(static_cast<std::size_t>(n));
  for (int i = 0; i < n; ++i) points[static_cast<std::size_t>(i)] = line.WorldPosition(i);
  // Repeating the first point lets the ordinary loop draw the closing segment.
  if (line.loop) points.push_back(points.front());
  // Width and colour run along the line's length, not its point count.
  std::vector<float> along(points.size(), 0);
  for (std::size_t i = 1; i < points.size(); ++i) {
    along[i] = along[i - 1] + glm::length(points[i] - points[i - 1]);
  }
  // Points that all coincide give a length of 0; dividing by 1 instead makes t 0 rather than
  // undefined.
  const float total = along.back() > 0 ? along.back() : 1;
  auto edge = [&](std::size_t i, Vec3& left, Vec3& right, Color& color) {
    // The direction at a point runs from the one before to the one after. At the ends the point
    // itself stands in for the missing neighbour.
    const Vec3 prev = points[i > 0 ? i - 1 : i];
    const Vec3 next = points[i + 1 < points.size() ? i + 1 : i];
    Vec3 dir = next - prev;
    if (glm::length(dir) < 1e-6f) dir = view.right;
    // Turned to face the camera: across the line and across the view ray at once.
    Vec3 side = glm::cross(dir, points[i] - view.position);
    side = glm::length(side) < 1e-6f ? view.up : glm::normalize(side);
    // With a multiplier of 1, a line going from a width of 0.2 to 0 is 0.1 wide halfway along its
    // length, so w, the distance from the middle to an edge, is 0.05 there.
    const float t = along[i] / total;
    const float w =
        (line.startWidth + (line.endWidth - line.startWidth) * t) * line.widthMultiplier * 0.5f;
    left = points[i] - side * w;
    right = points[i] + side * w;
    color = Lerp(line.startColor, line.endColor, t);
  };
  Vec3 l0, r0, l1, r1;
  Color c0, c1;
  edge(0, l0, r0, c0);
  const float solid = static_cast<float>(FlatShape::Solid);
  for (std::size_t i = 1; i < points.size(); ++i) {
    edge(i, l1, r1, c1);
    mPlainBatch.Triangle({l0, {0, 0}, c0, solid}, {r0, {0, 0}, c0, solid}, {r1, {0, 0}, c1, solid});
    mPlainBatch.Triangle({l0, {0, 0}, c0, solid}, {r1, {0, 0}, c1, solid}, {l1, {0, 0}, c1, solid});
    l0 = l1;
    r0 = r1;
    c0 = c1;
  }
}

// [SECTION] lava light, shadow map, backdrop, bloom

void ScenePass::UpdateLavaMap() {
  // Rebuilt when the lava rectangles or the light's range differ from the last build, because the
  // loops below take a step for each cell and rectangle. Both mEnv and the frame's mLavaRects must
  // be set by now.
  if (mLavaMap.id() != 0 && mLavaRects == mLavaMapRects && mLavaMapRange == mEnv->lavaLightRange) {
    return;
  }
  mLavaMapRects = mLavaRects;
  mLavaMapRange = mEnv->lavaLightRange;
  if (mLavaMap.id() == 0) {
    mLavaMap = MakeTexture();
    glBindTexture(GL_TEXTURE_2D, mLavaMap.id());
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
  }
  // Over the lava and a margin its light reaches; a cell per quarter unit, at most 160 a side.
  constexpr float kMargin = 8;
  Vec2 lo{1e9f}, hi{-1e9f};
  for (const Vec4& r : mLavaRects) {
    lo = glm::min(lo, Vec2{r.x, r.y} - kMargin);
    hi = glm::max(hi, Vec2{r.z, r.w} + kMargin);
  }
  int nx = 1, nz = 1;
  // Without lava the map is a single cell of zero strength, so the shaders have something valid to
  // sample and need no case of their own.
  if (mLavaRects.empty()) {
    lo = Vec2{0};
    hi = Vec2{1};
  } else {
    // A pool 10 units across spans 26 with its margins and gets 104 cells. One 40 across would
    // want 224 and is held to 160.
    nx = std::clamp(static_cast<int>((hi.x - lo.x) * 4), 2, 160);
    nz = std::clamp(static_cast<int>((hi.y - lo.y) * 4), 2, 160);
  }
  // Origin and inverse size: a world x and z become map coordinates from 0 to 1 with one
  // subtraction and one multiplication.
  mLavaMapArea = {lo.x, lo.y, 1 / (hi.x - lo.x), 1 / (hi.y - lo.y)};
  const float range2 = std::max(mLavaMapRange * mLavaMapRange, 1e-4f);
  std::vector<std::uint8_t> texels(static_cast<std::size_t>(nx) * nz * 4, 0);
  for (int z = 0; z < nz; ++z) {
    for (int x = 0; x < nx; ++x) {
      const Vec2 p{lo.x + (static_cast<float>(x) + 0.5f) / mLavaMapArea.z / static_cast<float>(nx),
                   lo.y + (static_cast<float>(z) + 0.5f) / mLavaMapArea.w / static_cast<float>(nz)};
      float sum = 0;
      Vec2 towards{0};
      for (const Vec4& r : mLavaRects) {
        // q is the rectangle's nearest point to p. Over the lava itself the two are equal, so the
        // strength is at its highest and no direction is added.
        const Vec2 q = glm::clamp(p, Vec2{r.x, r.y}, Vec2{r.z, r.w});
        const Vec2 d = q - p;
        // Seen from half a unit above the ground, falling off quickly past the range.
        const float k = 1 / (1 + (glm::dot(d, d) + 0.25f) / range2);
        // With a range of 4, k is 1 / (1 + 0.25 / 16), about 0.98, at the lava's edge and 1 / (1 +
        // 16.25 / 16), about 0.5, 4 units away. Squared, the strength falls from 0.97 to 0.25.
        sum += k * k;
        if (glm::dot(d, d) > 1e-6f) towards += glm::normalize(d) * (k * k);
      }
      if (glm::length(towards) > 1e-6f) towards = glm::normalize(towards);
      std::uint8_t* t = &texels[(static_cast<std::size_t>(z) * nx + x) * 4];
      // Stored as the square root of half the strength: finer steps where the light is faint.
      t[0] = static_cast<std::uint8_t>(std::lround(std::sqrt(std::min(sum * 0.5f, 1.0f)) * 255));
      // Components from -1 to 1 are shifted into 0 to 1 to fit a byte; a cell without a direction
      // gets 128 in both.
      t[1] = static_cast<std::uint8_t>(std::lround((towards.x * 0.5f + 0.5f) * 255));
      t[2] = static_cast<std::uint8_t>(std::lround((towards.y * 0.5f + 0.5f) * 255));
      t[3] = 255;
    }
  }
  glBindTexture(GL_TEXTURE_2D, mLavaMap.id());
  glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
  glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, nx, nz, 0, GL_RGBA, GL_UNSIGNED_BYTE, texels.data());
  glBindTexture(GL_TEXTURE_2D, 0);
}

// Fits a parallel projection along the key light around the ground the camera sees, then draws
// mCasters into a depth texture. It sets mShadowMatrix and mShadowTexelWorld for SetLightUniforms,
// so it has to run before the lit passes. Draw sets framebuffer, viewport and culling anew
// afterwards.
void ScenePass::DrawShadowMap(const View& view) {
  if (mShadowMap.id() == 0) {
    mShadowMap = MakeTexture();
    glBindTexture(GL_TEXTURE_2D, mShadowMap.id());
    glTexImage2D(GL_TEXTURE_2D, 0, GL_DEPTH_COMPONENT24, kShadowMapSize, kShadowMapSize, 0,
                 GL_DEPTH_COMPONENT, GL_UNSIGNED_INT, nullptr);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    // Sampling now compares a reference depth with the stored one and returns the outcome. With
    // linear filtering the outcomes of neighbouring texels can be blended, which softens shadow
    // edges.
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_COMPARE_MODE, GL_COMPARE_REF_TO_TEXTURE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_COMPARE_FUNC, GL_LEQUAL);
    mShadowFramebuffer = MakeFramebuffer();
    glBindFramebuffer(GL_FRAMEBUFFER, mShadowFramebuffer.id());
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_TEXTURE_2D, mShadowMap.id(), 0);
    // There is no colour attachment, so colour drawing and reading are switched off; otherwise GL
    // 3.3 would not count the framebuffer as complete.
    const GLenum none = GL_NONE;
    glDrawBuffers(1, &none);
    glReadBuffer(GL_NONE);
  }

  // What the camera sees of the ground: where the corners of its view reach the floor, no
  // farther than kShadowReach, inside the terrains.
  constexpr float kShadowReach = 60;
  // Without terrains the floor is taken at height 0, and the limits are too wide to cut anything
  // off.
  float floor = 0;
  Vec2 lo{-1e9f}, hi{1e9f};
  if (!mVisibleTerrains.empty()) {
    lo = Vec2{1e9f};
    hi = Vec2{-1e9f};
    floor = 1e9f;
    for (const Terrain* t : mVisibleTerrains) {
      const Vec3 corner = t->transform().position();
      lo = glm::min(lo, Vec2{corner.x, corner.z});
      hi = glm::max(hi, Vec2{corner.x + t->size().x, corner.z + t->size().z});
      floor = std::min(floor, corner.y);
    }
  }
  const Mat4 inverse = glm::inverse(view.viewProjection);
  std::vector<Vec3> points;
  for (const Vec2 c : {Vec2{-1, -1}, Vec2{1, -1}, Vec2{-1, 1}, Vec2{1, 1}}) {
    // The same corner of the screen on the near plane (z = -1) and the far plane (z = 1), taken
    // back to world space. The division by w undoes the perspective, and the two points give the
    // ray through that corner.
    const Vec4 n = inverse * Vec4{c.x, c.y, -1, 1};
    const Vec4 f = inverse * Vec4{c.x, c.y, 1, 1};
    const Vec3 a = Vec3(n) / n.w;
    const Vec3 dir = glm::normalize(Vec3(f) / f.w - a);
    float t = kShadowReach;
    // A ray going down stops at the floor: from 10 above it with dir.y = -0.5, that is after 20
    // units. Level and rising rays run the full reach.
    if (dir.y < -1e-4f) t = std::min(t, (floor - a.y) / dir.y);
    for (const Vec3& p : {a, a + dir * t}) {
      // Clamping to the terrains keeps the map's texels for ground that can show a shadow.
      const Vec2 xz = glm::clamp(Vec2{p.x, p.z}, lo, hi);
      points.push_back({xz.x, std::max(p.y, floor), xz.y});
    }
  }
  Vec3 centre{0};
  for (const Vec3& p : points) centre += p / static_cast<float>(points.size());
  const Vec3 toLight = mEnv->KeyLightDirection();
  // lookAt cannot work with an up vector parallel to its view direction, which kUp nearly is for a
  // light almost overhead.
  const Vec3 up = std::abs(toLight.y) > 0.99f ? kForward : kUp;
  const Mat4 lightView = glm::lookAt(centre + toLight * 100.0f, centre, up);
  // The light's view looks along -z, so max.z is the end nearest the light. That is why the
  // projection below takes its near distance from -max.z and its far one from -min.z.
  Vec3 min{1e9f}, max{-1e9f};
  for (const Vec3& p : points) {
    const Vec3 q(lightView * Vec4(p, 1));
    min = glm::min(min, q);
    max = glm::max(max, q);
  }
  // A square whose side moves in steps of 4 units and whose corner sits on whole texels, so
  // shadow edges hold still while the camera moves.
  const float side = std::ceil((std::max(max.x - min.x, max.y - min.y) + 2) / 4) * 4;
  const float texel = side / kShadowMapSize;
  const Vec2 mid{std::floor((min.x + max.x) * 0.5f / texel) * texel,
                 std::floor((min.y + max.y) * 0.5f / texel) * texel};
  // Casters up to 40 units towards the light from the ground seen still shade it.
  const Mat4 projection = glm::ortho(mid.x - side / 2, mid.x + side / 2, mid.y - side / 2,
                                     mid.y + side / 2, -max.z - 40, -min.z + 5);
  // Clip coordinates run from -1 to 1, texture coordinates and stored depths from 0 to 1. Folding
  // the change into the matrix saves the shaders the step.
  const Mat4 bias = glm::translate(Mat4(1), Vec3(0.5f)) * glm::scale(Mat4(1), Vec3(0.5f));
  mShadowMatrix = bias * projection * lightView;
  mShadowTexelWorld = texel;

  glBindFramebuffer(GL_FRAMEBUFFER, mShadowFramebuffer.id());
  glViewport(0, 0, kShadowMapSize, kShadowMapSize);
  glClear(GL_DEPTH_BUFFER_BIT);
  glEnable(GL_DEPTH_TEST);
  glDepthFunc(GL_LESS);
  glDepthMask(GL_TRUE);
  // Both faces: thin parts (hat brims, blades) cast from either side.
  glDisable(GL_CULL_FACE);
  // Pushes the stored depths a little away from the light, more so on slopes, so that lit surfaces
  // do not speckle themselves with shadow.
  glEnable(GL_POLYGON_OFFSET_FILL);
  glPolygonOffset(2, 4);
  glUseProgram(mDepthProgram.id());
  // The depth pass needs plain clip coordinates, hence the product without the bias that
  // mShadowMatrix includes.
  const Mat4 lightViewProjection = projection * lightView;
  glUniformMatrix4fv(glGetUniformLocation(mDepthProgram.id(), "uViewProjection"), 1, GL_FALSE,
                     &lightViewProjection[0][0]);
  for (int m = 0; m < kMeshCount; ++m) DrawInstances(mMeshes[m], mCasters[m]);
  glDisable(GL_POLYGON_OFFSET_FILL);
}

void ScenePass::DrawBackdrop(const View& view) {
  if (mRidges.id() == 0) {
    // Two ridges, the nearer one lower and more broken; heights from sums of whole-number sines
    // of the azimuth, so the ring closes.
    constexpr int kSteps = 1024;
    std::vector<std::uint8_t> texels(kSteps * 4, 0);
    for (int i = 0; i < kSteps; ++i) {
      const float a = 2 * std::numbers::pi_v<float> * (static_cast<float>(i) + 0.5f) / kSteps;
      const float far = 0.55f + 0.25f * std::sin(a * 3 + 1) + 0.12f * std::sin(a * 11 + 2) +
                        0.06f * std::sin(a * 29);
      const float near = 0.35f + 0.3f * std::sin(a * 5 + 4) + 0.1f * std::sin(a * 17 + 1) +
                         0.05f * std::sin(a * 43);
      // The far ridge goes into red and the near one into green, so one texture carries both. The
      // near sum could reach 0.35 - 0.45 = -0.1, which the clamp raises to zero before the
      // conversion to a byte.
      texels[i * 4] = static_cast<std::uint8_t>(std::lround(std::clamp(far, 0.0f, 1.0f) * 255));
      texels[i * 4 + 1] =
          static_cast<std::uint8_t>(std::lround(std::clamp(near, 0.0f, 1.0f) * 255));
    }
    mRidges = MakeTexture();
    glBindTexture(GL_TEXTURE_2D, mRidges.id());
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, kSteps, 1, 0, GL_RGBA, GL_UNSIGNED_BYTE,
                 texels.data());
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_REPEAT);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
  }
  const GLuint program = mBackdropProgram.id();
  glUseProgram(program);
  SetLightUniforms(program, view, 0);
  const Mat4 inverse = glm::inverse(view.viewProjection);
  glUniformMatrix4fv(glGetUniformLocation(program, "uInverseViewProjection"), 1, GL_FALSE,
                     &inverse[0][0]);
  glActiveTexture(GL_TEXTURE0);
  glBindTexture(GL_TEXTURE_2D, mRidges.id());
  glUniform1i(glGetUniformLocation(program, "uRidges"), 0);
  auto rgb = [&](const char* name, const Color& c) {
    glUniform3f(glGetUniformLocation(program, name), c.r, c.g, c.b);
  };
  rgb("uSkyZenith", mEnv->skyZenith);
  rgb("uSkyHorizon", mEnv->skyHorizon);
  rgb("uCliffColor", mEnv->cliffColor);
  // The setting is an angle in degrees. Its sine is the y of a unit direction at that elevation:
  // 0.5 for 30 degrees.
  glUniform1f(glGetUniformLocation(program, "uCliffHeight"),
              std::sin(glm::radians(mEnv->cliffHeight)));
  // Only where nothing was drawn: the depth buffer still holds the far plane there.
  glDepthFunc(GL_LEQUAL);
  // The backdrop has nothing nearer than the far plane to record. Depth writes, the depth function
  // and culling are put back at the end to what Draw had set.
  glDepthMask(GL_FALSE);
  glDisable(GL_CULL_FACE);
  glBindVertexArray(mScreenVao.id());
  glDrawArrays(GL_TRIANGLES, 0, 3);
  glBindVertexArray(0);
  glDepthMask(GL_TRUE);
  glDepthFunc(GL_LESS);
  glEnable(GL_CULL_FACE);
}

// The closing step of a frame, separate from Draw so that labels can go into the scene's image in
// between, as Renderer::Render does. The flag is cleared at once, so a second call does nothing.
// It ends with framebuffer 0 bound at full size, ready for whatever is drawn on top.
void ScenePass::Present() {
  if (!mPresentBloom) return;  // drawn on screen already
  mPresentBloom = false;
  const int w = mSceneTarget.width, h = mSceneTarget.height;
  // A quarter of each side: 1920 by 1080 is blurred at 480 by 270, a sixteenth of the pixels. At
  // least 1, so a tiny window still has a valid target.
  const int bw = std::max(1, w / 4), bh = std::max(1, h / 4);
  mBloomA.Resize(bw, bh, false);
  mBloomB.Resize(bw, bh, false);
  glDisable(GL_DEPTH_TEST);
  glDisable(GL_BLEND);
  glDisable(GL_CULL_FACE);
  glBindVertexArray(mScreenVao.id());
  glActiveTexture(GL_TEXTURE0);
  // A null target means framebuffer 0, at the scene's size. The source is bound to the active
  // unit, which has to be unit 0 to agree with uSource.
  auto pass = [&](const Program& program, const RenderTarget* into, GLuint source) {
    glBindFramebuffer(GL_FRAMEBUFFER, into ? into->framebuffer.id() : 0);
    glViewport(0, 0, into ? into->width : w, into ? into->height : h);
    glUseProgram(program.id());
    glBindTexture(GL_TEXTURE_2D, source);
    glUniform1i(glGetUniformLocation(program.id(), "uSource"), 0);
  };
  pass(mBrightProgram, &mBloomA, mSceneTarget.color.id());
  glUniform2f(glGetUniformLocation(mBrightProgram.id(), "uSourceTexel"),
              1.0f / static_cast<float>(w), 1.0f / static_cast<float>(h));
  glDrawArrays(GL_TRIANGLES, 0, 3);
  // The blur is split into a horizontal and a vertical pass, far fewer samples than a full square.
  // A texture must not be read while it is drawn into, so the two targets take turns: bright parts
  // into A, A into B, B back into A.
  pass(mBlurProgram, &mBloomB, mBloomA.color.id());
  glUniform2f(glGetUniformLocation(mBlurProgram.id(), "uStep"), 1.0f / static_cast<float>(bw), 0);
  glDrawArrays(GL_TRIANGLES, 0, 3);
  pass(mBlurProgram, &mBloomA, mBloomB.color.id());
  glUniform2f(glGetUniformLocation(mBlurProgram.id(), "uStep"), 0, 1.0f / static_cast<float>(bh));
  glDrawArrays(GL_TRIANGLES, 0, 3);

  pass(mCompositeProgram, nullptr, mSceneTarget.color.id());
  glUniform1i(glGetUniformLocation(mCompositeProgram.id(), "uScene"), 0);
  glUniform1i(glGetUniformLocation(mCompositeProgram.id(), "uBloom"), 1);
  glUniform1f(glGetUniformLocation(mCompositeProgram.id(), "uBloomStrength"), mEnv->bloomStrength);
  // The scene sits on unit 0 from the call to pass; the bloom joins it on unit 1, and unit 0 is
  // made active again afterwards.
  glActiveTexture(GL_TEXTURE1);
  glBindTexture(GL_TEXTURE_2D, mBloomA.color.id());
  glDrawArrays(GL_TRIANGLES, 0, 3);
  glBindTexture(GL_TEXTURE_2D, 0);
  glActiveTexture(GL_TEXTURE0);
  glBindVertexArray(0);
}

// [SECTION] drawing

std::optional<View> ScenePass::Draw(Engine& engine, int width, int height, RenderQuality quality) {
  // Cleared first, so that the early return below leaves Present with nothing to do.
  mPresentBloom = false;
  Object* cam = FindCamera(engine);
  // Without a camera the screen is cleared to black and no view is returned, which makes
  // Renderer::Render skip the labels and Present but still draw the rest of the UI.
  if (cam == nullptr) {
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    glViewport(0, 0, width, height);
    glClearColor(0, 0, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    return std::nullopt;
  }
  const Camera* lens = cam->GetComponent<Camera>();
  const float aspect = static_cast<float>(width) / static_cast<float>(std::max(1, height));
  View view = MakeView(cam->transform(), lens, aspect);
  const double now = engine.time().timeAsDouble();
  const std::vector<FigureRenderer*> figures = engine.FindObjectsOfType<FigureRenderer>();
  float shake = 0;
  // The strongest shake wins rather than the sum, so several figures shaking at once move the view
  // no further than one.
  for (const FigureRenderer* f : figures) shake = std::max(shake, f->ShakeAmount(now));
  if (shake > 0) {
    // A jitter across the view, fast enough to read as a jolt rather than a sway.
    const auto t = static_cast<float>(now);
    const Vec3 offset =
        view.right * (shake * std::sin(t * 71.0f)) + view.up * (shake * std::sin(t * 89.0f + 1.3f));
    static const Camera kDefaults;
    const Camera& c = lens ? *lens : kDefaults;
    view = MakeView(cam->transform().position() + offset, cam->transform().rotation(),
                    c.fieldOfView, c.nearClipPlane, c.farClipPlane, aspect);
  }
  mEnv = &FindEnvironment(engine);
  // At this point it means that shadows are wanted. While gathering it decides between casters for
  // the map and blobs on the ground; further down it is narrowed to whether there are casters at
  // all.
  mShadows = quality == RenderQuality::High;
  bool bloom = quality == RenderQuality::High && mEnv->bloomStrength > 0;
  // Needed before the gathering, because GroundUnder searches this list for blob shadows and
  // ground rings.
  mVisibleTerrains = engine.FindObjectsOfType<Terrain>();

  // Gathered first, drawn after: the shadow map needs every caster before anything is lit.
  for (auto& lists : mOpaque) {
    // Clearing keeps a vector's capacity, so a steady scene soon stops allocating for these lists.
    for (auto& list : lists) list.clear();
  }
  for (auto& lists : mTransparent) {
    for (auto& list : lists) list.clear();
  }
  for (auto& list : mCasters) list.clear();
  auto& seeThrough = mSeeThrough;
  seeThrough.clear();
  mBatch.Clear();
  mPlainBatch.Clear();
  mLavaRects.clear();
  // Poses first: weapons in a figure's hands move with its arms.
  std::vector<FigureJoints> joints;
  joints.reserve(figures.size());
  mCarried.clear();
  for (FigureRenderer* f : figures) {
    joints.push_back(f->Evaluate(f->object().GetComponent<Animator>(), now));
    const Mat4 world = f->object().transform().localToWorldMatrix();
    const Mat4 toLocal = glm::inverse(world);
    for (const auto& [carried, joint] : f->attachments) {
      if (const Object* o = carried.get()) {
        // Read from right to left: from the world into the figure's space, out of the joint's rest
        // pose, into its present pose, and back to the world. With the joint at rest the middle
        // two cancel, and the object stays where its transform puts it.
        mCarried.push_back({o, world * joints.back()[joint] *
                                   glm::inverse(FigureRenderer::Rest()[joint]) * toLocal});
      }
    }
  }
  auto carriedBy = [this](const Object& o) -> const Mat4* {
    const Transform* t = &o.transform();
    // Looks at the object and up to three of its ancestors, so a carried object's child shapes
    // move along with it.
    for (int depth = 0; t != nullptr && depth < 4; ++depth, t = t->parent()) {
      for (const auto& [carried, move] : mCarried) {
        if (carried == &t->object()) return &move;
      }
    }
    return nullptr;
  };
  for (MeshRenderer* mr : engine.FindObjectsOfType<MeshRenderer>()) {
    Shape s{};
    if (!mr->visible || mr->color.a <= 0 || !ShapeOf(*mr, s)) continue;
    if (!mCarried.empty()) {
      if (const Mat4* move = carriedBy(mr->object())) s.model = *move * s.model;
    }
    const glm::mat3 n = glm::inverseTranspose(glm::mat3(s.model));
    const auto layer = static_cast<float>(MaterialLayer(mr->material) + 1);
    const Instance inst{s.model, n[0], n[1], n[2], mr->color, {s.stretch, mr->glow, layer, 0}};
    const Vec3 centre(s.model[3]);
    // Half the shape's extent along each world axis: the unit mesh through the model's rows.
    const Mat4& m = s.model;
    // A box of 2 by 1 by 1 turned 45 degrees about y reaches 0.5 * (2 * 0.71 + 0.71), about 1.06,
    // along x.
    const Vec3 half = 0.5f * Vec3{std::abs(m[0][0]) + std::abs(m[1][0]) + std::abs(m[2][0]),
                                  std::abs(m[0][1]) + std::abs(m[1][1]) + std::abs(m[2][1]),
                                  std::abs(m[0][2]) + std::abs(m[1][2]) + std::abs(m[2][2])};
    if (mr->material == SurfaceMaterial::Lava &&
        static_cast<int>(mLavaRects.size()) < kMaxLavaLights) {
      // Lava lights its surroundings whether or not it is in view.
      mLavaRects.push_back(
          {centre.x - half.x, centre.z - half.z, centre.x + half.x, centre.z + half.z});
    }
    // Bounding sphere of the unit mesh through the model: half its longest axis (a box's corner
    // reaches sqrt(3) of that), plus a capsule's stretch.
    const float axis = std::max({glm::length(Vec3(s.model[0])), glm::length(Vec3(s.model[1])),
                                 glm::length(Vec3(s.model[2]))});
    // 0.87 is half of sqrt(3), rounded up. A capsule 0.5 wide and 2 high has an axis of 0.5 and a
    // stretch of 1.5, so its bound is 0.5 * 2 = 1, half its height.
    const float bound = axis * (s.round ? 0.5f + s.stretch : 0.87f);
    const bool inView = SphereInView(view, centre, bound);
    // Shadow casters out of view still shade what is in it.
    if (!inView && !(mShadows && mr->castShadow && mr->color.a >= 1)) continue;
    int mesh = kBoxMesh;
    if (s.round) {
      const float depth = std::max(glm::dot(centre - view.position, view.forward), 1e-3f);
      const float radius = 0.5f * glm::length(Vec3(s.model[0]));
      // This is a radius in pixels, where AddFigure compares a diameter with twice the same limit.
      const float pixels =
          radius * view.projection[1][1] * 0.5f * static_cast<float>(height) / depth;
      mesh = pixels < kSmallRoundPixels ? kSmallRoundMesh : kRoundMesh;
    }
    if (mr->color.a < 1) {
      seeThrough.push_back({glm::length(centre - view.position), {mesh, inst}});
      continue;
    }
    if (mShadows && mr->castShadow) mCasters[mesh].push_back(inst);
    if (!inView) continue;
    mOpaque[KindOf(inst)][mesh].push_back(inst);
    if (mr->castShadow && !mShadows) {
      AddShadow({centre.x, centre.y - half.y - s.stretch * std::abs(m[1][1]) * 0.5f, centre.z},
                std::max(half.x, half.z));
    }
  }
  for (std::size_t i = 0; i < figures.size(); ++i) {
    // joints runs parallel to figures. Hidden figures were posed as well, because the things
    // attached to them take their placement from the pose.
    if (figures[i]->visible) AddFigure(*figures[i], joints[i], view, height, now);
  }
  for (SpellEffect* e : engine.FindObjectsOfType<SpellEffect>()) {
    if (e->visible) AddEffect(*e, view, height, now);
  }
  for (LineRenderer* line : engine.FindObjectsOfType<LineRenderer>()) {
    if (line->visible()) AddLine(*line, view);
  }
  for (ParticleSystem* system : engine.FindObjectsOfType<ParticleSystem>()) {
    AddParticles(*system, view);
  }

  UpdateLavaMap();
  // Terrains: their GPU copies brought up to date (baked again when painted anew); those that
  // left the scene give theirs back.
  for (auto& m : mTerrains) m->seen = false;
  mDrawTerrains.clear();
  for (Terrain* t : mVisibleTerrains) {
    TerrainMesh& mesh = TerrainFor(*t);
    if (!mesh.baked) BakeTerrain(mesh, *t);
    mDrawTerrains.push_back(&mesh);
  }
  // The entries just collected were marked as seen, so the pointers in mDrawTerrains survive this.
  std::erase_if(mTerrains, [](const auto& m) { return !m->seen || !m->terrain; });
  // Passes with nothing to do are left out: the shadow map when nothing casts a shadow, the
  // bloom when nothing glows.
  if (mShadows) {
    // Without casters the low programs are chosen below and no shadow map is bound.
    mShadows = std::any_of(std::begin(mCasters), std::end(mCasters),
                           [](const auto& casters) { return !casters.empty(); });
  }
  bloom = bloom && SomethingGlows();
  if (mShadows) DrawShadowMap(view);
  // Framebuffer and viewport are set here in either case, because baking and the shadow map leave
  // their own behind.
  if (bloom) {
    mSceneTarget.Resize(width, height, true);
    glBindFramebuffer(GL_FRAMEBUFFER, mSceneTarget.framebuffer.id());
  } else {
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
  }
  glViewport(0, 0, width, height);
  const Color bg = mEnv->backdrop ? mEnv->skyHorizon
                                  : (lens ? lens->backgroundColor : Camera::kDefaultBackground);
  // Alpha starts at 0, which means no glow.
  glClearColor(bg.r, bg.g, bg.b, 0);
  glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);

  glEnable(GL_DEPTH_TEST);
  glDepthFunc(GL_LESS);
  glDepthMask(GL_TRUE);
  glDisable(GL_BLEND);
  glEnable(GL_CULL_FACE);
  glCullFace(GL_BACK);
  // The view's z flip mirrors the screen, so outward faces arrive clockwise.
  glFrontFace(GL_CW);
  glActiveTexture(GL_TEXTURE1);
  glBindTexture(GL_TEXTURE_2D_ARRAY, mMaterials.id());
  glActiveTexture(GL_TEXTURE2);
  glBindTexture(GL_TEXTURE_2D, mShadows ? mShadowMap.id() : 0);
  glActiveTexture(GL_TEXTURE3);
  glBindTexture(GL_TEXTURE_2D, mLavaMap.id());
  glActiveTexture(GL_TEXTURE0);

  // Shapes before the ground, so the ground under pools, walls and figures fails the depth test
  // before it is shaded.
  LitPrograms& programs = ProgramsFor(mShadows ? RenderQuality::High : RenderQuality::Low);
  DrawShapes(mOpaque, programs, view, now);
  DrawTerrains(view, programs, now);

  if (mEnv->backdrop) DrawBackdrop(view);

  // Unlit, blended, not written to depth: shadows, lines, particles. Blob shadows and lines leave
  // the glow alone; effects and particles add their coverage to it.
  glDisable(GL_CULL_FACE);
  glEnable(GL_BLEND);
  glDepthMask(GL_FALSE);
  glEnable(GL_POLYGON_OFFSET_FILL);
  // The negative offset pulls these triangles slightly towards the viewer, so that blobs and rings
  // lying on the ground win the depth test against it.
  glPolygonOffset(-1, -1);
  glUseProgram(mFlat.program.id());
  glUniformMatrix4fv(mFlat.transform, 1, GL_FALSE, &view.viewProjection[0][0]);
  if (!mPlainBatch.empty()) {
    // The second pair of factors applies to alpha: nothing from the source, all of what is there.
    glBlendFuncSeparate(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_ZERO, GL_ONE);
    mPlainBatch.Draw();
  }
  if (!mBatch.empty()) {
    // Here the alpha builds up without passing 1: 0.5 over 0.5 gives 0.5 + 0.5 * 0.5 = 0.75.
    glBlendFuncSeparate(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
    mBatch.Draw();
  }
  glDisable(GL_POLYGON_OFFSET_FILL);

  if (!seeThrough.empty()) {
    // Farthest first, so that nearer shapes blend over those behind them. A stable sort leaves
    // shapes at equal distances in the order they were gathered, and the split below keeps the
    // sorted order within each list.
    std::stable_sort(seeThrough.begin(), seeThrough.end(),
                     [](const auto& a, const auto& b) { return a.first > b.first; });
    for (const auto& [distance, entry] : seeThrough) {
      mTransparent[KindOf(entry.second)][entry.first].push_back(entry.second);
    }
    glEnable(GL_CULL_FACE);
    glBlendFuncSeparate(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_ZERO, GL_ONE);
    DrawShapes(mTransparent, programs, view, now);
    glDisable(GL_CULL_FACE);
  }
  // Depth writes have to be on again before the next frame, because glClear leaves the depth
  // buffer alone while they are off.
  glDepthMask(GL_TRUE);
  glDisable(GL_BLEND);
  glBlendFuncSeparate(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
  // With bloom, the scene's target is still bound on return, so what the caller draws before
  // Present lands in the scene's image.
  mPresentBloom = bloom;
  return view;
}

}  // namespace engine::render
