// The 2D half of a frame: every visible graphic of the screen-space canvases back to front
// (panels and images with their fill, text, and the parts of sliders and input fields that their
// models leave to the front end), then the frame's immediate-mode labels on top. Internal to the
// front end; GL context required, main thread only.
#pragma once

#include "engine/render/flat_batch.h"
#include "engine/render/gl_util.h"
#include "engine/ui/rect.h"
#include "engine/ui/text.h"

#include <cstdint>
#include <string_view>

namespace engine {
class Engine;
class Image;
class InputField;
class Slider;
}  // namespace engine

namespace engine::render {

class Font;

class UiPass {
 public:
  /// `font` may be null: text is then skipped (the renderer says so once).
  UiPass(FlatProgram& flat, Font* font);

  void Draw(Engine& engine, int width, int height);

 private:
  void AddImage(const Image& image, const Rect& r, const Color& color);
  void AddSlider(const Slider& slider, const Rect& r, const Color& tint);
  void AddInputField(const InputField& field, const Rect& r, double time);
  void AddText(std::string_view text, float pixelHeight, const Rect& r, TextAnchor alignment,
               const Color& color, bool wrap);
  void AddRect(const Rect& r, const Color& color, FlatShape shape = FlatShape::Solid);
  void UploadAtlas();

  FlatProgram& mFlat;
  Font* mFont;
  FlatBatch mBatch;
  Texture mAtlas;
  std::uint64_t mAtlasVersion = 0;
};

/// Whether a sprite name asks for a round shape ("Knob", "Circle", "round_button", ...): without
/// sprite art these draw as discs, everything else as rectangles.
bool IsRoundSprite(std::string_view sprite);

}  // namespace engine::render
