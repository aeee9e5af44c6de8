// Reads a screenshot back and compares its pixels with expected colours, addressed in screen
// coordinates (pixels, origin bottom left, y up) like the UI's rectangles.
#pragma once

#include "engine/core/math.h"
#include "engine/ui/rect.h"

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace render_testing {

struct Rgb {
  int r = 0, g = 0, b = 0;
  friend bool operator==(const Rgb&, const Rgb&) = default;
};

Rgb ToRgb(const engine::Color& c);
/// `src` drawn with `alpha` over `dst`.
Rgb Blend(const engine::Color& src, float alpha, const engine::Color& dst);
std::string Describe(const Rgb& c);
/// Whether every channel is within `tolerance` (rasterisers round differently).
bool Close(const Rgb& a, const Rgb& b, int tolerance = 2);

class Png {
 public:
  /// Empty (width 0) when the file is missing or not a PNG.
  explicit Png(const std::filesystem::path& path);

  int width() const { return mWidth; }
  int height() const { return mHeight; }
  Rgb At(float x, float yUp) const;
  /// Whether every channel is within `tolerance` of `expected`.
  bool Near(float x, float yUp, const Rgb& expected, int tolerance = 2) const;
  /// Pixels inside `r` for which `pick` holds.
  int Count(const engine::Rect& r, const std::function<bool(const Rgb&)>& pick) const;
  int DistinctColours() const;
  /// The share of the pixels (0..1) that the most common colour covers.
  double LargestColourShare() const;

 private:
  int mWidth = 0;
  int mHeight = 0;
  std::vector<std::uint8_t> mRgba;
};

}  // namespace render_testing
