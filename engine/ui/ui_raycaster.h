// UiRaycaster: asks what of one canvas's tree lies under a screen point (a menu testing whether
// a tap landed on its own UI). Put it on the canvas's object. Main-thread only.
#pragma once

#include "engine/core/component.h"
#include "engine/ui/ui_system.h"

#include <vector>

namespace engine {

class UiRaycaster : public Component {
 public:
  /// The raycast targets of this object's root canvas under `screenPoint`, topmost first;
  /// empty when the object is in no screen-space canvas.
  std::vector<UiHit> Raycast(Vec2 screenPoint) const;
};

}  // namespace engine
