/*
 * Copies the player's health, burning state and damage upgrades into whichever HUD widgets the
 * scene has set. The player is looked up by tag and its references are kept while the health
 * reference holds; once that goes empty, the search starts again. Until a Health component is
 * found, no widget is touched. One health share between 0 and 1 then drives both the bar and the
 * tint.
 */
#include "game/characters/player_hud.h"

#include "engine/core/object.h"
#include "engine/ui/image.h"
#include "engine/ui/text.h"
#include "game/characters/player_logic.h"
#include "game/combat/health.h"
#include "game/core/tags.h"

#include <algorithm>
#include <string>

namespace game {

void PlayerHud::Update() {
  if (!mHealth) {
    // The player arrives after the HUD starts (and leaves when it dies): looked for until found.
    engine::Object* player = engine::Object::FindWithTag(tags::kPlayer);
    if (player == nullptr) return;
    mHealth = player->GetComponent<Health>();
    mLogic = player->GetComponent<PlayerLogic>();
    if (engine::Transform* b = player->transform().Find("BurningEffect")) mBurning = &b->object();
    if (!mHealth) return;
  }
  const Health& h = *mHealth;
  // The cast comes before the division, which would otherwise be done in integers; a maximum of 0
  // counts as no health.
  const float share = h.maxHealth > 0
                          ? std::clamp(static_cast<float>(h.currentHealth) / h.maxHealth, 0.f, 1.f)
                          : 0.f;
  if (engine::Image* fill = healthFill.get()) fill->SetFillAmount(share);
  if (engine::Text* text = healthText.get()) {
    text->text = "Health " + std::to_string(h.currentHealth) + "/" + std::to_string(h.maxHealth);
  }
  if (engine::Image* tint = lowHealthTint.get()) {
    // With lowHealth 0.35 and share 0.14 this is 0.21 / 0.35 = 0.6, and a tintAlpha of 0.45 gives
    // an opacity of 0.27.
    const float low = lowHealth > 0 ? std::clamp((lowHealth - share) / lowHealth, 0.f, 1.f) : 0.f;
    tint->color.a = low * tintAlpha;
  }
  if (engine::Object* warning = lavaWarning.get()) {
    const engine::Object* burning = mBurning.get();
    const bool on = burning != nullptr && burning->activeSelf() && !h.isDead;
    if (warning->activeSelf() != on) warning->SetActive(on);
  }
  if (engine::Object* bonus = bonusLabel.get()) {
    bool doubled = false;
    if (const PlayerLogic* logic = mLogic.get()) {
      // One spell holding the DOUBLE_DAMAGE key is enough; the value stored under it is not looked
      // at.
      for (const auto& [spell, upgrades] : logic->spellUpgrades) {
        doubled = doubled || upgrades.contains(UpgradeType::DOUBLE_DAMAGE);
      }
    }
    const bool on = doubled && !h.isDead;
    if (bonus->activeSelf() != on) bonus->SetActive(on);
  }
}

}  // namespace game
