/*
 * Turns health updates into the fill of a bar: 25 of 100 gives 0.25. Awake opens the subscription
 * and shows the bar, and OnDestroy undoes both. Without a Health the bar is still shown but gets
 * no updates.
 */
#include "game/combat/health_display.h"

#include "engine/core/object.h"
#include "engine/ui/image.h"
#include "game/combat/health.h"

namespace game {

void HealthDisplay::Awake() {
  if (Health* h = health.get()) {
    mConnection = h->ClientOnHealthUpdated.ConnectScoped(
        [this](int current, int max) { HandleHealthUpdated(current, max); });
  }
  if (engine::Object* bar = healthBarParent.get()) bar->SetActive(true);
}

void HealthDisplay::OnDestroy() {
  // The callback captures this component, so it must leave the signal before the component is
  // gone.
  mConnection.Release();
  if (engine::Object* bar = healthBarParent.get()) bar->SetActive(false);
}

void HealthDisplay::HandleHealthUpdated(int currentHealth, int maxHealth) {
  if (healthBarImage) {
    healthBarImage->SetFillAmount(static_cast<float>(currentHealth) /
                                  static_cast<float>(maxHealth));
  }
}

}  // namespace game
