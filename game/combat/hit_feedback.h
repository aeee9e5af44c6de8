// HitFeedback: what a hit looks and sounds like on the character it lands on. Watches the Health
// on its object; each loss of hit points flashes the figure, raises a damage number, plays the
// hit (or death) sound, and a heavy hit or the player's death shakes the camera. Presentation
// only: it reads Health and never changes it. Main-thread only.
#pragma once

#include "engine/core/component.h"
#include "engine/core/ref.h"
#include "engine/core/signal.h"

#include <string>

namespace engine {
class FigureRenderer;
}

namespace game {

class Health;

class HitFeedback : public engine::Component {
 public:
  // Scene configuration.

  /// A hit of at least this many points shakes the camera.
  int heavyHit = 20;
  /// Camera shake in metres for a heavy hit on the player and on anyone else.
  float playerShake = 0.22f;
  float otherShake = 0.1f;
  /// AudioClip asset paths; empty for silence.
  std::string hitSound;
  std::string deathSound;

  // Engine callbacks.
  void Start() override;
  void OnDestroy() override;

 private:
  void HealthChanged(int current);

  engine::Ref<Health> mHealth;
  engine::Ref<engine::FigureRenderer> mFigure;
  engine::ScopedConnection mConnection;
  int mLast = -1;
};

}  // namespace game
