/*
 * Rasterises a TrueType font into one shared atlas and answers metric, advance and quad queries
 * from it. A requested height is rounded to a size bucket, whose glyphs are packed on first use
 * and then scaled to the exact height. When the atlas is full it is wiped and the buckets are
 * dropped, so quads and bucket references must not be kept across lookups. The UTF-8 decoder at
 * the end supplies the code points that these lookups take.
 */
#include "engine/render/font.h"

#define STB_TRUETYPE_IMPLEMENTATION
#define STBTT_STATIC
#include <stb_truetype.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <stdexcept>

namespace engine::render {

namespace {

// Basic Latin and Latin-1 + Latin Extended-A: every name the game generates or a player types on
// a European keyboard. Anything else shows as '?'.
struct Range {
  char32_t first;
  int count;
};
constexpr std::array<Range, 2> kRanges{{{32, 95}, {160, 224}}};
// Must equal the sum of the counts in kRanges, since it sizes the glyph table that SlotOf indexes.
constexpr int kGlyphCount = 95 + 224;

}  // namespace

struct Font::Info {
  stbtt_fontinfo font;
  stbtt_pack_context pack;
  bool packing = false;
};

struct Font::Bucket {
  int pixels = 0;
  std::array<stbtt_packedchar, kGlyphCount> glyphs{};
  float scale = 0;  // font units to pixels at this bucket
};

// stb_truetype does not copy the font data but reads from mFile on later calls, so those bytes
// must stay in place as long as the font is used.
Font::Font(const std::filesystem::path& path) : mInfo(std::make_unique<Info>()) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw std::runtime_error("font \"" + path.string() + "\" cannot be read");
  mFile.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  const int offset = stbtt_GetFontOffsetForIndex(mFile.data(), 0);
  if (mFile.empty() || offset < 0 || !stbtt_InitFont(&mInfo->font, mFile.data(), offset)) {
    throw std::runtime_error("font \"" + path.string() + "\" is not a TrueType font");
  }
  mAtlas.assign(static_cast<std::size_t>(kAtlasSize) * kAtlasSize, 0);
}

Font::~Font() {
  if (mInfo && mInfo->packing) stbtt_PackEnd(&mInfo->pack);
}

// The first regular file wins: the environment variable, then a font beside the executable, then
// the system copy. The result is an empty path if none exists.
std::filesystem::path Font::FindDefault() {
  std::vector<std::filesystem::path> candidates;
  if (const char* env = std::getenv("ARCANE_FONT"); env && *env) candidates.emplace_back(env);
  std::error_code ec;
  const auto exe = std::filesystem::read_symlink("/proc/self/exe", ec);
  if (!ec) candidates.push_back(exe.parent_path() / "fonts" / "DejaVuSans.ttf");
  candidates.emplace_back("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf");
  for (const auto& c : candidates) {
    if (std::filesystem::is_regular_file(c, ec)) return c;
  }
  return {};
}

// Rounds up, so glyphs are normally shrunk rather than enlarged: 30 gives 32 (step 4) and 50 gives
// 56 (step 8). Heights above 96 share the 96 bucket and are enlarged.
int Font::BucketFor(float pixelHeight) {
  const int px = static_cast<int>(std::ceil(std::clamp(pixelHeight, 6.0f, 96.0f)));
  // Finer steps where a pixel shows; coarser where scaling a glyph by a few percent does not.
  const int step = px <= 24 ? 2 : (px <= 48 ? 4 : 8);
  return (px + step - 1) / step * step;
}

// Slots run through the ranges in order: 'A' (65) is slot 33, and U+00E9 (233) is 95 + 73 = 168.
// Other code points get the slot of '?', 31.
int Font::SlotOf(char32_t codepoint) {
  int base = 0;
  for (const Range& r : kRanges) {
    if (codepoint >= r.first && codepoint < r.first + static_cast<char32_t>(r.count)) {
      return base + static_cast<int>(codepoint - r.first);
    }
    base += r.count;
  }
  return '?' - 32;
}

