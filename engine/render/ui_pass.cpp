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
#include "engine/ui/slider.h"
#include "engine/ui/sprite_art.h"
#include "engine/ui/text.h"
#include "engine/ui/ui_rect.h"
#include "engine/ui/ui_system.h"

#include <glm/gtc/matrix_transform.hpp>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <string>

namespace engine::render {

namespace {

// Widget parts the models leave to the front end have no colour of their own.
constexpr Color kSliderFill{0.96f, 0.76f, 0.26f, 1};
constexpr Color kHandle{0.97f, 0.97f, 0.97f, 1};
constexpr Color kFieldText{0.12f, 0.12f, 0.12f, 1};
constexpr Color kPlaceholder{0.45f, 0.45f, 0.45f, 0.8f};
constexpr int kDefaultLabelPixels = 16;

Color Times(const Color& a, const Color& b) { return {a.r * b.r, a.g * b.g, a.b * b.b, a.a * b.a}; }

bool Horizontal(SliderDirection d) {
  return d == SliderDirection::LeftToRight || d == SliderDirection::RightToLeft;
}
bool Reversed(SliderDirection d) {
  return d == SliderDirection::RightToLeft || d == SliderDirection::TopToBottom;
}

}  // namespace

bool IsRoundSprite(std::string_view sprite) {
  std::string lower(sprite);
  std::transform(lower.begin(), lower.end(), lower.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  for (const char* word : {"circle", "knob", "round", "disc"}) {
    if (lower.find(word) != std::string::npos) return true;
  }
  return false;
}

UiPass::UiPass(FlatProgram& flat, Font* font) : mFlat(flat), mFont(font), mAtlas(MakeTexture()) {
  glBindTexture(GL_TEXTURE_2D, mAtlas.id());
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
  const std::uint8_t blank = 0;
  glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
  glTexImage2D(GL_TEXTURE_2D, 0, GL_R8, 1, 1, 0, GL_RED, GL_UNSIGNED_BYTE, &blank);
}

void UiPass::AddRect(const Rect& r, const Color& color, FlatShape shape) {
  if (r.width <= 0 || r.height <= 0 || color.a <= 0) return;
  mBatch.Quad({r.x, r.y, 0}, {r.x + r.width, r.y, 0}, {r.x + r.width, r.y + r.height, 0},
              {r.x, r.y + r.height, 0}, color, shape);
}

void UiPass::AddImage(const Image& image, const Rect& r, const Color& color) {
  if (r.width <= 0 || r.height <= 0 || color.a <= 0) return;
  const FlatShape shape = IsRoundSprite(image.activeSprite()) ? FlatShape::Disc : FlatShape::Solid;
  if (image.type != ImageType::Filled) {
    AddRect(r, color, shape);
    return;
  }
  const float s = static_cast<float>(shape);
  auto vertex = [&](Vec2 p) {
    // uv spans the whole image, so a round sprite's disc stays put however much is filled.
    return FlatVertex{{p, 0}, (p - r.min()) / r.size(), color, s};
  };
  for (const Polygon& poly : FillPolygons(r, image.fillMethod, image.fillOrigin, image.fillAmount(),
                                          image.fillClockwise)) {
    for (std::size_t i = 1; i + 1 < poly.size(); ++i) {
      mBatch.Triangle(vertex(poly[0]), vertex(poly[i]), vertex(poly[i + 1]));
    }
  }
}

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
  const float knob = thickness * 1.6f;
  const Vec2 at = horizontal ? Vec2{r.x + length * t, r.y + r.height * 0.5f}
                             : Vec2{r.x + r.width * 0.5f, r.y + length * t};
  AddRect({at.x - knob / 2, at.y - knob / 2, knob, knob}, Times(kHandle, tint), FlatShape::Disc);
}

void UiPass::AddInputField(const InputField& field, const Rect& r, double time, float rasterScale) {
  if (!mFont || r.height <= 0) return;
  const float px = r.height * 0.55f;
  const float pad = r.height * 0.2f;
  const Rect inner{r.x + pad, r.y, std::max(0.0f, r.width - 2 * pad), r.height};
  const bool empty = field.text().empty();
  std::string_view shown = empty ? std::string_view(field.placeholder) : field.text();
  // Keep the end of a long text in view, as the caret is there.
  while (!shown.empty() && MeasureLine(*mFont, shown, px) > inner.width) {
    std::size_t i = 0;
    NextCodepoint(shown, i);
    shown.remove_prefix(i);
  }
  AddText(shown, px, inner, TextAnchor::MiddleLeft, empty ? kPlaceholder : kFieldText, false,
          rasterScale);
  if (field.isFocused() && std::fmod(time, 1.0) < 0.5) {
    const float x = inner.x + (empty ? 0 : MeasureLine(*mFont, shown, px)) + 1;
    AddRect({x, r.y + r.height * 0.2f, std::max(1.0f, px * 0.08f), r.height * 0.6f}, kFieldText);
  }
}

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

void UiPass::UploadAtlas() {
  if (!mFont || mFont->atlasVersion() == mAtlasVersion) return;
  glBindTexture(GL_TEXTURE_2D, mAtlas.id());
  glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
  glTexImage2D(GL_TEXTURE_2D, 0, GL_R8, mFont->atlasSize(), mFont->atlasSize(), 0, GL_RED,
               GL_UNSIGNED_BYTE, mFont->atlas().data());
  mAtlasVersion = mFont->atlasVersion();
}

void UiPass::AddGraphic(const Graphic& g, const Rect& r, const Color& color, float unitScale,
                        float rasterScale, double time) {
  const Object& owner = g.object();
  if (const auto* image = dynamic_cast<const Image*>(&g)) {
    const SpriteArt* art =
        image->activeSprite().empty()
            ? nullptr
            : owner.engine().resources().Load<SpriteArt>(image->activeSprite());
    if (art == nullptr) {
      AddImage(*image, r, color);
    } else {
      AddImage(*image, r,
               {color.r * art->tint.r, color.g * art->tint.g, color.b * art->tint.b,
                color.a * art->tint.a});
      if (!art->caption.empty()) {
        const Color c = art->captionColor;
        AddText(art->caption, static_cast<float>(art->captionSize) * unitScale, r,
                TextAnchor::MiddleCenter, {c.r, c.g, c.b, c.a * color.a}, true, rasterScale);
      }
    }
  } else if (const auto* text = dynamic_cast<const Text*>(&g)) {
    AddText(text->text, static_cast<float>(text->fontSize) * unitScale, r, text->alignment, color,
            true, rasterScale);
  }
  // Parts of a widget drawn over the graphic on its own object.
  const Color tint{g.tint.r, g.tint.g, g.tint.b, color.a};
  if (const auto* slider = owner.GetComponent<Slider>(); slider && slider->enabled()) {
    AddSlider(*slider, r, tint);
  } else if (const auto* bar = owner.GetComponent<Scrollbar>(); bar && bar->enabled()) {
    AddScrollbar(*bar, r, tint);
  } else if (const auto* field = owner.GetComponent<InputField>(); field && field->enabled()) {
    AddInputField(*field, r, time, rasterScale);
  }
}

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

void UiPass::DrawBatch(const Mat4& transform) {
  if (mBatch.empty()) return;
  UploadAtlas();
  glUseProgram(mFlat.program.id());
  glUniformMatrix4fv(mFlat.transform, 1, GL_FALSE, &transform[0][0]);
  glActiveTexture(GL_TEXTURE0);
  glBindTexture(GL_TEXTURE_2D, mAtlas.id());
  glUniform1i(mFlat.atlas, 0);
  mBatch.Draw();
}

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

void UiPass::DrawWorld(Engine& engine, const View& view, int height) {
  const double time = engine.time().unscaledTime();
  std::vector<std::pair<float, const Canvas*>> canvases;
  for (const Canvas* c : engine.FindObjectsOfType<Canvas>()) {
    if (c->renderMode != CanvasRenderMode::WorldSpace || !c->isRootCanvas()) continue;
    if (c->object().isDestroying()) continue;
    const float depth = glm::dot(c->transform().position() - view.position, view.forward);
    if (depth > 0) canvases.push_back({depth, c});
  }
  if (canvases.empty()) return;
  // Far to near, so nearer labels blend over farther ones.
  std::stable_sort(canvases.begin(), canvases.end(),
                   [](const auto& a, const auto& b) { return a.first > b.first; });
  glEnable(GL_DEPTH_TEST);
  glDepthMask(GL_FALSE);
  glDisable(GL_CULL_FACE);
  glEnable(GL_BLEND);
  glBlendFuncSeparate(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
  for (const auto& [depth, canvas] : canvases) {
    mBatch.Clear();
    const Object& root = canvas->object();
    const Mat4 model = root.transform().localToWorldMatrix();
    // Screen pixels one canvas unit covers at the canvas's distance: sizes text rasterisation.
    const float unitWorld = glm::length(Vec3(model[1]));
    const float pixelsPerUnit =
        unitWorld * view.projection[1][1] * 0.5f * static_cast<float>(height) / depth;
    WalkWorldCanvas(root, UiSpaceOf(root), EffectiveGroupState(root), pixelsPerUnit, time);
    DrawBatch(view.viewProjection * model);
  }
  glDepthMask(GL_TRUE);
  glDisable(GL_BLEND);
}

void UiPass::DrawNumbers(Engine& engine, const View& view, int width, int height) {
  mBatch.Clear();
  const double now = engine.time().timeAsDouble();
  for (FigureRenderer* f : engine.FindObjectsOfType<FigureRenderer>()) {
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
      if (s.z < 0 || s.z > 1) continue;
      // Pops in large, then settles; fades over the last third.
      const float px = 30 * (t < 0.15f ? 1.4f - 2.6f * t : 1.0f) * static_cast<float>(height) / 720;
      const float alpha = t < 0.66f ? 1 : 1 - (t - 0.66f) / 0.34f;
      const Rect r{s.x - 80, static_cast<float>(height) - s.y - px, 160, px * 2};
      const std::string text = std::to_string(n.amount);
      const float o = std::max(1.5f, px / 14);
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

void UiPass::Draw(Engine& engine, int width, int height) {
  mBatch.Clear();
  auto* ui = engine.FindSystem<UiSystem>();
  const double time = engine.time().unscaledTime();
  if (ui) {
    for (const UiDrawItem& item : ui->DrawList()) {
      const float scale = std::abs(UiSpaceOf(item.graphic->object()).scale.y);
      AddGraphic(*item.graphic, item.screenRect, item.color, scale, 1, time);
    }
    // Immediate-mode labels: top-left origin, drawn over every canvas. The list belongs to the
    // frame that filled it; a frame without labels leaves the last one's behind.
    const GuiState& gui = ui->gui();
    if (gui.frame == engine.time().frameCount()) {
      for (const GuiLabel& label : gui.labels) {
        const Rect r{label.rect.x, static_cast<float>(height) - label.rect.y - label.rect.height,
                     label.rect.width, label.rect.height};
        const int px = label.style.fontSize > 0 ? label.style.fontSize : kDefaultLabelPixels;
        AddText(label.text, static_cast<float>(px), r, label.style.alignment, label.style.textColor,
                true, 1);
      }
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

}  // namespace engine::render
