/*
 * Resolves the component's object to its root canvas and hands the raycast to UiSystem, returning
 * nothing without one.
 */
#include "engine/ui/ui_raycaster.h"

#include "engine/core/object.h"
#include "engine/ui/canvas.h"

namespace engine {

std::vector<UiHit> UiRaycaster::Raycast(Vec2 screenPoint) const {
  const Canvas* canvas = RootCanvasOf(object());
  if (canvas == nullptr) return {};
  return object().engine().System<UiSystem>().RaycastCanvas(*canvas, screenPoint);
}

}  // namespace engine
