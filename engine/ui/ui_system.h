// The UI's engine system: finds what lies under a screen point, lists what to draw, owns the
// pointer and keyboard dispatcher (UiInput), the screen size and the immediate-mode labels.
// One per engine (Engine::System<UiSystem>()); main-thread only.
//
// Order, for drawing and hits alike: screen-space root canvases by sortingOrder (ties in
// creation order), inside a canvas depth first with later siblings on top. Hits skip inactive
// objects, disabled graphics, graphics that are not raycast targets and subtrees whose canvas
// groups do not block raycasts.
#pragma once

#include "engine/core/engine.h"
#include "engine/ui/gui.h"
#include "engine/ui/rect.h"

#include <memory>
#include <vector>

namespace engine {

class Canvas;
class Graphic;
class UiInput;

struct UiHit {
  Graphic* graphic = nullptr;
  Object* object = nullptr;
  /// The hit graphic's screen rectangle.
  Rect screenRect;
};

struct UiDrawItem {
  Graphic* graphic = nullptr;
  Rect screenRect;
  /// The graphic's DrawColor() (colour, tint and canvas-group alpha).
  Color color;
  int sortingOrder = 0;
};

class UiSystem : public EngineSystem {
 public:
  explicit UiSystem(Engine& engine);
  ~UiSystem() override;

  /// The UI system of the current engine.
  static UiSystem& Get();

  /// Every raycast target under `screenPoint`, topmost first.
  std::vector<UiHit> RaycastAll(Vec2 screenPoint);
  /// Like RaycastAll, limited to the tree of one root canvas.
  std::vector<UiHit> RaycastCanvas(const Canvas& canvas, Vec2 screenPoint);
  /// The topmost raycast target under `screenPoint`, or null.
  Graphic* Raycast(Vec2 screenPoint);

  /// Every visible graphic of the screen-space canvases, back to front.
  std::vector<UiDrawItem> DrawList();

  /// Starts the frame's label list empty (before LateUpdate and OnGUI).
  void Animate(float dt) override;

  UiInput& input() { return *mInput; }

  int screenWidth() const { return mScreenWidth; }
  int screenHeight() const { return mScreenHeight; }
  void SetScreenSize(int width, int height);

  /// The immediate-mode labels of the current frame (the front end draws `labels`).
  GuiState& gui() { return mGui; }
  Engine& engine() { return mEngine; }

 private:
  std::vector<Canvas*> RootCanvases();
  void CollectHits(Canvas& canvas, Vec2 point, std::vector<UiHit>& out);

  Engine& mEngine;
  std::unique_ptr<UiInput> mInput;
  int mScreenWidth;
  int mScreenHeight;
  GuiState mGui;
};

}  // namespace engine
