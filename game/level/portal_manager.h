// PortalManager: a trigger that raises PORTAL_ENTERED when the player walks in; on that event every
// portal removes itself. Main-thread only.
#pragma once

#include "engine/core/component.h"
#include "game/core/event_manager.h"

namespace engine {
class Collider;
}

namespace game {

/// A trigger that raises PORTAL_ENTERED when the player walks in; on that event every portal
/// removes itself.
class PortalManager : public engine::Component {
 public:
  void Start() override;
  void OnDestroy() override;
  void OnTriggerEnter(engine::Collider& other) override;
  void onPortalEntered(ParamDict* params);
};

}  // namespace game
