#include "engine/render/scene_pass.h"

#include "engine/core/camera.h"
#include "engine/core/engine.h"
#include "engine/core/mesh_renderer.h"
#include "engine/core/scene.h"
#include "engine/fx/line_renderer.h"
#include "engine/fx/particle_system.h"
#include "engine/physics/terrain.h"
#include "engine/render/meshes.h"
#include "engine/render/shaders.h"

#include <glm/gtc/matrix_inverse.hpp>
#include <glm/gtc/matrix_transform.hpp>

#include <algorithm>
#include <cmath>
#include <cstddef>

namespace engine::render {

// [SECTION] shape instances

struct ScenePass::Instance {
  Mat4 model;
  Vec3 normal0, normal1, normal2;  // columns of the normal matrix
  Color color;
  float stretch;
};

namespace {

// Vertex work is what a software rasteriser spends most on, so round shapes that cover few
// pixels get a coarse mesh.
constexpr int kRoundSlices = 20;
constexpr int kRoundStacksPerHalf = 7;
constexpr int kSmallRoundSlices = 10;
constexpr int kSmallRoundStacksPerHalf = 4;
constexpr float kSmallRoundPixels = 24;  // projected radius below which the coarse mesh will do
enum MeshIndex { kBoxMesh = 0, kRoundMesh = 1, kSmallRoundMesh = 2 };

struct Shape {
  Mat4 model;     // unit mesh to world
  float stretch;  // capsule half-middle in unit-mesh units
  bool round;
};

/// The unit mesh's placement for a renderer, or false when the shape has no volume.
bool ShapeOf(const MeshRenderer& mr, Shape& out) {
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
      out.stretch = d > 0 ? (h - d) * 0.5f / d : 0;
      out.round = true;
      break;
    }
    case PrimitiveKind::None:
      return false;
  }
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
  auto perInstance = [&](GLuint location, GLint size, std::size_t offset) {
    glEnableVertexAttribArray(location);
    glVertexAttribPointer(location, size, GL_FLOAT, GL_FALSE, istride,
                          reinterpret_cast<void*>(offset));
    glVertexAttribDivisor(location, 1);
  };
  for (GLuint c = 0; c < 4; ++c) {
    perInstance(3 + c, 4, offsetof(Instance, model) + c * sizeof(Vec4));
  }
  perInstance(7, 3, offsetof(Instance, normal0));
  perInstance(8, 3, offsetof(Instance, normal1));
  perInstance(9, 3, offsetof(Instance, normal2));
  perInstance(10, 4, offsetof(Instance, color));
  perInstance(11, 1, offsetof(Instance, stretch));
  glBindVertexArray(0);
  return m;
}

ScenePass::ScenePass(FlatProgram& flat)
    : mFlat(flat),
      mShapeProgram(BuildProgram("shape", shaders::kShapeVertex, shaders::kLitFragment)),
      mTerrainProgram(BuildProgram("terrain", shaders::kTerrainVertex, shaders::kLitFragment)),
      mMeshes{MakeMesh(MakeBoxMesh()), MakeMesh(MakeRoundMesh(kRoundSlices, kRoundStacksPerHalf)),
              MakeMesh(MakeRoundMesh(kSmallRoundSlices, kSmallRoundStacksPerHalf))} {}

ScenePass::~ScenePass() = default;

// [SECTION] terrain

