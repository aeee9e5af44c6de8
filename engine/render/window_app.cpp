#include "engine/render/window_app.h"

#include "engine/core/console.h"
#include "engine/core/engine.h"
#include "engine/platform/key_value_store.h"
#include "engine/platform/window_placement.h"
#include "engine/render/input_router.h"
#include "engine/render/renderer.h"
#include "engine/render/sdl_window.h"
#include "engine/ui/ui_system.h"

#include <chrono>
#include <thread>

namespace engine::render {

bool DisplayAvailable() { return CanOpenVideo(); }

namespace {

/// Keeps the swap interval in step with what the game asks for; vertical sync that the driver
/// refuses falls back to pacing by the target frame rate.
class SwapPacing {
 public:
  explicit SwapPacing(SdlWindow& window) : mWindow(window) {}

  void Apply(int vSyncCount) {
    if (vSyncCount == mRequested) return;
    mRequested = vSyncCount;
    mSynced = vSyncCount > 0 && mWindow.SetSwapInterval(vSyncCount);
    if (vSyncCount <= 0) mWindow.SetSwapInterval(0);
  }
  /// Whether swaps already wait for the display, so the loop must not sleep as well.
  bool synced() const { return mSynced; }

 private:
  SdlWindow& mWindow;
  int mRequested = -1;
  bool mSynced = false;
};

void StepEngine(Engine& engine) {
  if (!engine.clock().IsSimulated()) {
    engine.RunFrame();
    return;
  }
  const int rate = engine.time().targetFrameRate;
  engine.Step(1.0f / static_cast<float>(rate > 0 ? rate : 60));
}

void Capture(const Renderer& renderer, glm::ivec2 size, const std::filesystem::path& path) {
  WritePng(path, renderer.ReadPixels(size.x, size.y));
  Debug::Log("Screenshot written to " + path.string());
}

// Keeps the window's size and fullscreen state in the placement file whenever they change; the
// windowed size is kept while fullscreen, for the way back.
class PlacementKeeper {
 public:
  PlacementKeeper(const WindowOptions& options, WindowPlacement start)
      : mFile(options.placementFile), mKept(start) {}

  void Frame(const SdlWindow& window) {
    if (mFile.empty()) return;
    WindowPlacement now = mKept;
    now.fullscreen = window.fullscreen();
    if (!now.fullscreen) {
      const glm::ivec2 size = window.windowSize();
      now.width = size.x;
      now.height = size.y;
    }
    if (now == mKept || !IsWindowSize(now.width, now.height)) return;
    if (SaveWindowPlacement(mFile, now)) mKept = now;
  }

 private:
  std::filesystem::path mFile;
  WindowPlacement mKept;
};

}  // namespace

int RunWindowed(Engine& engine, const WindowOptions& options) {
  try {
    WindowPlacement start{options.width, options.height, false};
    if (!options.placementFile.empty()) {
      start = LoadWindowPlacement(options.placementFile).value_or(start);
    }
    SdlWindow window(options.title, start.width, start.height, options.resizable);
    if (start.fullscreen) window.SetFullscreen(true);
    PlacementKeeper placement(options, start);
    Renderer renderer;
    InputRouter input(engine, window, options.onEscape);
    SwapPacing pacing(window);
    UiSystem& ui = engine.System<UiSystem>();
    KeyValueStore* store =
        engine.HasService<KeyValueStore>() ? &engine.Service<KeyValueStore>() : nullptr;
    renderer.SetQuality(options.quality ? *options.quality
                                        : (store ? LoadQuality(*store) : RenderQuality::High));
    if (options.quality && store) SaveQuality(*store, *options.quality);
    // Only a player's window on the real clock lowers it: a recorded or screenshot run must draw
    // the same frames however busy the machine is.
    const bool watchFrames = !options.quality && !engine.clock().IsSimulated() &&
                             renderer.quality() == RenderQuality::High;
    QualityWatch watch;

    auto nextFrame = std::chrono::steady_clock::now();
    for (int frame = 1; options.frames < 0 || frame <= options.frames; ++frame) {
      if (!input.Pump()) {
        // Closed: the screenshot shows what was on screen, drawn again from the same state.
        if (!options.screenshot.empty()) {
          const glm::ivec2 size = window.drawableSize();
          renderer.Render(engine, size.x, size.y);
          Capture(renderer, size, options.screenshot);
        }
        return 0;
      }
      pacing.Apply(engine.time().vSyncCount);
      if (auto& request = engine.App<QualityRequest>(); request.picked) {
        renderer.SetQuality(*request.picked);
        request.picked.reset();
      }
      const auto frameStart = std::chrono::steady_clock::now();
      const glm::ivec2 size = window.drawableSize();
      // Layout during the frame sees the window's current size.
      ui.SetScreenSize(size.x, size.y);
      StepEngine(engine);
      renderer.Render(engine, size.x, size.y);
      if (!options.screenshot.empty() && frame == options.frames) {
        Capture(renderer, size, options.screenshot);
      }
      window.Swap();
      placement.Frame(window);
      if (watchFrames &&
          watch.Frame(std::chrono::duration<double>(std::chrono::steady_clock::now() - frameStart)
                          .count())) {
        renderer.SetQuality(RenderQuality::Low);
        if (store) SaveQuality(*store, RenderQuality::Low);
        Debug::Log("Frames take longer than 25 ms: graphics quality lowered to low");
      }
      if (pacing.synced()) continue;
      if (options.paceSimulatedFrames && engine.clock().IsSimulated()) {
        // Wall time paces the loop only; the game still sees exact frame periods.
        const int rate = engine.time().targetFrameRate;
        nextFrame += std::chrono::duration_cast<std::chrono::steady_clock::duration>(
            std::chrono::duration<double>(1.0 / (rate > 0 ? rate : 60)));
        const auto now = std::chrono::steady_clock::now();
        if (nextFrame < now) nextFrame = now;  // fell behind: do not rush to catch up
        std::this_thread::sleep_until(nextFrame);
      } else {
        engine.PaceFrame();
      }
    }
    return 0;
  } catch (const std::exception& e) {
    Debug::LogError(std::string("arcane-arena window: ") + e.what());
    return 1;
  }
}

}  // namespace engine::render
