// A TrueType font rasterised on demand into one glyph atlas with stb_truetype. Sizes are rounded
// to a few buckets and glyphs are scaled from the nearest one, so text that tweens its scale does
// not fill the atlas. CPU only (the UI pass uploads the atlas); not thread-safe.
#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <string_view>
#include <vector>

namespace engine::render {

/// One glyph placed at a pen position: pixel corners (y down) and atlas coordinates.
struct GlyphQuad {
  float x0, y0, x1, y1;
  float u0, v0, u1, v1;
};

struct LineMetrics {
  float ascent;      // baseline below the line's top, pixels
  float descent;     // bottom below the baseline, pixels (positive)
  float lineHeight;  // baseline to baseline
};

class Font {
 public:
  /// Loads a TrueType file; throws std::runtime_error naming the path when it cannot be read or
  /// is not a font.
  explicit Font(const std::filesystem::path& path);
  ~Font();
  Font(const Font&) = delete;
  Font& operator=(const Font&) = delete;

  /// The font to use when none is named: $ARCANE_FONT, a "fonts/DejaVuSans.ttf" next to the
  /// running binary, then the system's DejaVu Sans. Empty when none of them exists.
  static std::filesystem::path FindDefault();

  LineMetrics Metrics(float pixelHeight);
  /// Horizontal advance of `codepoint` at `pixelHeight`.
  float Advance(char32_t codepoint, float pixelHeight);
  /// The quad of `codepoint` with the pen at (`x`, `baseline`).
  GlyphQuad Quad(char32_t codepoint, float pixelHeight, float x, float baseline);

  const std::vector<std::uint8_t>& atlas() const { return mAtlas; }
  int atlasSize() const { return kAtlasSize; }
  /// Changes whenever atlas pixels change, so the GPU copy knows to refresh.
  std::uint64_t atlasVersion() const { return mAtlasVersion; }

  /// The bucket a requested pixel height is rasterised at.
  static int BucketFor(float pixelHeight);

 private:
  static constexpr int kAtlasSize = 2048;
  struct Bucket;
  Bucket& BucketAt(float pixelHeight);
  /// The glyph's slot in its bucket; codepoints outside the packed ranges map to '?'.
  static int SlotOf(char32_t codepoint);

  std::vector<unsigned char> mFile;
  struct Info;
  std::unique_ptr<Info> mInfo;
  std::vector<std::uint8_t> mAtlas;
  std::uint64_t mAtlasVersion = 1;
  std::map<int, std::unique_ptr<Bucket>> mBuckets;
};

/// Decodes one UTF-8 sequence at `i` and moves past it; malformed input gives U+FFFD.
char32_t NextCodepoint(std::string_view text, std::size_t& i);

}  // namespace engine::render
