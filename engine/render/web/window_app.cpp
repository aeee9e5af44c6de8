// The browser's front end: the same window, renderer and input as the desktop's, driven by the
// browser's animation frames instead of a loop, since the page's main thread must return to the
// browser between frames. RunWindowed hands the frames to the browser and does not return to its
// caller (the runtime unwinds it); what the frames use outlives it on the heap.
#include "engine/render/window_app.h"

#include "engine/core/console.h"
#include "engine/core/engine.h"
#include "engine/platform/key_value_store.h"
#include "engine/render/input_router.h"
#include "engine/render/renderer.h"
#include "engine/render/sdl_window.h"
#include "engine/ui/ui_system.h"

#include <emscripten.h>

#include <chrono>
#include <memory>

namespace engine::render {

EM_JS(int, JsHasDocument, (), { return typeof document != "undefined" ? 1 : 0; });

bool DisplayAvailable() { return JsHasDocument() != 0; }

namespace {

struct Frames {
  Engine& engine;
  WindowOptions options;
  SdlWindow window;
  Renderer renderer;
  InputRouter input;
  KeyValueStore* store = nullptr;
  bool watchFrames = false;
  QualityWatch watch;
  int frame = 0;

  Frames(Engine& e, const WindowOptions& o)
      : engine(e),
        options(o),
        window(o.title, o.width, o.height, o.resizable),
        input(e, window, o.onEscape) {
    // The quality as on the desktop: the stored one (or --quality), lowered once by itself when
    // the frames are too slow on the player's own clock.
    if (e.HasService<KeyValueStore>()) store = &e.Service<KeyValueStore>();
    renderer.SetQuality(o.quality ? *o.quality
                                  : (store ? LoadQuality(*store) : RenderQuality::High));
    if (o.quality && store) SaveQuality(*store, *o.quality);
    watchFrames =
        !o.quality && !e.clock().IsSimulated() && renderer.quality() == RenderQuality::High;
  }

  void Run() {
    ++frame;
    if (!input.Pump() || (options.frames >= 0 && frame > options.frames)) {
      emscripten_cancel_main_loop();
      return;
    }
    if (auto& request = engine.App<QualityRequest>(); request.picked) {
      renderer.SetQuality(*request.picked);
      request.picked.reset();
    }
    const auto frameStart = std::chrono::steady_clock::now();
    const glm::ivec2 size = window.drawableSize();
    engine.System<UiSystem>().SetScreenSize(size.x, size.y);
    if (engine.clock().IsSimulated()) {
      const int rate = engine.time().targetFrameRate;
      engine.Step(1.0f / static_cast<float>(rate > 0 ? rate : 60));
    } else {
      engine.RunFrame();
    }
    renderer.Render(engine, size.x, size.y);
    // The browser shows the frame when this returns, so the time until then is the frame's.
    if (watchFrames &&
        watch.Frame(
            std::chrono::duration<double>(std::chrono::steady_clock::now() - frameStart).count())) {
      renderer.SetQuality(RenderQuality::Low);
      if (store) SaveQuality(*store, RenderQuality::Low);
      Debug::Log("Frames take longer than 25 ms: graphics quality lowered to low");
    }
  }
};

}  // namespace

int RunWindowed(Engine& engine, const WindowOptions& options) {
  Frames* frames = nullptr;
  try {
    frames = new Frames(engine, options);
  } catch (const std::exception& e) {
    Debug::LogError(std::string("arcane-arena window: ") + e.what());
    return 1;
  }
  // The browser paces the frames by the display; a frame that throws ends the run.
  emscripten_set_main_loop_arg(
      [](void* arg) {
        auto* f = static_cast<Frames*>(arg);
        try {
          f->Run();
        } catch (const std::exception& e) {
          Debug::LogError(std::string("arcane-arena: ") + e.what());
          emscripten_cancel_main_loop();
        }
      },
      frames, 0, 1);
  return 0;
}

}  // namespace engine::render
