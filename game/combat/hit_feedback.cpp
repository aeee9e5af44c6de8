/*
 * Finds hits by comparing a health notification with the last value seen: only a drop produces the
 * flash, number, shake and sound. The figure is optional, and without it the sound still plays.
 */
#include "game/combat/hit_feedback.h"

#include "engine/core/engine.h"
#include "engine/core/object.h"
#include "engine/fx/figure_renderer.h"
#include "engine/platform/one_shot_sound.h"
#include "game/combat/health.h"
#include "game/core/tags.h"

namespace game {

void HitFeedback::Start() {
  mHealth = GetComponent<Health>();
  mFigure = GetComponent<engine::FigureRenderer>();
  if (Health* h = mHealth.get()) {
    // Health fills up in its own Start, which may come after this one.
    mLast = h->currentHealth > 0 ? h->currentHealth : h->maxHealth;
    mConnection = h->ClientOnHealthUpdated.ConnectScoped([this](int c, int) { HealthChanged(c); });
  }
}

void HitFeedback::OnDestroy() { mConnection.Release(); }

void HitFeedback::HealthChanged(int current) {
  const int lost = mLast - current;
  // Stored before the early return so that healing moves the baseline too: at 30, refilled to 100
  // and then hit down to 90, the number shown is 10.
  mLast = current;
  if (lost <= 0) return;
  engine::Engine& e = object().engine();
  const double now = e.time().timeAsDouble();
  const bool isPlayer = object().CompareTag(tags::kPlayer);
  if (engine::FigureRenderer* f = mFigure.get()) {
    f->Flash(now);
    f->AddNumber(
        lost, now,
        isPlayer ? engine::Color{1.0f, 0.35f, 0.3f, 1} : engine::Color{1.0f, 0.9f, 0.35f, 1});
    const bool died = current <= 0;
    // A light killing blow shakes the camera for the player only; on others the hit itself must
    // reach heavyHit.
    if (lost >= heavyHit || (died && isPlayer)) f->Shake(now, isPlayer ? playerShake : otherShake);
  }
  engine::PlayOneShot(e, current <= 0 ? deathSound : hitSound, isPlayer ? 0.9f : 0.6f);
}

}  // namespace game
