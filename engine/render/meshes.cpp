#include "engine/render/meshes.h"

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

}  // namespace engine::render
