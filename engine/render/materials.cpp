#include "engine/render/materials.h"

#include "engine/core/math.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace engine::render {

namespace {

// [SECTION] tileable noise: every function repeats over the unit square, so textures tile.

std::uint32_t HashInt(int x, int y, int seed) {
  auto h = static_cast<std::uint32_t>(x) * 0x8da6b343u ^
           static_cast<std::uint32_t>(y) * 0xd8163841u ^
           static_cast<std::uint32_t>(seed) * 0xcb1ab31fu;
  h ^= h >> 15;
  h *= 0x2c1b3c6du;
  h ^= h >> 12;
  h *= 0x297a2d39u;
  h ^= h >> 15;
  return h;
}

float Hash01(int x, int y, int seed) {
  return static_cast<float>(HashInt(x, y, seed) & 0xffffffu) / static_cast<float>(0x1000000);
}

int Wrap(int i, int period) { return ((i % period) + period) % period; }

/// Smooth value noise in [0, 1] over `period` lattice cells per unit.
float Noise(float u, float v, int period, int seed) {
  const float x = u * static_cast<float>(period), y = v * static_cast<float>(period);
  const int x0 = static_cast<int>(std::floor(x)), y0 = static_cast<int>(std::floor(y));
  const float fx = x - static_cast<float>(x0), fy = y - static_cast<float>(y0);
  const float sx = fx * fx * (3 - 2 * fx), sy = fy * fy * (3 - 2 * fy);
  auto at = [&](int dx, int dy) {
    return Hash01(Wrap(x0 + dx, period), Wrap(y0 + dy, period), seed);
  };
  const float a = at(0, 0) + (at(1, 0) - at(0, 0)) * sx;
  const float b = at(0, 1) + (at(1, 1) - at(0, 1)) * sx;
  return a + (b - a) * sy;
}

/// Fractal sum of `octaves` noises, each twice as fine and half as strong; in [0, 1].
float Fbm(float u, float v, int period, int octaves, int seed) {
  float sum = 0, weight = 0.5f, total = 0;
  for (int o = 0; o < octaves; ++o) {
    sum += weight * Noise(u, v, period << o, seed + o * 131);
    total += weight;
    weight *= 0.5f;
  }
  return sum / total;
}

struct Cell {
  float f1 = 1e9f;  // distance to the nearest point, in cell units
  float f2 = 1e9f;  // to the second nearest
  std::uint32_t id = 0;
};

/// Jittered points, one per cell of a `cells` x `cells` grid.
Cell Voronoi(float u, float v, int cells, int seed, float jitter = 0.85f) {
  const float x = u * static_cast<float>(cells), y = v * static_cast<float>(cells);
  const int cx = static_cast<int>(std::floor(x)), cy = static_cast<int>(std::floor(y));
  Cell c;
  for (int dy = -1; dy <= 1; ++dy) {
    for (int dx = -1; dx <= 1; ++dx) {
      const int gx = Wrap(cx + dx, cells), gy = Wrap(cy + dy, cells);
      const float px = static_cast<float>(cx + dx) + 0.5f + (Hash01(gx, gy, seed) - 0.5f) * jitter;
      const float py =
          static_cast<float>(cy + dy) + 0.5f + (Hash01(gx, gy, seed + 7) - 0.5f) * jitter;
      const float d = std::hypot(px - x, py - y);
      if (d < c.f1) {
        c.f2 = c.f1;
        c.f1 = d;
        c.id = HashInt(gx, gy, seed + 3);
      } else if (d < c.f2) {
        c.f2 = d;
      }
    }
  }
  return c;
}

float Smooth(float e0, float e1, float x) {
  const float t = Clamp01((x - e0) / (e1 - e0));
  return t * t * (3 - 2 * t);
}

Vec3 Mix(const Vec3& a, const Vec3& b, float t) { return a + (b - a) * t; }

// [SECTION] the materials. Each returns the detail factor (1 keeps the surface's colour) and a
// glow for (u, v) in the unit square.

struct Texel {
  Vec3 factor{1};
  float glow = 0;
};

/// (u, v) pushed about by noise, so cell patterns lose their regularity.
Vec2 Warp(float u, float v, float amount, int seed) {
  return {u + amount * (Fbm(u, v, 4, 3, seed) - 0.5f),
          v + amount * (Fbm(u, v, 4, 3, seed + 17) - 0.5f)};
}

Texel Basalt(float u, float v) {
  const float grain = Fbm(u, v, 16, 5, 11);
  Vec3 f(0.8f + 0.45f * grain);
  // Paler drifts of ash where a broad noise is high, speckled.
  const float ash = Smooth(0.55f, 0.72f, Fbm(u, v, 2, 3, 21) + 0.12f * (grain - 0.5f));
  f = Mix(f, Vec3{1.3f, 1.25f, 1.22f} * (0.85f + 0.3f * Noise(u, v, 64, 23)), ash);
  // Fissures: a warped cell network, glowing faintly in a few places the ash does not cover.
  const Vec2 w = Warp(u, v, 0.35f, 25);
  const Cell c = Voronoi(w.x, w.y, 3, 31);
  const float crack = 1 - Smooth(0.0f, 0.05f, c.f2 - c.f1);
  const float hot = crack * (1 - ash) * Smooth(0.55f, 0.75f, Noise(u, v, 3, 41));
  f = Mix(f, Vec3(0.45f), crack * 0.6f);
  return {f, hot * 0.9f};
}

Texel Lava(float u, float v) {
  // Not a detail factor: flow fields and cracks the lava shader reads itself.
  const Vec2 w = Warp(u, v, 0.3f, 53);
  const Cell c = Voronoi(w.x, w.y, 4, 51);
  const float crack = 1 - Smooth(0.0f, 0.09f, c.f2 - c.f1);
  return {{Fbm(u, v, 3, 4, 61) * 2, Fbm(u, v, 4, 4, 71) * 2, crack * 2}, 0};
}

Texel Snow(float u, float v) {
  const float drift = Fbm(u, v, 4, 4, 81);
  const float fine = Noise(u, v, 64, 83);
  Vec3 f = Mix(Vec3{0.86f, 0.9f, 1.0f}, Vec3{1.06f, 1.05f, 1.03f}, Smooth(0.3f, 0.7f, drift));
  f *= 0.97f + 0.06f * fine;
  // A few glints where the fine noise peaks.
  if (Hash01(static_cast<int>(u * 256), static_cast<int>(v * 256), 85) > 0.992f) f = Vec3(1.25f);
  return {f, 0};
}

Texel Ice(float u, float v) {
  const float depth = Fbm(u, v, 3, 4, 91);
  Vec3 f = Mix(Vec3{0.72f, 0.85f, 1.02f}, Vec3{1.1f, 1.1f, 1.08f}, depth);
  // White fractures of two sizes and long streaks of frost.
  const Vec2 w = Warp(u, v, 0.4f, 92);
  const Cell big = Voronoi(w.x, w.y, 2, 93, 1.0f);
  const Cell small = Voronoi(w.x, w.y, 5, 95, 1.0f);
  // Only some of the fine cracks show: where a broad noise lets them.
  const float crack = std::max(0.8f * (1 - Smooth(0.0f, 0.025f, big.f2 - big.f1)),
                               0.4f * (1 - Smooth(0.0f, 0.03f, small.f2 - small.f1)) *
                                   Smooth(0.5f, 0.7f, Noise(u, v, 3, 96)));
  const float streak = Smooth(0.65f, 0.9f, Fbm(u, v * 0.25f, 8, 2, 97));
  f = Mix(f, Vec3(1.25f), std::max(crack, streak * 0.35f));
  return {f, 0};
}

Texel Grass(float u, float v) {
  const float patch = Fbm(u, v, 4, 3, 101);
  const float blades = Fbm(u, v, 48, 2, 103);
  Vec3 f = Mix(Vec3{0.7f, 0.85f, 0.6f}, Vec3{1.25f, 1.15f, 0.8f}, Smooth(0.35f, 0.75f, patch));
  f *= 0.7f + 0.6f * blades;
  // Flecks of dry grass and small flowers.
  const float fleck = Hash01(static_cast<int>(u * 128), static_cast<int>(v * 128), 105);
  if (fleck > 0.985f) f = Vec3{1.8f, 1.6f, 0.9f};
  return {f, 0};
}

Texel Flagstone(float u, float v) {
  // Irregular slabs: each cell its own tone, worn edges, dark joints with moss in them.
  const float wu = u + 0.03f * (Noise(u, v, 8, 111) - 0.5f);
  const float wv = v + 0.03f * (Noise(u, v, 8, 113) - 0.5f);
  const Cell c = Voronoi(wu, wv, 5, 115, 0.7f);
  const float tone = 0.8f + 0.4f * static_cast<float>(c.id & 0xff) / 255.0f;
  const float grain = Fbm(u, v, 24, 3, 117);
  Vec3 f = Vec3(tone * (0.85f + 0.3f * grain));
  const float gap = c.f2 - c.f1;
  const float joint = 1 - Smooth(0.03f, 0.09f, gap);
  const float wear = 1 - Smooth(0.09f, 0.2f, gap);
  f *= 1 - 0.15f * wear;
  const Vec3 moss = Vec3{0.65f, 0.95f, 0.45f} * (0.6f + 0.5f * grain);
  return {Mix(f, Mix(Vec3(0.35f), moss, Noise(u, v, 6, 119)), joint), 0};
}

Texel Sand(float u, float v) {
  // Wind ripples bent by noise, over a fine grain.
  const float bend = Fbm(u, v, 3, 3, 121);
  const float ripple =
      0.5f + 0.5f * std::sin((v * 22 + bend * 3.0f + u * 3) * 2 * std::numbers::pi_v<float>);
  const float grain = Noise(u, v, 96, 123);
  const Vec3 f = Vec3{1.0f, 0.98f, 0.95f} * (0.86f + 0.16f * ripple + 0.1f * (grain - 0.5f)) *
                 (0.92f + 0.16f * Fbm(u, v, 4, 2, 125));
  return {f, 0};
}

Texel Water(float u, float v) {
  const float swell = Fbm(u, v, 4, 4, 131);
  const Vec2 w = Warp(u, v, 0.5f, 132);
  const Cell c = Voronoi(w.x, w.y, 6, 133, 1.0f);
  // Faint caustic lines and darker depths.
  const float caustic = (1 - Smooth(0.0f, 0.08f, c.f2 - c.f1)) * (0.4f + 0.6f * swell);
  const Vec3 f = Mix(Vec3{0.78f, 0.86f, 0.95f}, Vec3{1.08f, 1.1f, 1.08f}, swell) +
                 Vec3{0.2f, 0.24f, 0.22f} * caustic;
  return {f, 0};
}

Texel Rock(float u, float v) {
  const float grain = Fbm(u, v, 8, 5, 141);
  // Strata: bands along v, bent by noise.
  const float strata = 0.5f + 0.5f * std::sin((v * 9 + grain * 2) * 2 * std::numbers::pi_v<float>);
  const Cell c = Voronoi(u, v, 5, 143);
  const float crack = 1 - Smooth(0.0f, 0.04f, c.f2 - c.f1);
  Vec3 f(0.7f + 0.55f * grain + 0.12f * strata);
  f = Mix(f, Vec3(0.4f), crack * 0.7f);
  return {f, 0};
}

Texel Masonry(float u, float v) {
  // Blocks in courses, every other course shifted by half a block.
  constexpr int kRows = 4, kColumns = 3;
  const float y = v * kRows;
  const int row = static_cast<int>(std::floor(y));
  const float x = u * kColumns + (row % 2 ? 0.5f : 0.0f);
  const int column = static_cast<int>(std::floor(x));
  const float fx = x - static_cast<float>(column), fy = y - static_cast<float>(row);
  const float edge = std::min({fx, 1 - fx, (fy)*0.75f, (1 - fy) * 0.75f});
  const float tone = 0.82f + 0.3f * Hash01(Wrap(column, kColumns), Wrap(row, kRows), 151);
  const float grain = Fbm(u, v, 16, 4, 153);
  Vec3 f(tone * (0.8f + 0.4f * grain));
  f *= 0.8f + 0.2f * Smooth(0.02f, 0.09f, edge);  // chipped, darker edges
  return {Mix(Vec3(0.45f), f, Smooth(0.012f, 0.03f, edge)), 0};
}

Texel Bark(float u, float v) {
  // Fibres along v, wavy, with darker furrows.
  const float wave = Noise(u, v, 4, 161);
  const float fibre = Noise(u * 1 + wave * 0.1f, v, 32, 163);
  const float furrow = Smooth(0.55f, 0.8f, Noise(u + wave * 0.05f, v * 0.25f, 12, 165));
  const Vec3 f =
      Vec3(0.75f + 0.5f * fibre) * (1 - 0.45f * furrow) * (0.9f + 0.2f * Fbm(u, v, 8, 2, 167));
  return {f, 0};
}

Texel Sample(SurfaceMaterial m, float u, float v) {
  switch (m) {
    case SurfaceMaterial::Basalt:
      return Basalt(u, v);
    case SurfaceMaterial::Lava:
      return Lava(u, v);
    case SurfaceMaterial::Snow:
      return Snow(u, v);
    case SurfaceMaterial::Ice:
      return Ice(u, v);
    case SurfaceMaterial::Grass:
      return Grass(u, v);
    case SurfaceMaterial::Flagstone:
      return Flagstone(u, v);
    case SurfaceMaterial::Sand:
      return Sand(u, v);
    case SurfaceMaterial::Water:
      return Water(u, v);
    case SurfaceMaterial::Rock:
      return Rock(u, v);
    case SurfaceMaterial::Masonry:
      return Masonry(u, v);
    case SurfaceMaterial::Bark:
      return Bark(u, v);
    case SurfaceMaterial::Plain:
      break;
  }
  return {};
}

}  // namespace

