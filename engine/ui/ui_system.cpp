/*
 * Walks the object trees of the screen-space canvases to find what lies under a point and to list
 * what to draw. Both jobs share one back-to-front traversal, with a visitor that collects either
 * hits or draw items; hits are then reversed to put the topmost first. Nothing is cached between
 * calls, so each one sees the current hierarchy and layout. The screen size and the frame's label
 * list are kept here too.
 */
#include "engine/ui/ui_system.h"

#include "engine/input/input_tape.h"
#include "engine/ui/canvas.h"
#include "engine/ui/canvas_group.h"
#include "engine/ui/graphic.h"
#include "engine/ui/screen.h"
#include "engine/ui/ui_input.h"
#include "engine/ui/ui_rect.h"

#include <algorithm>

namespace engine {
namespace {

// Depth first from a root canvas, later siblings after earlier ones (so later is on top),
// skipping inactive subtrees and objects on their way out.
template <class F>
void Walk(Object& o, const UiSpace& parentSpace, const CanvasGroupState& parentGroup, bool root,
          F& visit) {
  if (!o.activeSelf() || o.isDestroying()) return;
  // Only the root works out its space and group state from the hierarchy above it, ignoring the
  // values passed in. Each child derives its own from its parent's, which saves climbing the tree
  // again for every object.
  const UiSpace space = root ? UiSpaceOf(o) : ChildSpace(parentSpace, o);
  const CanvasGroupState group = root ? EffectiveGroupState(o) : CombineGroup(parentGroup, o);
  visit(o, space, group);
  for (Transform* child : o.transform().children()) {
    Walk(child->object(), space, group, false, visit);
  }
}

}  // namespace

// UiInput receives this system while the later members are not yet set, so its constructor may
// only store the reference.
UiSystem::UiSystem(Engine& engine)
    : mEngine(engine),
      mInput(std::make_unique<UiInput>(engine, *this)),
      mScreenWidth(Screen::kDefaultWidth),
      mScreenHeight(Screen::kDefaultHeight) {}

// Defined here because the header only forward-declares UiInput, and unique_ptr needs the complete
// type to delete it.
UiSystem::~UiSystem() = default;

UiSystem& UiSystem::Get() { return Engine::current().System<UiSystem>(); }

void UiSystem::Animate(float /*dt*/) {
  const int frame = mEngine.time().frameCount();
  // Labels are cleared once per frame number; a second call in the same frame keeps those already
  // added.
  if (mGui.frame != frame) {
    mGui.labels.clear();
    mGui.frame = frame;
  }
}

void UiSystem::SetScreenSize(int width, int height) {
  // The window sets its size every frame; only a change is input.
  InputTape::Entry tape(
      mEngine,
      [&] {
        // The event carries the sizes as given, before they are raised to one: width in the
        // integer field and height in the first coordinate.
        return InputEvent{0, false, InputKind::ScreenSize, width, static_cast<float>(height),
                          0, {}};
      },
      std::max(1, width) != mScreenWidth || std::max(1, height) != mScreenHeight);
  mScreenWidth = std::max(1, width);
  mScreenHeight = std::max(1, height);
}

std::vector<Canvas*> UiSystem::RootCanvases() {
  std::vector<Canvas*> roots;
  for (Canvas* c : mEngine.FindObjectsOfType<Canvas>()) {
    if (c->renderMode == CanvasRenderMode::ScreenSpaceOverlay && c->isRootCanvas() &&
        !c->object().isDestroying()) {
      roots.push_back(c);
    }
  }
  // The sort must be stable to keep ties in the order found: A(0), B(1), C(0) becomes A, C, B.
  std::stable_sort(roots.begin(), roots.end(),
                   [](Canvas* a, Canvas* b) { return a->sortingOrder < b->sortingOrder; });
  return roots;
}

void UiSystem::CollectHits(Canvas& canvas, Vec2 point, std::vector<UiHit>& out) {
  auto visit = [&](Object& o, const UiSpace& space, const CanvasGroupState& group) {
    // Returning here skips this object alone; the walk still visits its children, whose own group
    // state is tested in turn. The same holds for the rectangle test below, so a child lying
    // outside its parent can be hit.
    if (!group.blocksRaycasts) return;
    const Rect r = space.ScreenRect();
    if (!r.Contains(point)) return;
    for (Graphic* g : o.GetComponents<Graphic>()) {
      if (g->enabled() && g->raycastTarget) out.push_back({g, &o, r});
    }
  };
  Walk(canvas.object(), UiSpace{}, CanvasGroupState{}, true, visit);
}

std::vector<UiHit> UiSystem::RaycastAll(Vec2 screenPoint) {
  std::vector<UiHit> hits;
  for (Canvas* c : RootCanvases()) CollectHits(*c, screenPoint, hits);
  std::reverse(hits.begin(), hits.end());
  return hits;
}

std::vector<UiHit> UiSystem::RaycastCanvas(const Canvas& canvas, Vec2 screenPoint) {
  std::vector<UiHit> hits;
  // A nested canvas is replaced by its root, so the hits cover the root's whole tree.
  Canvas* root = RootCanvasOf(canvas.object());
  if (root == nullptr || !root->isActiveAndEnabled() ||
      root->renderMode != CanvasRenderMode::ScreenSpaceOverlay) {
    return hits;
  }
  CollectHits(*root, screenPoint, hits);
  std::reverse(hits.begin(), hits.end());
  return hits;
}

Graphic* UiSystem::Raycast(Vec2 screenPoint) {
  const auto hits = RaycastAll(screenPoint);
  return hits.empty() ? nullptr : hits.front().graphic;
}

std::vector<UiDrawItem> UiSystem::DrawList() {
  std::vector<UiDrawItem> items;
  for (Canvas* c : RootCanvases()) {
    auto visit = [&](Object& o, const UiSpace& space, const CanvasGroupState& group) {
      for (Graphic* g : o.GetComponents<Graphic>()) {
        // Raycast settings play no part in drawing, and a fully transparent graphic is still
        // listed.
        if (!g->enabled()) continue;
        const Color& k = g->color;
        const Color& t = g->tint;
        // Colour and tint multiply per channel, while the group's alpha scales only the alpha: 1 *
        // 0.5 * 0.5 gives 0.25.
        items.push_back({g, space.ScreenRect(),
                         Color{k.r * t.r, k.g * t.g, k.b * t.b, k.a * t.a * group.alpha},
                         c->sortingOrder});
      }
    };
    Walk(c->object(), UiSpace{}, CanvasGroupState{}, true, visit);
  }
  return items;
}

}  // namespace engine
