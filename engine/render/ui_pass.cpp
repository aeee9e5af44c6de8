/*
 * Turns the UI's widgets into triangles of a flat-shaded batch and draws them: canvases standing
 * in the world, numbers floating over figures, and the screen canvases with their immediate-mode
 * labels. DrawWorld, DrawNumbers and Draw each clear mBatch, fill it through the Add functions and
 * pass it to DrawBatch with the matrix that takes its units to clip space. Laying out text can
 * change the font's atlas, so the texture is brought up to date in DrawBatch, once the batch is
 * full. DrawWorld and Draw set mScreen and mHover first, because AddImage and AddGraphic read them
 * further down.
 */
#include "engine/render/ui_pass.h"

#include "engine/core/engine.h"
#include "engine/fx/figure_renderer.h"
#include "engine/render/fill_geometry.h"
#include "engine/render/font.h"
#include "engine/render/text_layout.h"
#include "engine/ui/canvas.h"
#include "engine/ui/canvas_group.h"
#include "engine/ui/gui.h"
#include "engine/ui/image.h"
#include "engine/ui/input_field.h"
#include "engine/ui/scrollbar.h"
#include "engine/ui/selectable.h"
#include "engine/ui/slider.h"
#include "engine/ui/sprite_art.h"
#include "engine/ui/text.h"
#include "engine/ui/ui_input.h"
#include "engine/ui/ui_rect.h"
#include "engine/ui/ui_system.h"

#include <glm/gtc/matrix_transform.hpp>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <string>