// The reference is good only until the next lookup, which may clear mBuckets. The new bucket joins
// the map only after packing succeeds, so that clearing cannot destroy it midway.
Font::Bucket& Font::BucketAt(float pixelHeight) {
  const int px = BucketFor(pixelHeight);
  if (auto it = mBuckets.find(px); it != mBuckets.end()) return *it->second;

  auto bucket = std::make_unique<Bucket>();
  bucket->pixels = px;
  bucket->scale = stbtt_ScaleForPixelHeight(&mInfo->font, static_cast<float>(px));
  auto packAll = [&] {
    std::array<stbtt_pack_range, kRanges.size()> ranges{};
    int base = 0;
    for (std::size_t i = 0; i < kRanges.size(); ++i) {
      ranges[i].font_size = static_cast<float>(px);
      ranges[i].first_unicode_codepoint_in_range = static_cast<int>(kRanges[i].first);
      ranges[i].num_chars = kRanges[i].count;
      // Each range writes its glyphs from its own base, giving the same order that SlotOf
      // computes.
      ranges[i].chardata_for_range = bucket->glyphs.data() + base;
      base += kRanges[i].count;
    }
    return stbtt_PackFontRanges(&mInfo->pack, mFile.data(), 0, ranges.data(),
                                static_cast<int>(ranges.size())) != 0;
  };
  auto begin = [&] {
    mInfo->packing =
        stbtt_PackBegin(&mInfo->pack, mAtlas.data(), kAtlasSize, kAtlasSize, 0, 1, nullptr) != 0;
    if (!mInfo->packing) throw std::runtime_error("font atlas: out of memory");
  };
  if (!mInfo->packing) begin();
  if (!packAll()) {
    // Full: start a fresh atlas. Quads handed out earlier this frame point at stale pixels for
    // one frame; every later lookup repacks what it needs.
    stbtt_PackEnd(&mInfo->pack);
    std::fill(mAtlas.begin(), mAtlas.end(), 0);
    mBuckets.clear();
    begin();
    if (!packAll()) {
      throw std::runtime_error("font atlas: " + std::to_string(px) + " px glyphs do not fit a " +
                               std::to_string(kAtlasSize) + " px atlas");
    }
  }
  // Changes whenever the pixels do, whether glyphs were added or the atlas was rebuilt, so a
  // holder of a copy can tell that it is stale.
  ++mAtlasVersion;
  return *mBuckets.emplace(px, std::move(bucket)).first->second;
}

LineMetrics Font::Metrics(float pixelHeight) {
  int ascent = 0, descent = 0, gap = 0;
  stbtt_GetFontVMetrics(&mInfo->font, &ascent, &descent, &gap);
  const float s = stbtt_ScaleForPixelHeight(&mInfo->font, pixelHeight);
  // The font stores descent as a negative number, so it is negated to give a positive depth. The
  // scale comes from the exact height, not the bucket.
  return {ascent * s, -descent * s, (ascent - descent + gap) * s};
}

float Font::Advance(char32_t codepoint, float pixelHeight) {
  Bucket& b = BucketAt(pixelHeight);
  // The stored advance is in bucket pixels: 16 in the 32 bucket becomes 15 at height 30.
  return b.glyphs[static_cast<std::size_t>(SlotOf(codepoint))].xadvance * pixelHeight /
         static_cast<float>(b.pixels);
}

GlyphQuad Font::Quad(char32_t codepoint, float pixelHeight, float x, float baseline) {
  Bucket& b = BucketAt(pixelHeight);
  const stbtt_packedchar& g = b.glyphs[static_cast<std::size_t>(SlotOf(codepoint))];
  const float k = pixelHeight / static_cast<float>(b.pixels);
  const float inv = 1.0f / kAtlasSize;
  // Offsets are added to the baseline with y growing downwards, as stb_truetype defines them.
  // Texture coordinates are divided by the atlas size and are not scaled by k.
  return {x + g.xoff * k,  baseline + g.yoff * k,
          x + g.xoff2 * k, baseline + g.yoff2 * k,
          g.x0 * inv,      g.y0 * inv,
          g.x1 * inv,      g.y1 * inv};
}

// Needs i < text.size() and moves i by at least one, so a loop over the text always ends. Bytes C3
// A9 give (0x03 << 6) | 0x29 = 0xE9.
char32_t NextCodepoint(std::string_view text, std::size_t& i) {
  constexpr char32_t kReplacement = 0xFFFD;
  const auto byte = [&](std::size_t k) { return static_cast<unsigned char>(text[k]); };
  const unsigned char lead = byte(i++);
  if (lead < 0x80) return lead;
  int extra = 0;
  char32_t cp = 0;
  if ((lead & 0xE0) == 0xC0) {
    extra = 1;
    cp = lead & 0x1F;
  } else if ((lead & 0xF0) == 0xE0) {
    extra = 2;
    cp = lead & 0x0F;
  } else if ((lead & 0xF8) == 0xF0) {
    extra = 3;
    cp = lead & 0x07;
  } else {
    return kReplacement;
  }
  for (int k = 0; k < extra; ++k) {
    // The offending byte is not consumed, so a valid character after a truncated sequence is still
    // decoded.
    if (i >= text.size() || (byte(i) & 0xC0) != 0x80) return kReplacement;
    cp = (cp << 6) | (byte(i++) & 0x3F);
  }
  // Overlong forms, surrogates and values past Unicode are not characters.
  static constexpr char32_t kMin[] = {0, 0x80, 0x800, 0x10000};
  if (cp < kMin[extra] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return kReplacement;
  return cp;
}

}  // namespace engine::render
