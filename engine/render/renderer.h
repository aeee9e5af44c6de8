// The GL half of the front end: draws the active scene from its "MainCamera" and the UI over it,
// and reads frames back for screenshots. It knows nothing of windows or SDL, so any GL 3.3
// context will do (a window, or an offscreen one in benchmarks). Main thread only.
#pragma once

#include "engine/render/png_writer.h"
#include "engine/render/quality.h"

#include <memory>

namespace engine {
class Engine;
}

namespace engine::render {

struct FlatProgram;
class Font;
class ScenePass;
class UiPass;

class Renderer {
 public:
  /// Builds the programs and meshes; needs a current GL 3.3 context. Throws std::runtime_error
  /// naming the program that fails to build. Without a font, text is skipped (logged once).
  Renderer();
  ~Renderer();
  Renderer(const Renderer&) = delete;
  Renderer& operator=(const Renderer&) = delete;

  /// Draws one frame of `engine`'s loaded scenes into the default framebuffer.
  void Render(Engine& engine, int width, int height);

  RenderQuality quality() const { return mQuality; }
  void SetQuality(RenderQuality quality) { mQuality = quality; }
  /// The bound framebuffer's pixels (rows from the top).
  Image ReadPixels(int width, int height) const;
  /// Waits until the GPU (or the software rasteriser) has finished every frame drawn so far.
  void Finish() const;

 private:
  std::unique_ptr<Font> mFont;
  std::unique_ptr<FlatProgram> mFlat;
  std::unique_ptr<ScenePass> mScene;
  std::unique_ptr<UiPass> mUi;
  RenderQuality mQuality = RenderQuality::High;
};

}  // namespace engine::render
