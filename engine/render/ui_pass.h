// The UI half of a frame. World-space canvases are drawn into the scene (depth-tested, far to
// near); then every visible graphic of the screen-space canvases back to front (panels and images
// with their fill, text, and the parts of sliders, scroll bars and input fields that their models
// leave to the front end), then the frame's immediate-mode labels on top. Internal to the front
// end; GL context required, main thread only.
#pragma once

#include "engine/render/flat_batch.h"
#include "engine/render/gl_util.h"
#include "engine/render/view.h"
#include "engine/ui/rect.h"
#include "engine/ui/text.h"

#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

namespace engine {
class Engine;
class Graphic;
class Image;
class InputField;
class Object;
class Scrollbar;
class Slider;
struct CanvasGroupState;
struct UiSpace;
}  // namespace engine

namespace engine::render {

class Font;

class UiPass {
 public:
  /// `font` may be null: text is then skipped (the renderer says so once).
  UiPass(FlatProgram& flat, Font* font);

  /// World-space canvases, seen through `view`, into a viewport `height` pixels high.
  void DrawWorld(Engine& engine, const View& view, int height);
  /// Damage numbers rising over the figures that took them, in screen pixels over the scene.
  void DrawNumbers(Engine& engine, const View& view, int width, int height);
  /// Screen-space canvases and labels over a `width` x `height` pixel frame.
  void Draw(Engine& engine, int width, int height);

 private:
  /// `unitScale`: rectangle units per canvas unit (for font sizes); `rasterScale`: screen
  /// pixels per rectangle unit (for sharp glyphs).
  void AddGraphic(const Graphic& g, const Rect& r, const Color& color, float unitScale,
                  float rasterScale, double time);
  void AddScrollbar(const Scrollbar& bar, const Rect& r, const Color& tint);
  void WalkWorldCanvas(const Object& o, const UiSpace& space, const CanvasGroupState& group,
                       float pixelsPerUnit, double time);
  void DrawBatch(const Mat4& transform);
  void AddImage(const Image& image, const Rect& r, const Color& color);
  void AddSlider(const Slider& slider, const Rect& r, const Color& tint);
  void AddInputField(const InputField& field, const Rect& r, double time, float rasterScale);
  void AddText(std::string_view text, float size, const Rect& r, TextAnchor alignment,
               const Color& color, bool wrap, float rasterScale);
  void AddRect(const Rect& r, const Color& color, FlatShape shape = FlatShape::Solid);
  /// A rectangle with corners rounded by `radius` pixels.
  void AddRoundedRect(const Rect& r, const Color& color, float radius);
  /// One of the sprite pictures (see SpriteArt::icon) filling `r`.
  void AddIcon(std::string_view icon, const Rect& r, const Color& color);
  void AddPolygon(const std::vector<Vec2>& points, const Color& color);
  void UploadAtlas();

  FlatProgram& mFlat;
  Font* mFont;
  FlatBatch mBatch;
  Texture mAtlas;
  std::uint64_t mAtlasVersion = 0;
  /// The frame's size in the units rectangles are drawn in.
  Vec2 mScreen{0, 0};
  std::optional<Vec2> mHover;
};

/// Whether a sprite name asks for a round shape ("Knob", "Circle", "round_button", ...): without
/// sprite art these draw as discs, everything else as rectangles.
bool IsRoundSprite(std::string_view sprite);

}  // namespace engine::render