namespace engine::render {

namespace {

/// Share of the screen height, from the top, that the HUD's top line (wave, bots, pause) keeps.
constexpr float kHudTopShare = 0.11f;

// Widget parts the models leave to the front end have no colour of their own.
constexpr Color kSliderFill{0.96f, 0.76f, 0.26f, 1};
constexpr Color kHandle{0.97f, 0.97f, 0.97f, 1};
constexpr Color kFieldText{0.12f, 0.12f, 0.12f, 1};
constexpr Color kPlaceholder{0.45f, 0.45f, 0.45f, 0.8f};
constexpr int kDefaultLabelPixels = 16;

// Multiplies alpha as well as colour, so a faded tint fades the widget part it is applied to.
Color Times(const Color& a, const Color& b) { return {a.r * b.r, a.g * b.g, a.b * b.b, a.a * b.a}; }

bool Horizontal(SliderDirection d) {
  return d == SliderDirection::LeftToRight || d == SliderDirection::RightToLeft;
}
// The directions whose value grows towards smaller x or y, as y points up here; AddSlider mirrors
// its position for them.
bool Reversed(SliderDirection d) {
  return d == SliderDirection::RightToLeft || d == SliderDirection::TopToBottom;
}

}  // namespace

// Matches the words anywhere in the name and in any case, so "UI/Knob_small" is round. An empty
// name matches none of them and counts as not round.
bool IsRoundSprite(std::string_view sprite) {
  std::string lower(sprite);
  // The parameter is unsigned char because std::tolower is undefined for negative values, which
  // the bytes of non-ASCII names can be where char is signed.
  std::transform(lower.begin(), lower.end(), lower.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  for (const char* word : {"circle", "knob", "round", "disc"}) {
    if (lower.find(word) != std::string::npos) return true;
  }
  return false;
}

// The font may be null: text and input fields then add nothing, and the one blank texel uploaded
// here stays as the atlas.
UiPass::UiPass(FlatProgram& flat, Font* font) : mFlat(flat), mFont(font), mAtlas(MakeTexture()) {
  glBindTexture(GL_TEXTURE_2D, mAtlas.id());
  // The default minifying filter expects mipmaps, and a texture without them would be incomplete;
  // linear filtering needs only the one level.
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
  const std::uint8_t blank = 0;
  // Rows of a one-byte format need not be multiples of four bytes long, which the default unpack
  // alignment of 4 assumes.
  glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
  glTexImage2D(GL_TEXTURE_2D, 0, GL_R8, 1, 1, 0, GL_RED, GL_UNSIGNED_BYTE, &blank);
}

// Empty, negative and fully transparent rectangles are dropped here, so callers may pass a slider
// fill of zero width without checking.
void UiPass::AddRect(const Rect& r, const Color& color, FlatShape shape) {
  if (r.width <= 0 || r.height <= 0 || color.a <= 0) return;
  mBatch.Quad({r.x, r.y, 0}, {r.x + r.width, r.y, 0}, {r.x + r.width, r.y + r.height, 0},
              {r.x, r.y + r.height, 0}, color, shape);
}

// The pieces meet without overlapping, since a translucent colour would show darker or denser
// wherever two of them covered the same pixel. A 100 by 40 panel with radius 10 becomes a middle
// column 80 wide and 40 high, two side strips 10 wide and 20 high, and four quarter discs.
void UiPass::AddRoundedRect(const Rect& r, const Color& color, float radius) {
  // At most half the shorter side, or the strips would get negative sizes and the corner discs
  // would cross. Corners of half a unit or less are not worth their triangles.
  radius = std::min({radius, r.width * 0.5f, r.height * 0.5f});
  if (radius <= 0.5f) {
    AddRect(r, color);
    return;
  }
  // A cross of two rectangles and a quarter disc in each corner.
  AddRect({r.x + radius, r.y, r.width - 2 * radius, r.height}, color);
  AddRect({r.x, r.y + radius, radius, r.height - 2 * radius}, color);
  AddRect({r.x + r.width - radius, r.y + radius, radius, r.height - 2 * radius}, color);
  const float solid = static_cast<float>(FlatShape::Solid);
  // Counter-clockwise from the bottom left, the order the start angle below counts on: corner c
  // begins at 90 * (c + 2) degrees, so the bottom right covers 270 to 360 and the top right 360 to
  // 450.
  const Vec2 centres[] = {{r.x + radius, r.y + radius},
                          {r.x + r.width - radius, r.y + radius},
                          {r.x + r.width - radius, r.y + r.height - radius},
                          {r.x + radius, r.y + r.height - radius}};
  constexpr int kSteps = 6;
  constexpr float kQuarter = 1.5707963f;
  for (int c = 0; c < 4; ++c) {
    const float start = kQuarter * static_cast<float>(c + 2);  // bottom-left corner faces 180..270
    // Six slices of 15 degrees for each corner, neighbours sharing the same edge angle so no gap
    // opens between them.
    for (int i = 0; i < kSteps; ++i) {
      const float a0 = start + kQuarter * static_cast<float>(i) / kSteps;
      const float a1 = start + kQuarter * static_cast<float>(i + 1) / kSteps;
      const Vec2 p = centres[c];
      mBatch.Triangle(
          {{p, 0}, {0, 0}, color, solid},
          {{p.x + std::cos(a0) * radius, p.y + std::sin(a0) * radius, 0}, {0, 0}, color, solid},
          {{p.x + std::cos(a1) * radius, p.y + std::sin(a1) * radius, 0}, {0, 0}, color, solid});
    }
  }
}

// Fills the outline as a fan around the average of its points, the last point joining up with the
// first. The shape comes out exact when every edge can be seen from that average, as with convex
// outlines and stars built around a centre. Either winding works, because the passes turn face
// culling off before drawing.
void UiPass::AddPolygon(const std::vector<Vec2>& points, const Color& color) {
  if (points.size() < 3) return;
  Vec2 centre{0, 0};
  for (const Vec2& p : points) centre += p;
  centre /= static_cast<float>(points.size());
  const float solid = static_cast<float>(FlatShape::Solid);
  for (std::size_t i = 0; i < points.size(); ++i) {
    const Vec2& a = points[i];
    const Vec2& b = points[(i + 1) % points.size()];
    mBatch.Triangle({{centre, 0}, {0, 0}, color, solid}, {{a, 0}, {0, 0}, color, solid},
                    {{b, 0}, {0, 0}, color, solid});
  }
}

// Builds the picture from polygons and discs, later ones covering earlier ones, so each branch
// goes from back to front. A name that matches no branch draws nothing. All parts keep the alpha
// of `color`, so the icon fades as a whole.
void UiPass::AddIcon(std::string_view icon, const Rect& r, const Color& color) {
  // Drawn on a unit square (0..1, y up) mapped onto the middle of `r`.
  const float s = std::min(r.width, r.height);
  // Centres the square: in a rectangle 200 wide and 100 high, s is 100 and the picture starts 50
  // from the left edge.
  const Vec2 o{r.x + (r.width - s) * 0.5f, r.y + (r.height - s) * 0.5f};
  auto at = [&](float x, float y) { return Vec2{o.x + x * s, o.y + y * s}; };
  auto line = [&](Vec2 a, Vec2 b, float width, const Color& c) {
    const Vec2 pa = at(a.x, a.y), pb = at(b.x, b.y);
    // The stroke's direction turned by 90 degrees, then scaled to half the stroke's width: width
    // 0.07 on a 100 unit icon gives 3.5 to each side. The lower bound on the length avoids a
    // division by zero when both ends coincide.
    Vec2 n{pa.y - pb.y, pb.x - pa.x};
    const float len = std::max(glm::length(n), 1e-4f);
    n *= width * s * 0.5f / len;
    AddPolygon({pa - n, pb - n, pb + n, pa + n}, c);
  };
  auto disc = [&](float x, float y, float radius, const Color& c) {
    const Vec2 p = at(x, y);
    const float d = radius * s;
    AddRect({p.x - d, p.y - d, 2 * d, 2 * d}, c, FlatShape::Disc);
  };

  // Dark shapes take their hue from the icon's colour, while pale ones are plain white whatever
  // that colour is.
  const Color dark{color.r * 0.35f, color.g * 0.3f, color.b * 0.3f, color.a};
  const Color pale{1, 1, 1, color.a};
  if (icon == "flame") {
    AddPolygon({at(0.5f, 0.95f), at(0.68f, 0.62f), at(0.75f, 0.38f), at(0.66f, 0.16f),
                at(0.5f, 0.08f), at(0.34f, 0.16f), at(0.25f, 0.38f), at(0.32f, 0.62f)},
               dark);
    AddPolygon({at(0.5f, 0.7f), at(0.62f, 0.4f), at(0.5f, 0.18f), at(0.38f, 0.4f)},
               {1, 0.92f, 0.5f, color.a});
  } else if (icon == "snowflake") {
    // Three strokes through the centre, 60 degrees apart and the first upright, make the six arms.
    for (int i = 0; i < 3; ++i) {
      const float a = 1.0471976f * static_cast<float>(i) + 1.5707963f;
      const Vec2 d{std::cos(a) * 0.42f, std::sin(a) * 0.42f};
      line({0.5f - d.x, 0.5f - d.y}, {0.5f + d.x, 0.5f + d.y}, 0.07f, pale);
      for (float k : {-0.28f, 0.28f}) {  // a tick across each arm
        // d is 0.42 long, so k / 0.42 * 0.8 puts the tick 0.224 from the centre, a little over
        // halfway out; the two signs of k serve the two opposite arms.
        const Vec2 m{0.5f + d.x * k / 0.42f * 0.8f, 0.5f + d.y * k / 0.42f * 0.8f};
        const Vec2 side{-d.y * 0.3f, d.x * 0.3f};
        line({m.x - side.x, m.y - side.y}, {m.x + side.x, m.y + side.y}, 0.05f, pale);
      }
    }
  } else if (icon == "nova") {
    std::vector<Vec2> star;
    // Sixteen points 22.5 degrees apart, alternating between the outer and the inner radius, give
    // a star with eight spikes.
    for (int i = 0; i < 16; ++i) {
      const float a = 0.3926991f * static_cast<float>(i);
      const float rad = i % 2 ? 0.26f : 0.45f;
      star.push_back(at(0.5f + std::cos(a) * rad, 0.5f + std::sin(a) * rad));
    }
    AddPolygon(star, pale);
    disc(0.5f, 0.5f, 0.2f, {color.r, color.g, color.b, color.a});
  } else if (icon == "bolt") {
    AddPolygon({at(0.6f, 0.95f), at(0.28f, 0.48f), at(0.48f, 0.48f), at(0.4f, 0.05f),
                at(0.74f, 0.56f), at(0.54f, 0.56f)},
               dark);
  } else if (icon == "bubbles") {
    disc(0.38f, 0.36f, 0.2f, dark);
    disc(0.64f, 0.56f, 0.14f, dark);
    disc(0.44f, 0.76f, 0.09f, dark);
    disc(0.33f, 0.42f, 0.06f, pale);
  } else if (icon == "meteor") {
    // The tail goes in first so that the head's disc covers its near end.
    AddPolygon({at(0.42f, 0.52f), at(0.95f, 0.95f), at(0.58f, 0.36f)}, {1, 0.8f, 0.3f, color.a});
    disc(0.38f, 0.38f, 0.24f, dark);
  } else if (icon == "burst") {
    // Built like the star above, but turned by 0.2 radians and cut deeper between the spikes, with
    // no disc in the middle.
    std::vector<Vec2> star;
    for (int i = 0; i < 16; ++i) {
      const float a = 0.3926991f * static_cast<float>(i) + 0.2f;
      const float rad = i % 2 ? 0.2f : 0.46f;
      star.push_back(at(0.5f + std::cos(a) * rad, 0.5f + std::sin(a) * rad));
    }
    AddPolygon(star, pale);
  } else if (icon == "blink") {
    for (float x : {0.18f, 0.48f}) {
      AddPolygon({at(x, 0.85f), at(x + 0.14f, 0.85f), at(x + 0.38f, 0.5f), at(x + 0.14f, 0.15f),
                  at(x, 0.15f), at(x + 0.24f, 0.5f)},
                 pale);
    }
  } else if (icon == "shield") {
    AddPolygon({at(0.2f, 0.82f), at(0.5f, 0.92f), at(0.8f, 0.82f), at(0.76f, 0.42f),
                at(0.5f, 0.08f), at(0.24f, 0.42f)},
               dark);
    AddPolygon({at(0.3f, 0.76f), at(0.5f, 0.83f), at(0.5f, 0.2f), at(0.32f, 0.45f)}, pale);
  }
}

// Images that are not of the Filled type are drawn whole, as a disc, a rounded panel or a plain
// rectangle. Filled ones are cut to the visible part by FillPolygons and keep square corners. The
// size check at the top also protects the division by r.size() further down.
void UiPass::AddImage(const Image& image, const Rect& r, const Color& color) {
  if (r.width <= 0 || r.height <= 0 || color.a <= 0) return;
  const FlatShape shape = IsRoundSprite(image.activeSprite()) ? FlatShape::Disc : FlatShape::Solid;
  if (image.type != ImageType::Filled) {
    // Panels and buttons get rounded corners; full-screen backdrops and faders stay square.
    const bool backdrop = r.width >= mScreen.x * 0.97f && r.height >= mScreen.y * 0.97f;
    if (shape == FlatShape::Solid && !backdrop) {
      // The radius grows with the shorter side up to a limit: a 200 by 50 button gets 9, and a 300
      // by 100 panel gets 12 instead of 18.
      AddRoundedRect(r, color, std::min(12.0f, 0.18f * std::min(r.width, r.height)));
    } else {
      AddRect(r, color, shape);
    }
    return;
  }
  const float s = static_cast<float>(shape);
  auto vertex = [&](Vec2 p) {
    // uv spans the whole image, so a round sprite's disc stays put however much is filled.
    return FlatVertex{{p, 0}, (p - r.min()) / r.size(), color, s};
  };
  for (const Polygon& poly : FillPolygons(r, image.fillMethod, image.fillOrigin, image.fillAmount(),
                                          image.fillClockwise)) {
    // A fan from the first point, which fits convex pieces; a piece with fewer than three points
    // adds nothing.
    for (std::size_t i = 1; i + 1 < poly.size(); ++i) {
      mBatch.Triangle(vertex(poly[0]), vertex(poly[i]), vertex(poly[i + 1]));
    }
  }
}

// After the flip, t is the knob's place measured from the left or bottom edge, and the fill runs
// from the knob to the end where the value is lowest. A right-to-left slider 200 wide at value
// 0.25 has t = 0.75: the knob sits at 150 and the fill covers 150 to 200.
void UiPass::AddSlider(const Slider& slider, const Rect& r, const Color& tint) {
  const bool horizontal = Horizontal(slider.direction);
  float t = slider.normalizedValue();
  if (Reversed(slider.direction)) t = 1 - t;
  const float length = horizontal ? r.width : r.height;
  const float thickness = horizontal ? r.height : r.width;
  Rect fill = r;
  const bool fromEnd = Reversed(slider.direction);
  if (horizontal) {
    fill.width = length * (fromEnd ? 1 - t : t);
    if (fromEnd) fill.x = r.x + length * t;
  } else {
    fill.height = length * (fromEnd ? 1 - t : t);
    if (fromEnd) fill.y = r.y + length * t;
  }
  AddRect(fill, Times(kSliderFill, tint));
  // Wider than the track is thick, so the knob stands out by 0.3 of the thickness on either side.
  const float knob = thickness * 1.6f;
  const Vec2 at = horizontal ? Vec2{r.x + length * t, r.y + r.height * 0.5f}
                             : Vec2{r.x + r.width * 0.5f, r.y + length * t};
  AddRect({at.x - knob / 2, at.y - knob / 2, knob, knob}, Times(kHandle, tint), FlatShape::Disc);
}

// Sizes follow the field's height: text at 55% of it, with 20% left free at each end. The
// placeholder stands in while the text is empty, and is shortened to fit in the same way.
void UiPass::AddInputField(const InputField& field, const Rect& r, double time, float rasterScale) {
  if (!mFont || r.height <= 0) return;
  const float px = r.height * 0.55f;
  const float pad = r.height * 0.2f;
  const Rect inner{r.x + pad, r.y, std::max(0.0f, r.width - 2 * pad), r.height};
  const bool empty = field.text().empty();
  std::string_view shown = empty ? std::string_view(field.placeholder) : field.text();
  // Keep the end of a long text in view, as the caret is there.
  while (!shown.empty() && MeasureLine(*mFont, shown, px) > inner.width) {
    // Removes one whole code point from the front, never a single byte, so what is left remains
    // valid UTF-8.
    std::size_t i = 0;
    NextCodepoint(shown, i);
    shown.remove_prefix(i);
  }
  AddText(shown, px, inner, TextAnchor::MiddleLeft, empty ? kPlaceholder : kFieldText, false,
          rasterScale);
  // The caret shows for the first half of every second. Over a placeholder it stands at the left
  // edge, where typed text will begin.
  if (field.isFocused() && std::fmod(time, 1.0) < 0.5) {
    const float x = inner.x + (empty ? 0 : MeasureLine(*mFont, shown, px)) + 1;
    AddRect({x, r.y + r.height * 0.2f, std::max(1.0f, px * 0.08f), r.height * 0.6f}, kFieldText);
  }
}

// `size` and `r` are in the caller's units, and rasterScale is the number of screen pixels per
// unit. At 2 pixels per unit, size 16 in a box 100 wide is laid out as size 32 in a box 200 wide,
// and the quads are then halved. A scale of zero or less is refused, as the quads are divided by
// it.
void UiPass::AddText(std::string_view text, float size, const Rect& r, TextAnchor alignment,
                     const Color& color, bool wrap, float rasterScale) {
  if (!mFont || text.empty() || color.a <= 0 || rasterScale <= 0) return;
  // Laid out at the size it shows on screen, so glyphs are rasterised sharp, then brought back
  // to the rectangle's units.
  const float k = rasterScale;
  const Rect scaled{r.x * k, r.y * k, r.width * k, r.height * k};
  const TextBlock block = LayoutText(*mFont, text, size * k, scaled, alignment, wrap);
  for (const TextQuad& q : block.quads) {
    const Rect s{q.screen.x / k, q.screen.y / k, q.screen.width / k, q.screen.height / k};
    // The atlas runs top-down, the screen bottom-up.
    mBatch.Quad({s.x, s.y, 0}, {s.x + s.width, s.y, 0}, {s.x + s.width, s.y + s.height, 0},
                {s.x, s.y + s.height, 0}, color, FlatShape::Glyph,
                {q.uvTopLeft.x, q.uvBottomRight.y}, {q.uvBottomRight.x, q.uvTopLeft.y});
  }
}

// Compares versions so that the texture is sent again only after the font has changed its atlas.
// The whole image is specified anew each time, so a change of atlas size needs no special case.
void UiPass::UploadAtlas() {
  if (!mFont || mFont->atlasVersion() == mAtlasVersion) return;
  glBindTexture(GL_TEXTURE_2D, mAtlas.id());
  glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
  glTexImage2D(GL_TEXTURE_2D, 0, GL_R8, mFont->atlasSize(), mFont->atlasSize(), 0, GL_RED,
               GL_UNSIGNED_BYTE, mFont->atlas().data());
  mAtlasVersion = mFont->atlasVersion();
}

// Draws the graphic itself first and then the slider, scrollbar or input field on the same object
// over it. `tinted` already holds the graphic's colour, tint and group alpha. unitScale turns font
// sizes into units of `r`, and rasterScale turns those units into pixels.
void UiPass::AddGraphic(const Graphic& g, const Rect& r, const Color& tinted, float unitScale,
                        float rasterScale, double time) {
  const Object& owner = g.object();
  Color color = tinted;
  if (mHover && r.Contains(*mHover)) {
    // Only the graphic that the widget names as its target lights up, and only while the widget
    // can be used. The colour moves 18% of the way to white with its alpha unchanged, so a channel
    // at 0.5 becomes 0.59.
    if (const auto* s = owner.GetComponent<Selectable>();
        s != nullptr && s->targetGraphic.get() == &g && s->IsInteractable()) {
      color = Lerp(color, Color{1, 1, 1, color.a}, 0.18f);
    }
  }
  if (const auto* image = dynamic_cast<const Image*>(&g)) {
    // An image with no sprite name, or one for which no art is loaded, is drawn as a plain shape
    // in its own colour.
    const SpriteArt* art = image->activeSprite().empty()
                               ? nullptr
                               : owner.engine().resources().Load<SpriteArt>(image->activeSprite());
    if (art == nullptr) {
      AddImage(*image, r, color);
    } else {
      AddImage(*image, r,
               {color.r * art->tint.r, color.g * art->tint.g, color.b * art->tint.b,
                color.a * art->tint.a});
      if (!art->icon.empty()) {
        const float pad = std::min(r.width, r.height) * 0.12f;
        // The picture takes the band from 28% to 92% of the height, leaving the bottom for the
        // caption. Its alpha leaves out the art's own, so a see-through panel does not fade the
        // picture on it.
        AddIcon(art->icon, {r.x + pad, r.y + r.height * 0.28f, r.width - 2 * pad, r.height * 0.64f},
                {color.r * art->tint.r, color.g * art->tint.g, color.b * art->tint.b, color.a});
      }
      // A small button (a spell on the play screen) has room for its picture only.
      const bool roomForCaption = art->icon.empty() || r.height * rasterScale >= 90;
      // The limit of 90 is in screen pixels, hence the multiplication by rasterScale above. Art
      // without an icon shows its caption at any size and gives it the whole rectangle.
      if (!art->caption.empty() && roomForCaption) {
        const Color c = art->captionColor;
        const Rect captionRect = art->icon.empty() ? r : Rect{r.x, r.y, r.width, r.height * 0.3f};
        AddText(art->caption, static_cast<float>(art->captionSize) * unitScale, captionRect,
                TextAnchor::MiddleCenter, {c.r, c.g, c.b, c.a * color.a}, true, rasterScale);
      }
    }
  } else if (const auto* text = dynamic_cast<const Text*>(&g)) {
    AddText(text->text, static_cast<float>(text->fontSize) * unitScale, r, text->alignment, color,
            true, rasterScale);
  }
  // Parts of a widget drawn over the graphic on its own object.
  const Color tint{g.tint.r, g.tint.g, g.tint.b, color.a};
  // At most one part is drawn, in this order of preference; a disabled component is passed over
  // and the next kind is tried. The tint takes its alpha from the final colour, so the part fades
  // along with its canvas group.
  if (const auto* slider = owner.GetComponent<Slider>(); slider && slider->enabled()) {
    AddSlider(*slider, r, tint);
  } else if (const auto* bar = owner.GetComponent<Scrollbar>(); bar && bar->enabled()) {
    AddScrollbar(*bar, r, tint);
  } else if (const auto* field = owner.GetComponent<InputField>(); field && field->enabled()) {
    AddInputField(*field, r, time, rasterScale);
  }
}

// Adds the handle alone, over the graphic already drawn for the track. On a bar 200 long and 20
// thick, size 0.05 would give a handle of 10, which is raised to 20; at value 1 it starts at 180,
// or at 0 when the direction is reversed.
void UiPass::AddScrollbar(const Scrollbar& bar, const Rect& r, const Color& tint) {
  const bool horizontal = bar.direction == ScrollbarDirection::LeftToRight ||
                          bar.direction == ScrollbarDirection::RightToLeft;
  const bool reversed = bar.direction == ScrollbarDirection::RightToLeft ||
                        bar.direction == ScrollbarDirection::TopToBottom;
  const float length = horizontal ? r.width : r.height;
  const float handle = std::max(length * bar.size(), std::min(r.width, r.height));
  float start = (length - handle) * bar.value();
  if (reversed) start = length - handle - start;
  AddRect(horizontal ? Rect{r.x + start, r.y, handle, r.height}
                     : Rect{r.x, r.y + start, r.width, handle},
          Times(kHandle, tint));
}

// Expects blending, depth and culling to be set by the caller. It leaves the batch filled, so
// whoever fills it next has to clear it first.
void UiPass::DrawBatch(const Mat4& transform) {
  if (mBatch.empty()) return;
  // Has to follow the layout of all text in the batch, or glyphs added during that layout would be
  // missing from the texture.
  UploadAtlas();
  glUseProgram(mFlat.program.id());
  glUniformMatrix4fv(mFlat.transform, 1, GL_FALSE, &transform[0][0]);
  glActiveTexture(GL_TEXTURE0);
  glBindTexture(GL_TEXTURE_2D, mAtlas.id());
  glUniform1i(mFlat.atlas, 0);
  mBatch.Draw();
}

// Adds an object before its children, so children cover their parents; depth writes are off, which
// leaves the order in the batch to decide. An inactive object hides its whole subtree, while a
// disabled graphic hides only itself. Space and group state are handed down by value of the
// parent's, combined with each child's own.
void UiPass::WalkWorldCanvas(const Object& o, const UiSpace& space, const CanvasGroupState& group,
                             float pixelsPerUnit, double time) {
  if (!o.activeSelf() || o.isDestroying()) return;
  for (const Graphic* g : o.GetComponents<Graphic>()) {
    if (!g->enabled()) continue;
    const Color& k = g->color;
    const Color& t = g->tint;
    const Color c{k.r * t.r, k.g * t.g, k.b * t.b, k.a * t.a * group.alpha};
    AddGraphic(*g, space.ScreenRect(), c, std::abs(space.scale.y), pixelsPerUnit, time);
  }
  for (const Transform* child : o.transform().children()) {
    const Object& c = child->object();
    WalkWorldCanvas(c, ChildSpace(space, c), CombineGroup(group, c), pixelsPerUnit, time);
  }
}

// Each canvas is a batch of its own, since its vertices are in canvas units and need that canvas's
// model matrix. Nested canvases are not collected here: they are reached as children of their
// root.
void UiPass::DrawWorld(Engine& engine, const View& view, int height) {
  mScreen = {1e9f, 1e9f};  // canvas units: nothing on a world canvas is a screen backdrop
  mHover.reset();
  const double time = engine.time().unscaledTime();
  std::vector<std::pair<float, const Canvas*>> canvases;
  for (const Canvas* c : engine.FindObjectsOfType<Canvas>()) {
    if (c->renderMode != CanvasRenderMode::WorldSpace || !c->isRootCanvas()) continue;
    if (c->object().isDestroying()) continue;
    // Distance along the view direction. Canvases at or behind the camera are dropped, which also
    // keeps the division by depth below valid.
    const float depth = glm::dot(c->transform().position() - view.position, view.forward);
    if (depth > 0) canvases.push_back({depth, c});
  }
  if (canvases.empty()) return;
  // Far to near, so nearer labels blend over farther ones.
  std::stable_sort(canvases.begin(), canvases.end(),
                   [](const auto& a, const auto& b) { return a.first > b.first; });
  // Testing without writing lets the scene hide a canvas, while the canvas's own coplanar quads do
  // not hide one another.
  glEnable(GL_DEPTH_TEST);
  glDepthMask(GL_FALSE);
  glDisable(GL_CULL_FACE);
  glEnable(GL_BLEND);
  // The alpha channel has its own factors so that it adds up coverage: alpha 0.5 drawn over 0.5
  // gives 0.75, where the colour's factors would give 0.5.
  glBlendFuncSeparate(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
  for (const auto& [depth, canvas] : canvases) {
    mBatch.Clear();
    const Object& root = canvas->object();
    const Mat4 model = root.transform().localToWorldMatrix();
    // Screen pixels one canvas unit covers at the canvas's distance: sizes text rasterisation.
    const float unitWorld = glm::length(Vec3(model[1]));
    // projection[1][1] is the cotangent of half the vertical field of view. With a unit of 0.01 in
    // the world, 60 degrees (1.732), a height of 1080 and a depth of 5, one canvas unit covers
    // about 1.87 pixels.
    const float pixelsPerUnit =
        unitWorld * view.projection[1][1] * 0.5f * static_cast<float>(height) / depth;
    WalkWorldCanvas(root, UiSpaceOf(root), EffectiveGroupState(root), pixelsPerUnit, time);
    DrawBatch(view.viewProjection * model);
  }
  // Depth writes must come back on, because the mask also stops glClear from clearing the depth
  // buffer.
  glDepthMask(GL_TRUE);
  glDisable(GL_BLEND);
}

// All figures share one batch in pixel units, drawn without a depth test, so the scene does not
// hide the numbers.
void UiPass::DrawNumbers(Engine& engine, const View& view, int width, int height) {
  mBatch.Clear();
  const double now = engine.time().timeAsDouble();
  for (FigureRenderer* f : engine.FindObjectsOfType<FigureRenderer>()) {
    // Drops numbers that have lived out their time, and also those born later than the present
    // clock, as after the clock is set back. What remains has t between 0 and 1, which the size
    // and fade below rely on.
    std::erase_if(f->numbers, [now](const FloatingNumber& n) {
      return now - n.born > FigureRenderer::kNumberSeconds || now < n.born;
    });
    const Vec3 head = f->transform().position() + Vec3{0, 2.0f, 0};
    for (std::size_t i = 0; i < f->numbers.size(); ++i) {
      const FloatingNumber& n = f->numbers[i];
      const auto t = static_cast<float>((now - n.born) / FigureRenderer::kNumberSeconds);
      // Starts over the health bar, rises and drifts aside a little per number, so a burst of hits
      // stays readable.
      const float side = (static_cast<float>(i % 3) - 1) * 0.35f;
      const Vec3 at = head + Vec3{0, 0.65f + 1.0f * t, 0} + view.right * side;
      const Vec3 s = WorldToScreen(view, at, static_cast<float>(width), static_cast<float>(height));
      // Depth outside 0 to 1 lies outside the view's near and far limits.
      if (s.z < 0 || s.z > 1) continue;
      // Pops in large, then settles; fades over the last third.
      const float px = 30 * (t < 0.15f ? 1.4f - 2.6f * t : 1.0f) * static_cast<float>(height) / 720;
      // Halfway through the fade, at t = 0.83, alpha is 0.5.
      const float alpha = t < 0.66f ? 1 : 1 - (t - 0.66f) / 0.34f;
      // A number rising into the top HUD line is held just under it, never over its texts.
      const float top = std::max(static_cast<float>(height) - s.y - px, kHudTopShare * height);
      const Rect r{s.x - 80, top, 160, px * 2};
      const std::string text = std::to_string(n.amount);
      const float o = std::max(1.5f, px / 14);
      // Four dark copies, shifted diagonally by a fourteenth of the size but at least 1.5 pixels,
      // make an outline. They have to be added before the coloured text, which would otherwise end
      // up beneath them.
      for (const Vec2 d : {Vec2{-o, -o}, Vec2{o, -o}, Vec2{-o, o}, Vec2{o, o}}) {
        AddText(text, px, {r.x + d.x, r.y + d.y, r.width, r.height}, TextAnchor::MiddleCenter,
                Color{0.05f, 0.02f, 0.02f, alpha * 0.85f}, false, 1);
      }
      AddText(text, px, r, TextAnchor::MiddleCenter, Color{n.color.r, n.color.g, n.color.b, alpha},
              false, 1);
    }
  }
  if (mBatch.empty()) return;
  glDisable(GL_DEPTH_TEST);
  glDisable(GL_CULL_FACE);
  glEnable(GL_BLEND);
  glBlendFuncSeparate(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
  DrawBatch(glm::ortho(0.0f, static_cast<float>(width), 0.0f, static_cast<float>(height)));
  glDisable(GL_BLEND);
}

// Screen rectangles are already in pixels, so rasterScale is 1 throughout. With no UiSystem the
// batch stays empty and no GL state is touched.
void UiPass::Draw(Engine& engine, int width, int height) {
  mBatch.Clear();
  mScreen = {static_cast<float>(width), static_cast<float>(height)};
  auto* ui = engine.FindSystem<UiSystem>();
  // The mouse over a widget, while no button is held: hover highlights. A pointer never moved
  // reads (0, 0) and hovers nothing.
  mHover.reset();
  if (ui != nullptr && !ui->input().IsPointerHeld() &&
      ui->input().pointerPosition() != Vec2{0, 0}) {
    mHover = ui->input().pointerPosition();
  }
  const double time = engine.time().unscaledTime();
  if (ui) {
    for (const UiDrawItem& item : ui->DrawList()) {
      // The item's rectangle already includes the canvas scale but the font size does not, so the
      // scale is passed on for text alone.
      const float scale = std::abs(UiSpaceOf(item.graphic->object()).scale.y);
      AddGraphic(*item.graphic, item.screenRect, item.color, scale, 1, time);
    }
    // Immediate-mode labels: top-left origin, drawn over every canvas. The list belongs to the
    // frame that filled it; a frame without labels leaves the last one's behind.
    const GuiState& gui = ui->gui();
    if (gui.frame == engine.time().frameCount()) {
      for (const GuiLabel& label : gui.labels) {
        // Turns the label's top-left origin into the bottom-left one used here: on a screen 720
        // high, a label at y 10 and 20 high gets its lower edge at 690.
        const Rect r{label.rect.x, static_cast<float>(height) - label.rect.y - label.rect.height,
                     label.rect.width, label.rect.height};
        // A style without a positive font size falls back to the default of 16 pixels.
        const int px = label.style.fontSize > 0 ? label.style.fontSize : kDefaultLabelPixels;
        AddText(label.text, static_cast<float>(px), r, label.style.alignment, label.style.textColor,
                true, 1);
      }
    }
  }
  if (mBatch.empty()) return;
  // The interface covers everything drawn so far, whatever its depth, and its triangles may wind
  // either way.
  glDisable(GL_DEPTH_TEST);
  glDisable(GL_CULL_FACE);
  glEnable(GL_BLEND);
  glBlendFuncSeparate(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
  DrawBatch(glm::ortho(0.0f, static_cast<float>(width), 0.0f, static_cast<float>(height)));
  glDisable(GL_BLEND);
}

}  // namespace engine::render
