#include "engine/render/meshes.h"

#include <glm/geometric.hpp>

#include <cmath>
#include <numbers>

namespace engine::render {

MeshData MakeBoxMesh() {
  struct Face {
    Vec3 n, u, v;  // cross(u, v) == n, so the corners below run counter-clockwise about n
  };
  static constexpr Face kFaces[] = {
      {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}}, {{-1, 0, 0}, {0, 0, 1}, {0, 1, 0}},
      {{0, 1, 0}, {0, 0, 1}, {1, 0, 0}}, {{0, -1, 0}, {1, 0, 0}, {0, 0, 1}},
      {{0, 0, 1}, {1, 0, 0}, {0, 1, 0}}, {{0, 0, -1}, {0, 1, 0}, {1, 0, 0}},
  };
  MeshData mesh;
  for (const Face& f : kFaces) {
    const auto base = static_cast<std::uint16_t>(mesh.vertices.size());
    const Vec3 c = f.n * 0.5f;
    mesh.vertices.push_back({c + (-f.u - f.v) * 0.5f, f.n});
    mesh.vertices.push_back({c + (f.u - f.v) * 0.5f, f.n});
    mesh.vertices.push_back({c + (f.u + f.v) * 0.5f, f.n});
    mesh.vertices.push_back({c + (-f.u + f.v) * 0.5f, f.n});
    for (int i : {0, 1, 2, 0, 2, 3}) mesh.indices.push_back(static_cast<std::uint16_t>(base + i));
  }
  return mesh;
}

MeshData MakeRoundMesh(int slices, int stacksPerHalf) {
  MeshData mesh;
  const int ringSize = slices + 1;  // the seam vertex is doubled so every ring closes
  const float pi = std::numbers::pi_v<float>;
  // Rings run from the top pole down; the equator ring appears twice, once per hemisphere.
  for (int half = 0; half < 2; ++half) {
    const float stretch = half == 0 ? 1.0f : -1.0f;
    const int firstRing = static_cast<int>(mesh.vertices.size()) / ringSize;
    for (int r = 0; r <= stacksPerHalf; ++r) {
      const float t = static_cast<float>(r) / static_cast<float>(stacksPerHalf);
      const float lat = half == 0 ? pi / 2 * (1 - t) : -pi / 2 * t;
      for (int s = 0; s <= slices; ++s) {
        const float lon = 2 * pi * static_cast<float>(s) / static_cast<float>(slices);
        const Vec3 n{std::cos(lat) * std::cos(lon), std::sin(lat), std::cos(lat) * std::sin(lon)};
        mesh.vertices.push_back({n * 0.5f, n, stretch});
      }
    }
    for (int r = 0; r < stacksPerHalf; ++r) {
      for (int s = 0; s < slices; ++s) {
        const int a = (firstRing + r) * ringSize + s;
        const int b = a + 1;
        const int c = a + ringSize;
        const int d = c + 1;
        for (int i : {a, b, d, a, d, c}) mesh.indices.push_back(static_cast<std::uint16_t>(i));
      }
    }
  }
  // The band joining the two equator rings: flat while a sphere, the capsule's side when
  // stretched.
  const int upper = stacksPerHalf * ringSize;
  const int lower = (stacksPerHalf + 1) * ringSize;
  for (int s = 0; s < slices; ++s) {
    const int a = upper + s, b = a + 1, c = lower + s, d = c + 1;
    for (int i : {a, b, d, a, d, c}) mesh.indices.push_back(static_cast<std::uint16_t>(i));
  }
  return mesh;
}

namespace {

/// Side rings from `top` to `bottom` radius (0 for an apex) with caps where the radius is not 0.
MeshData MakeLathe(int slices, float top, float bottom) {
  MeshData mesh;
  const float pi = std::numbers::pi_v<float>;
  const int ringSize = slices + 1;
  // Side normal tilts up as the side narrows towards the top.
  const float slope = bottom - top;  // over a height of 1
  for (int ring = 0; ring < 2; ++ring) {
    const float y = ring == 0 ? 0.5f : -0.5f;
    const float r = (ring == 0 ? top : bottom) * 0.5f;
    for (int s = 0; s <= slices; ++s) {
      const float lon = 2 * pi * static_cast<float>(s) / static_cast<float>(slices);
      const Vec3 n = glm::normalize(Vec3{std::cos(lon), slope * 0.5f, std::sin(lon)});
      mesh.vertices.push_back({{std::cos(lon) * r, y, std::sin(lon) * r}, n});
    }
  }
  for (int s = 0; s < slices; ++s) {
    const int a = s, b = s + 1, c = s + ringSize, d = c + 1;
    for (int i : {a, b, d, a, d, c}) mesh.indices.push_back(static_cast<std::uint16_t>(i));
  }
  auto cap = [&](float y, float radius, bool up) {
    if (radius <= 0) return;
    const auto centre = static_cast<std::uint16_t>(mesh.vertices.size());
    const Vec3 n{0, up ? 1.0f : -1.0f, 0};
    mesh.vertices.push_back({{0, y, 0}, n});
    for (int s = 0; s <= slices; ++s) {
      const float lon = 2 * pi * static_cast<float>(s) / static_cast<float>(slices);
      mesh.vertices.push_back(
          {{std::cos(lon) * radius * 0.5f, y, std::sin(lon) * radius * 0.5f}, n});
    }
    for (int s = 0; s < slices; ++s) {
      const auto p = static_cast<std::uint16_t>(centre + 1 + s);
      const auto q = static_cast<std::uint16_t>(p + 1);
      // Counter-clockwise about the cap's normal.
      if (up) {
        mesh.indices.insert(mesh.indices.end(), {centre, q, p});
      } else {
        mesh.indices.insert(mesh.indices.end(), {centre, p, q});
      }
    }
  };
  cap(0.5f, top, true);
  cap(-0.5f, bottom, false);
  return mesh;
}

}  // namespace

MeshData MakeConeMesh(int slices) { return MakeLathe(slices, 0, 1); }

MeshData MakeCylinderMesh(int slices) { return MakeLathe(slices, 1, 1); }

}  // namespace engine::render