ScenePass::TerrainMesh& ScenePass::TerrainFor(Terrain& terrain) {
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
    fresh->colours = MakeTexture();
    glBindTexture(GL_TEXTURE_2D, fresh->colours.id());
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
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
    auto h = [&](int x, int z) {
      return field.GetHeight(std::clamp(x, 0, n - 1), std::clamp(z, 0, n - 1));
    };
    for (int iz = 0; iz < n; ++iz) {
      for (int ix = 0; ix < n; ++ix) {
        // Smooth normals from the neighbours, so lighting does not show the grid.
        const Vec3 normal = glm::normalize(Vec3{(h(ix - 1, iz) - h(ix + 1, iz)) / (2 * cx), 1,
                                                (h(ix, iz - 1) - h(ix, iz + 1)) / (2 * cz)});
        const Vec3 p{static_cast<float>(ix) * cx, h(ix, iz), static_cast<float>(iz) * cz};
        vertices.push_back({p, normal, {p.x / size.x, p.z / size.z}});
      }
    }
    // The same diagonal as the collision surface, so what is drawn is what characters stand on.
    std::vector<std::uint32_t> indices;
    indices.reserve(static_cast<std::size_t>(n - 1) * (n - 1) * 6);
    for (int iz = 0; iz + 1 < n; ++iz) {
      for (int ix = 0; ix + 1 < n; ++ix) {
        const auto v00 = static_cast<std::uint32_t>(iz * n + ix), v10 = v00 + 1;
        const auto v01 = v00 + static_cast<std::uint32_t>(n), v11 = v01 + 1;
        indices.insert(indices.end(), {v00, v01, v10, v10, v01, v11});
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
    glBufferData(GL_ELEMENT_ARRAY_BUFFER,
                 static_cast<GLsizeiptr>(indices.size() * sizeof(std::uint32_t)), indices.data(),
                 GL_STATIC_DRAW);
    glBindVertexArray(0);
    mesh->indexCount = static_cast<GLsizei>(indices.size());
  }

  // Painted colours: cheap to work out, so done every frame; uploaded only when they change.
  const int cells = terrain.alphamapResolution();
  const auto& layers = terrain.layers();
  std::vector<std::uint8_t> texels(static_cast<std::size_t>(cells) * cells * 4);
  auto byte = [](float v) {
    return static_cast<std::uint8_t>(std::lround(std::clamp(v, 0.0f, 1.0f) * 255));
  };
  for (int row = 0; row < cells; ++row) {
    for (int column = 0; column < cells; ++column) {
      Color c{0, 0, 0, 1};
      float total = 0;
      for (int l = 0; l < static_cast<int>(layers.size()); ++l) {
        const float w = terrain.GetWeight(l, column, row);
        c.r += layers[static_cast<std::size_t>(l)].color.r * w;
        c.g += layers[static_cast<std::size_t>(l)].color.g * w;
        c.b += layers[static_cast<std::size_t>(l)].color.b * w;
        total += w;
      }
      if (total > 0) c = {c.r / total, c.g / total, c.b / total, 1};
      std::uint8_t* t = &texels[(static_cast<std::size_t>(row) * cells + column) * 4];
      t[0] = byte(c.r);
      t[1] = byte(c.g);
      t[2] = byte(c.b);
      t[3] = 255;
    }
  }
  if (texels != mesh->texels) {
    mesh->texels = std::move(texels);
    glBindTexture(GL_TEXTURE_2D, mesh->colours.id());
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, cells, cells, 0, GL_RGBA, GL_UNSIGNED_BYTE,
                 mesh->texels.data());
  }
  return *mesh;
}

void ScenePass::DrawTerrains(Engine& engine, const View& view) {
  for (auto& m : mTerrains) m->seen = false;
  mVisibleTerrains = engine.FindObjectsOfType<Terrain>();
  if (!mVisibleTerrains.empty()) {
    glUseProgram(mTerrainProgram.id());
    SetLightUniforms(mTerrainProgram.id(), view);
    glUniform1f(glGetUniformLocation(mTerrainProgram.id(), "uMapWeight"), 1);
    glUniform1i(glGetUniformLocation(mTerrainProgram.id(), "uColorMap"), 0);
    glActiveTexture(GL_TEXTURE0);
    // Terrain faces up; the grid's winding is not worth a culling rule of its own.
    glDisable(GL_CULL_FACE);
    for (Terrain* t : mVisibleTerrains) {
      TerrainMesh& mesh = TerrainFor(*t);
      // The grid's corner sits at the object's position; rotation and scale do not apply.
      const Mat4 model = glm::translate(Mat4(1), t->transform().position());
      glUniformMatrix4fv(glGetUniformLocation(mTerrainProgram.id(), "uModel"), 1, GL_FALSE,
                         &model[0][0]);
      glBindTexture(GL_TEXTURE_2D, mesh.colours.id());
      glBindVertexArray(mesh.vao.id());
      glDrawElements(GL_TRIANGLES, mesh.indexCount, GL_UNSIGNED_INT, nullptr);
    }
    glBindVertexArray(0);
    glEnable(GL_CULL_FACE);
  }
  // Terrains that left the scene give their GPU copies back.
  std::erase_if(mTerrains, [](const auto& m) { return !m->seen || !m->terrain; });
}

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

// [SECTION] drawing

