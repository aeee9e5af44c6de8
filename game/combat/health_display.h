// HealthDisplay: a character's health as a bar. Subscribes to its Health's updates when created,
// so it also shows the value the health announces at its start. Main-thread only.
#pragma once

#include "engine/core/component.h"
#include "engine/core/ref.h"
#include "engine/core/signal.h"

namespace engine {
class Image;
class Object;
}  // namespace engine

namespace game {

class Health;

class HealthDisplay : public engine::Component {
 public:
  // Scene configuration.

  engine::Ref<Health> health;
  /// The bar's root, shown while the display lives.
  engine::Ref<engine::Object> healthBarParent;
  /// The fill image.
  engine::Ref<engine::Image> healthBarImage;

  // Engine callbacks.
  void Awake() override;
  void OnDestroy() override;

  /// Fill = current / max in floating point.
  void HandleHealthUpdated(int currentHealth, int maxHealth);

 private:
  engine::ScopedConnection mConnection;
};

}  // namespace game
