#include "engine/render/scene_pass.h"

#include "engine/core/camera.h"
#include "engine/core/engine.h"
#include "engine/core/mesh_renderer.h"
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

constexpr int kRoundSlices = 24;
constexpr int kRoundStacksPerHalf = 8;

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
      mBox(MakeMesh(MakeBoxMesh())),
      mRound(MakeMesh(MakeRoundMesh(kRoundSlices, kRoundStacksPerHalf))) {}

ScenePass::~ScenePass() = default;

// [SECTION] drawing

Object* ScenePass::FindCamera() {
  Object* cam = mCamera.get();
  // Looked up again only when the cached one goes away, so the tag search is not per frame.
  if (cam == nullptr || !cam->activeInHierarchy() || !cam->CompareTag("MainCamera")) {
    cam = Object::FindWithTag("MainCamera");
    mCamera = cam;
  }
  return cam;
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

std::optional<View> ScenePass::Draw(Engine& engine, int width, int height) {
  glViewport(0, 0, width, height);
  Object* cam = FindCamera();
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
  glEnable(GL_CULL_FACE);
  glCullFace(GL_BACK);
  // The view's z flip mirrors the screen, so outward faces arrive clockwise.
  glFrontFace(GL_CW);
  glDisable(GL_BLEND);

  // Shapes, split into opaque and see-through (drawn last, far to near).
  for (auto& list : mOpaque) list.clear();
  for (auto& list : mTransparent) list.clear();
  std::vector<std::pair<float, std::pair<int, Instance>>> seeThrough;
  mBatch.Clear();
  for (MeshRenderer* mr : engine.FindObjectsOfType<MeshRenderer>()) {
    Shape s{};
    if (!mr->visible || mr->color.a <= 0 || !ShapeOf(*mr, s)) continue;
    const glm::mat3 n = glm::inverseTranspose(glm::mat3(s.model));
    const Instance inst{s.model, n[0], n[1], n[2], mr->color, s.stretch};
    const int mesh = s.round ? 1 : 0;
    if (mr->color.a < 1) {
      const Vec3 centre(s.model[3]);
      seeThrough.push_back({glm::length(centre - view.position), {mesh, inst}});
    } else {
      mOpaque[mesh].push_back(inst);
    }
  }
  glUseProgram(mShapeProgram.id());
  SetLightUniforms(mShapeProgram.id(), view);
  DrawInstances(mBox, mOpaque[0]);
  DrawInstances(mRound, mOpaque[1]);

  if (!seeThrough.empty()) {
    std::stable_sort(seeThrough.begin(), seeThrough.end(),
                     [](const auto& a, const auto& b) { return a.first > b.first; });
    for (const auto& [distance, entry] : seeThrough)
      mTransparent[entry.first].push_back(entry.second);
    glEnable(GL_BLEND);
    glBlendFuncSeparate(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
    glDepthMask(GL_FALSE);
    glUseProgram(mShapeProgram.id());
    DrawInstances(mBox, mTransparent[0]);
    DrawInstances(mRound, mTransparent[1]);
    glDepthMask(GL_TRUE);
    glDisable(GL_BLEND);
  }
  glDisable(GL_CULL_FACE);
  return view;
}

}  // namespace engine::render
