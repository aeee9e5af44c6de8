/*
 * Decodes a screenshot into a top-down RGBA buffer and answers questions about its colours. Point
 * lookups and rectangle counts go through one accessor that turns y-up coordinates into buffer
 * rows, while the whole-image statistics walk the buffer directly. Expected colours are quantised
 * to the same 0..255 integers, so both sides compare channel by channel.
 */
#include "tests/render/png_check.h"

#define STB_IMAGE_IMPLEMENTATION
#define STB_IMAGE_STATIC
#include <stb_image.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <map>
#include <set>

namespace render_testing {

Rgb ToRgb(const engine::Color& c) {
  // Rounds to nearest instead of truncating: 0.45 gives 114.75, hence 115.
  auto q = [](float v) { return static_cast<int>(std::lround(std::clamp(v, 0.0f, 1.0f) * 255)); };
  return {q(c.r), q(c.g), q(c.b)};
}

Rgb Blend(const engine::Color& src, float alpha, const engine::Color& dst) {
  return ToRgb({src.r * alpha + dst.r * (1 - alpha), src.g * alpha + dst.g * (1 - alpha),
                src.b * alpha + dst.b * (1 - alpha), 1});
}

std::string Describe(const Rgb& c) {
  return "(" + std::to_string(c.r) + ", " + std::to_string(c.g) + ", " + std::to_string(c.b) + ")";
}

bool Close(const Rgb& a, const Rgb& b, int tolerance) {
  return std::abs(a.r - b.r) <= tolerance && std::abs(a.g - b.g) <= tolerance &&
         std::abs(a.b - b.b) <= tolerance;
}

Png::Png(const std::filesystem::path& path) {
  int channels = 0;
  // The final 4 forces four channels whatever the file holds; the pixel offsets elsewhere rely on
  // that stride.
  unsigned char* data = stbi_load(path.c_str(), &mWidth, &mHeight, &channels, 4);
  if (data == nullptr) {
    mWidth = mHeight = 0;
    return;
  }
  mRgba.assign(data, data + static_cast<std::size_t>(mWidth) * mHeight * 4);
  stbi_image_free(data);
}

Rgb Png::At(float x, float yUp) const {
  const int px = std::clamp(static_cast<int>(std::floor(x)), 0, mWidth - 1);
  // Rows are stored top first: at height 360, yUp 0 reads row 359. Points outside land on the
  // nearest edge pixel.
  const int row = std::clamp(mHeight - 1 - static_cast<int>(std::floor(yUp)), 0, mHeight - 1);
  const std::uint8_t* p = &mRgba[(static_cast<std::size_t>(row) * mWidth + px) * 4];
  return {p[0], p[1], p[2]};
}

bool Png::Near(float x, float yUp, const Rgb& e, int tolerance) const {
  return Close(At(x, yUp), e, tolerance);
}

int Png::Count(const engine::Rect& r, const std::function<bool(const Rgb&)>& pick) const {
  int n = 0;
  // Counts only pixels wholly inside: y 10.4 with height 5 visits rows 11 to 14.
  for (int y = static_cast<int>(std::ceil(r.y)); y < static_cast<int>(r.y + r.height); ++y) {
    for (int x = static_cast<int>(std::ceil(r.x)); x < static_cast<int>(r.x + r.width); ++x) {
      if (pick(At(static_cast<float>(x), static_cast<float>(y)))) ++n;
    }
  }
  return n;
}

int Png::DistinctColours() const {
  std::set<std::uint32_t> seen;
  for (std::size_t i = 0; i + 3 < mRgba.size(); i += 4) {
    // Packs RGB into one key, leaving alpha out.
    seen.insert(static_cast<std::uint32_t>(mRgba[i]) << 16 | mRgba[i + 1] << 8 | mRgba[i + 2]);
  }
  return static_cast<int>(seen.size());
}

double Png::LargestColourShare() const {
  std::map<std::uint32_t, int> counts;
  int largest = 0;
  for (std::size_t i = 0; i + 3 < mRgba.size(); i += 4) {
    largest = std::max(
        largest,
        ++counts[static_cast<std::uint32_t>(mRgba[i]) << 16 | mRgba[i + 1] << 8 | mRgba[i + 2]]);
  }
  return mRgba.empty() ? 0 : static_cast<double>(largest) / static_cast<double>(mRgba.size() / 4);
}

}  // namespace render_testing
