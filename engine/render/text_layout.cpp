/*
 * Turns a UTF-8 string into positioned glyph quads. Text is first split into lines with their
 * widths, then the block of lines is anchored in the box, and last a pen walks along each line to
 * place its glyphs. Splitting and placing use the same font advances, with a tab counted as a
 * space, so the stored widths match where the glyphs land.
 */
#include "engine/render/text_layout.h"

#include <algorithm>
#include <string>

namespace engine::render {

namespace {

// The width is the sum of the advances of the glyphs, so code that adds or removes a glyph must
// change both.
struct Line {
  std::u32string glyphs;
  float width = 0;
};

bool IsSpace(char32_t c) { return c == U' ' || c == U'\t'; }

// Greedy wrapping: a line takes words while they fit; the space a line breaks at is dropped.
std::vector<Line> BreakLines(Font& font, std::string_view text, float px, float maxWidth,
                             bool wrap) {
  // Starting with one line keeps back() valid and the line count at least 1.
  std::vector<Line> lines(1);
  std::u32string word;
  float wordWidth = 0;
  auto advance = [&](char32_t c) { return font.Advance(c == U'\t' ? U' ' : c, px); };
  // Moves the pending word onto the current line, or onto a new one if it does not fit. With a box
  // 100 wide, a line at 70 and a word of 40, 110 is too much and the word starts a new line.
  auto flushWord = [&] {
    if (word.empty()) return;
    Line* line = &lines.back();
    if (wrap && line->width > 0 && line->width + wordWidth > maxWidth) {
      while (!line->glyphs.empty() && IsSpace(line->glyphs.back())) {
        line->width -= advance(line->glyphs.back());
        line->glyphs.pop_back();
      }
      lines.emplace_back();
      line = &lines.back();
    }
    for (char32_t c : word) {
      const float a = advance(c);
      // Splits a word wider than the box. The test for a width above 0 lets a line take its first
      // letter however narrow the box is.
      if (wrap && line->width > 0 && line->width + a > maxWidth) {
        lines.emplace_back();
        line = &lines.back();
      }
      line->glyphs.push_back(c);
      line->width += a;
    }
    word.clear();
    wordWidth = 0;
  };
  for (std::size_t i = 0; i < text.size();) {
    // NextCodepoint moves i forward, which is why the loop has no increment.
    const char32_t c = NextCodepoint(text, i);
    if (c == U'\r') continue;
    if (c == U'\n') {
      flushWord();
      lines.emplace_back();
      continue;
    }
    if (IsSpace(c)) {
      flushWord();
      // Taken after the flush, which may append a line and so move the vector's elements.
      Line& line = lines.back();
      // A space that would start a wrapped line or overflow it is where the line breaks.
      if (!(wrap && line.width + advance(c) > maxWidth)) {
        line.glyphs.push_back(c);
        line.width += advance(c);
      }
      continue;
    }
    word.push_back(c);
    wordWidth += advance(c);
  }
  flushWord();
  return lines;
}

}  // namespace

float MeasureLine(Font& font, std::string_view text, float pixelHeight) {
  float width = 0;
  for (std::size_t i = 0; i < text.size();)
    width += font.Advance(NextCodepoint(text, i), pixelHeight);
  return width;
}

TextBlock LayoutText(Font& font, std::string_view text, float pixelHeight, const Rect& box,
                     TextAnchor alignment, bool wrap) {
  TextBlock block;
  if (text.empty() || pixelHeight <= 0) return block;
  const std::vector<Line> lines = BreakLines(font, text, pixelHeight, box.width, wrap);
  const LineMetrics m = font.Metrics(pixelHeight);
  const float blockHeight =
      m.ascent + m.descent + static_cast<float>(lines.size() - 1) * m.lineHeight;

  // Relies on the anchors being numbered row by row from the upper left: 5 gives column 2 and row
  // 1, middle right.
  const int column = static_cast<int>(alignment) % 3;  // left, centre, right
  const int row = static_cast<int>(alignment) / 3;     // upper, middle, lower
  const float top = box.y + box.height;
  float blockTop = top;  // y-up: the block's top edge
  // A box 100 high with a block of 56 leaves 22 above and below; a block taller than the box
  // sticks out equally at both ends.
  if (row == 1) blockTop = top - (box.height - blockHeight) * 0.5f;
  if (row == 2) blockTop = box.y + blockHeight;

  float widest = 0;
  for (std::size_t l = 0; l < lines.size(); ++l) {
    const Line& line = lines[l];
    widest = std::max(widest, line.width);
    float x = box.x;
    if (column == 1) x = box.x + (box.width - line.width) * 0.5f;
    if (column == 2) x = box.x + box.width - line.width;
    // Glyph quads come y-down from the baseline; flip them about it.
    const float baseline = blockTop - m.ascent - static_cast<float>(l) * m.lineHeight;
    for (char32_t c : line.glyphs) {
      const char32_t shown = c == U'\t' ? U' ' : c;
      if (!IsSpace(shown)) {
        // Asked for at y 0, so its y values are offsets from the baseline: -10 to 2 around a
        // baseline of 50 becomes 48 to 60.
        const GlyphQuad q = font.Quad(shown, pixelHeight, x, 0);
        if (q.x1 > q.x0 && q.y1 > q.y0) {
          block.quads.push_back({Rect::MinMax({q.x0, baseline - q.y1}, {q.x1, baseline - q.y0}),
                                 {q.u0, q.v0},
                                 {q.u1, q.v1}});
        }
      }
      x += font.Advance(shown, pixelHeight);
    }
  }
  block.lines = static_cast<int>(lines.size());
  float left = box.x;
  if (column == 1) left = box.x + (box.width - widest) * 0.5f;
  if (column == 2) left = box.x + box.width - widest;
  block.bounds = {left, blockTop - blockHeight, widest, blockHeight};
  return block;
}

}  // namespace engine::render