std::vector<std::uint8_t> MaterialTexels(SurfaceMaterial material) {
  if (material == SurfaceMaterial::Plain) return {};
  constexpr int n = kMaterialTextureSize;
  std::vector<std::uint8_t> texels(static_cast<std::size_t>(n) * n * 4);
  auto byte = [](float v) {
    return static_cast<std::uint8_t>(std::lround(std::clamp(v, 0.0f, 1.0f) * 255));
  };
  for (int y = 0; y < n; ++y) {
    for (int x = 0; x < n; ++x) {
      const Texel t =
          Sample(material, (static_cast<float>(x) + 0.5f) / n, (static_cast<float>(y) + 0.5f) / n);
      std::uint8_t* p = &texels[(static_cast<std::size_t>(y) * n + x) * 4];
      p[0] = byte(t.factor.x * 0.5f);
      p[1] = byte(t.factor.y * 0.5f);
      p[2] = byte(t.factor.z * 0.5f);
      p[3] = byte(t.glow);
    }
  }
  return texels;
}

Texture MakeMaterialTextures() {
  Texture texture = MakeTexture();
  constexpr int n = kMaterialTextureSize;
  constexpr int layers = kSurfaceMaterialCount - 1;
  glBindTexture(GL_TEXTURE_2D_ARRAY, texture.id());
  glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
  glTexImage3D(GL_TEXTURE_2D_ARRAY, 0, GL_RGBA8, n, n, layers, 0, GL_RGBA, GL_UNSIGNED_BYTE,
               nullptr);
  for (int m = 1; m < kSurfaceMaterialCount; ++m) {
    const auto texels = MaterialTexels(static_cast<SurfaceMaterial>(m));
    glTexSubImage3D(GL_TEXTURE_2D_ARRAY, 0, 0, 0, m - 1, n, n, 1, GL_RGBA, GL_UNSIGNED_BYTE,
                    texels.data());
  }
  glGenerateMipmap(GL_TEXTURE_2D_ARRAY);
  // Nearest mip level, filtered within it: half the fetches of trilinear, which a software
  // rasteriser feels on every ground pixel.
  glTexParameteri(GL_TEXTURE_2D_ARRAY, GL_TEXTURE_MIN_FILTER, GL_LINEAR_MIPMAP_NEAREST);
  glTexParameteri(GL_TEXTURE_2D_ARRAY, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
  glTexParameteri(GL_TEXTURE_2D_ARRAY, GL_TEXTURE_WRAP_S, GL_REPEAT);
  glTexParameteri(GL_TEXTURE_2D_ARRAY, GL_TEXTURE_WRAP_T, GL_REPEAT);
  glBindTexture(GL_TEXTURE_2D_ARRAY, 0);
  return texture;
}

}  // namespace engine::render
