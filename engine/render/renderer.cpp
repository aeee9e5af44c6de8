#include "engine/render/renderer.h"

#include "engine/core/console.h"
#include "engine/render/flat_batch.h"
#include "engine/render/font.h"
#include "engine/render/scene_pass.h"
#include "engine/render/ui_pass.h"

#include <cstring>

#include "gl_api.h"

namespace engine::render {

namespace {

// A missing or unreadable font is logged and gives null, so the renderer still starts and the UI
// pass receives a null font.
std::unique_ptr<Font> LoadDefaultFont() {
  const auto path = Font::FindDefault();
  if (path.empty()) {
    Debug::LogError(
        "render: no font found (set ARCANE_FONT or install fonts-dejavu-core); text is not drawn");
    return nullptr;
  }
  try {
    return std::make_unique<Font>(path);
  } catch (const std::exception& e) {
    Debug::LogError(std::string("render: ") + e.what() + "; text is not drawn");
    return nullptr;
  }
}

}  // namespace

// The passes take *mFlat and the font pointer, so those two members must be declared ahead of
// them: members are built in declaration order.
Renderer::Renderer()
    : mFont(LoadDefaultFont()),
      mFlat(std::make_unique<FlatProgram>()),
      mScene(std::make_unique<ScenePass>(*mFlat)),
      mUi(std::make_unique<UiPass>(*mFlat, mFont.get())) {}

Renderer::~Renderer() = default;

void Renderer::Render(Engine& engine, int width, int height) {
  if (width <= 0 || height <= 0) return;
  if (const auto view = mScene->Draw(engine, width, height, mQuality)) {
    // Labels over characters go into the scene's image (they hide behind what stands in front)
    // but leave its glow channel alone, so they do not bloom.
    glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_FALSE);
    mUi->DrawWorld(engine, *view, height);
    glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    mScene->Present();
    mUi->DrawNumbers(engine, *view, width, height);
  }
  mUi->Draw(engine, width, height);
}

void Renderer::Finish() const { glFinish(); }

Image Renderer::ReadPixels(int width, int height) const {
  Image image;
  image.width = width;
  image.height = height;
  const std::size_t row = static_cast<std::size_t>(width) * 4;
  std::vector<std::uint8_t> bottomUp(row * static_cast<std::size_t>(height));
  // Rows must be tightly packed to match `row`. Under an alignment of 8, a 3-pixel row of 12 bytes
  // would be padded to 16.
  glPixelStorei(GL_PACK_ALIGNMENT, 1);
  glReadPixels(0, 0, width, height, GL_RGBA, GL_UNSIGNED_BYTE, bottomUp.data());
  image.rgba.resize(bottomUp.size());
  for (int y = 0; y < height; ++y) {
    // GL returns the bottom row first. With height 3, output row 0 is copied from row 2.
    std::memcpy(image.rgba.data() + static_cast<std::size_t>(y) * row,
                bottomUp.data() + static_cast<std::size_t>(height - 1 - y) * row, row);
  }
  // The window has no alpha to speak of; a PNG should not be see-through where it was cleared.
  for (std::size_t i = 3; i < image.rgba.size(); i += 4) image.rgba[i] = 255;
  return image;
}

}  // namespace engine::render