Object* ScenePass::FindCamera(Engine& engine) {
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

void ScenePass::SetLightUniforms(GLuint program, const View& view) {
  glUniformMatrix4fv(glGetUniformLocation(program, "uViewProjection"), 1, GL_FALSE,
                     &view.viewProjection[0][0]);
  const Vec3 sun = glm::normalize(lighting.sunDirection);
  glUniform3fv(glGetUniformLocation(program, "uSunDirection"), 1, &sun[0]);
  glUniform3fv(glGetUniformLocation(program, "uSunColor"), 1, &lighting.sunColor[0]);
  glUniform3fv(glGetUniformLocation(program, "uSkyAmbient"), 1, &lighting.skyAmbient[0]);
  glUniform3fv(glGetUniformLocation(program, "uGroundAmbient"), 1, &lighting.groundAmbient[0]);
}

void ScenePass::DrawInstances(Mesh& mesh, const std::vector<Instance>& instances) {
  if (instances.empty()) return;
  glBindVertexArray(mesh.vao.id());
  Upload(GL_ARRAY_BUFFER, mesh.instances, instances.data(), instances.size() * sizeof(Instance),
         mesh.instanceCapacity);
  glDrawElementsInstanced(GL_TRIANGLES, mesh.indexCount, GL_UNSIGNED_SHORT, nullptr,
                          static_cast<GLsizei>(instances.size()));
  glBindVertexArray(0);
}

void ScenePass::AddShadow(const Vec3& centre, float radius) {
  Vec3 n;
  const std::optional<float> ground = GroundUnder(centre, n);
  if (!ground || n.y < 0.2f) return;
  // Fades as the shape rises, gone at four of its own widths above the ground.
  const float height = centre.y - *ground;
  const float fade = 1 - std::clamp(height / (radius * 8 + 1e-3f), 0.0f, 1.0f);
  if (fade <= 0) return;
  const float r = radius * (1 + 0.3f * (1 - fade));
  auto at = [&](float dx, float dz) {
    // On the ground's plane through the point below the centre, lifted off it a little.
    return Vec3{centre.x + dx, *ground - (n.x * dx + n.z * dz) / n.y + 0.02f, centre.z + dz};
  };
  mBatch.Quad(at(-r, -r), at(r, -r), at(r, r), at(-r, r), {0, 0, 0, 0.45f * fade}, FlatShape::Blob);
}

// [SECTION] effects

void ScenePass::AddParticles(const ParticleSystem& system, const View& view) {
  for (const Particle& p : system.particles()) {
    if (p.color.a <= 0 || p.size <= 0) continue;
    const Vec3 c = system.WorldPosition(p);
    if (!SphereInView(view, c, p.size)) continue;
    const Vec3 r = view.right * (p.size * 0.5f);
    const Vec3 u = view.up * (p.size * 0.5f);
    mBatch.Quad(c - r - u, c + r - u, c + r + u, c - r + u, p.color, FlatShape::Disc);
  }
}

void ScenePass::AddLine(const LineRenderer& line, const View& view) {
  const int n = line.positionCount();
  if (n < 2) return;
  std::vector<Vec3> points(static_cast<std::size_t>(n));
  for (int i = 0; i < n; ++i) points[static_cast<std::size_t>(i)] = line.WorldPosition(i);
  if (line.loop) points.push_back(points.front());
  // Width and colour run along the line's length, not its point count.
  std::vector<float> along(points.size(), 0);
  for (std::size_t i = 1; i < points.size(); ++i) {
    along[i] = along[i - 1] + glm::length(points[i] - points[i - 1]);
  }
  const float total = along.back() > 0 ? along.back() : 1;
  auto edge = [&](std::size_t i, Vec3& left, Vec3& right, Color& color) {
    const Vec3 prev = points[i > 0 ? i - 1 : i];
    const Vec3 next = points[i + 1 < points.size() ? i + 1 : i];
    Vec3 dir = next - prev;
    if (glm::length(dir) < 1e-6f) dir = view.right;
    // Turned to face the camera: across the line and across the view ray at once.
    Vec3 side = glm::cross(dir, points[i] - view.position);
    side = glm::length(side) < 1e-6f ? view.up : glm::normalize(side);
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
    mBatch.Triangle({l0, {0, 0}, c0, solid}, {r0, {0, 0}, c0, solid}, {r1, {0, 0}, c1, solid});
    mBatch.Triangle({l0, {0, 0}, c0, solid}, {r1, {0, 0}, c1, solid}, {l1, {0, 0}, c1, solid});
    l0 = l1;
    r0 = r1;
    c0 = c1;
  }
}

std::optional<View> ScenePass::Draw(Engine& engine, int width, int height) {
  glViewport(0, 0, width, height);
  Object* cam = FindCamera(engine);
  if (cam == nullptr) {
    glClearColor(0, 0, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    return std::nullopt;
  }
  const Camera* lens = cam->GetComponent<Camera>();
  const View view = MakeView(cam->transform(), lens,
                             static_cast<float>(width) / static_cast<float>(std::max(1, height)));
  const Color bg = lens ? lens->backgroundColor : Camera::kDefaultBackground;
  glClearColor(bg.r, bg.g, bg.b, 1);
  glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);

  glEnable(GL_DEPTH_TEST);
  glDepthFunc(GL_LESS);
  glDepthMask(GL_TRUE);
  glDisable(GL_BLEND);
  glEnable(GL_CULL_FACE);
  glCullFace(GL_BACK);
  // The view's z flip mirrors the screen, so outward faces arrive clockwise.
  glFrontFace(GL_CW);

  DrawTerrains(engine, view);

  // Shapes: opaque ones now, see-through ones after everything else, far to near.
  for (auto& list : mOpaque) list.clear();
  for (auto& list : mTransparent) list.clear();
  std::vector<std::pair<float, std::pair<int, Instance>>> seeThrough;
  mBatch.Clear();
  for (MeshRenderer* mr : engine.FindObjectsOfType<MeshRenderer>()) {
    Shape s{};
    if (!mr->visible || mr->color.a <= 0 || !ShapeOf(*mr, s)) continue;
    const glm::mat3 n = glm::inverseTranspose(glm::mat3(s.model));
    const Instance inst{s.model, n[0], n[1], n[2], mr->color, s.stretch};
    const Vec3 centre(s.model[3]);
    // Bounding sphere of the unit mesh through the model: half its longest axis (a box's corner
    // reaches sqrt(3) of that), plus a capsule's stretch.
    const float axis = std::max({glm::length(Vec3(s.model[0])), glm::length(Vec3(s.model[1])),
                                 glm::length(Vec3(s.model[2]))});
    const float bound = axis * (s.round ? 0.5f + s.stretch : 0.87f);
    if (!SphereInView(view, centre, bound)) continue;
    int mesh = kBoxMesh;
    if (s.round) {
      const float depth = std::max(glm::dot(centre - view.position, view.forward), 1e-3f);
      const float radius = 0.5f * glm::length(Vec3(s.model[0]));
      const float pixels =
          radius * view.projection[1][1] * 0.5f * static_cast<float>(height) / depth;
      mesh = pixels < kSmallRoundPixels ? kSmallRoundMesh : kRoundMesh;
    }
    if (mr->color.a < 1) {
      seeThrough.push_back({glm::length(centre - view.position), {mesh, inst}});
      continue;
    }
    mOpaque[mesh].push_back(inst);
    if (mr->castShadow) {
      // Half the shape's horizontal reach: the unit mesh's extent through the model's x and z rows.
      const Mat4& m = s.model;
      const float reachX = std::abs(m[0][0]) + std::abs(m[1][0]) + std::abs(m[2][0]);
      const float reachZ = std::abs(m[0][2]) + std::abs(m[1][2]) + std::abs(m[2][2]);
      const float halfY = 0.5f * (std::abs(m[0][1]) + std::abs(m[1][1]) + std::abs(m[2][1])) +
                          s.stretch * std::abs(m[1][1]);
      AddShadow({centre.x, centre.y - halfY, centre.z}, 0.5f * std::max(reachX, reachZ));
    }
  }
  glUseProgram(mShapeProgram.id());
  SetLightUniforms(mShapeProgram.id(), view);
  glUniform1f(glGetUniformLocation(mShapeProgram.id(), "uMapWeight"), 0);
  for (int m = 0; m < 3; ++m) DrawInstances(mMeshes[m], mOpaque[m]);

  for (LineRenderer* line : engine.FindObjectsOfType<LineRenderer>()) {
    if (line->visible()) AddLine(*line, view);
  }
  for (ParticleSystem* system : engine.FindObjectsOfType<ParticleSystem>()) {
    AddParticles(*system, view);
  }

  // Unlit, blended, not written to depth: shadows, lines, particles.
  glDisable(GL_CULL_FACE);
  glEnable(GL_BLEND);
  glBlendFuncSeparate(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
  glDepthMask(GL_FALSE);
  if (!mBatch.empty()) {
    glEnable(GL_POLYGON_OFFSET_FILL);
    glPolygonOffset(-1, -1);
    glUseProgram(mFlat.program.id());
    glUniformMatrix4fv(mFlat.transform, 1, GL_FALSE, &view.viewProjection[0][0]);
    mBatch.Draw();
    glDisable(GL_POLYGON_OFFSET_FILL);
  }

  if (!seeThrough.empty()) {
    std::stable_sort(seeThrough.begin(), seeThrough.end(),
                     [](const auto& a, const auto& b) { return a.first > b.first; });
    for (const auto& [distance, entry] : seeThrough) {
      mTransparent[entry.first].push_back(entry.second);
    }
    glEnable(GL_CULL_FACE);
    glUseProgram(mShapeProgram.id());
    for (int m = 0; m < 3; ++m) DrawInstances(mMeshes[m], mTransparent[m]);
    glDisable(GL_CULL_FACE);
  }
  glDepthMask(GL_TRUE);
  glDisable(GL_BLEND);
  return view;
}

}  // namespace engine::render
