/*
 * Turns the player's touch into a PORTAL_ENTERED event, which each portal answers by destroying
 * itself, whichever one was touched.
 */
#include "game/level/portal_manager.h"

#include "engine/core/object.h"
#include "engine/physics/collider.h"
#include "game/core/tags.h"

namespace game {

void PortalManager::Start() {
  EventManager::StartListening(Events::PORTAL_ENTERED,
                               Listener::Of(this, &PortalManager::onPortalEntered));
}

void PortalManager::OnDestroy() {
  // Names the same object and method as Start did, so that exactly that registration is withdrawn.
  EventManager::StopListening(Events::PORTAL_ENTERED,
                              Listener::Of(this, &PortalManager::onPortalEntered));
}

void PortalManager::OnTriggerEnter(engine::Collider& other) {
  if (other.object().CompareTag(tags::kPlayer)) EventManager::TriggerEvent(Events::PORTAL_ENTERED);
}

void PortalManager::onPortalEntered(ParamDict*) { engine::Destroy(object()); }

}  // namespace game
