/*
 * Turns a contact by the living player into gold, a log entry, a sound and the pile's removal. The
 * taken flag is set before these effects, because the removed object can still receive contacts
 * from the player's other colliders in the same step. A contact that is refused leaves the flag
 * clear, so the pile stays available.
 */
#include "game/combat/gold_pickup.h"

#include "engine/core/object.h"
#include "engine/physics/collider.h"
#include "engine/platform/one_shot_sound.h"
#include "game/characters/player_logic.h"
#include "game/combat/health.h"
#include "game/core/tags.h"
#include "game/net/telemetry_events.h"
#include "game/shell/general_utils.h"

namespace game {

void GoldPickup::OnTriggerEnter(engine::Collider& other) {
  if (mTaken || object().isDestroying()) return;
  // The collider may be a child of the character: the PlayerLogic on it or above decides.
  PlayerLogic* player = other.object().GetComponentInParent<PlayerLogic>();
  if (player == nullptr || !player->object().CompareTag(tags::kPlayer)) return;
  if (const Health* health = player->GetComponent<Health>(); health != nullptr && health->isDead) {
    return;
  }
  mTaken = true;
  GeneralUtils::SendLogInfo(LogInfo(std::string(telemetry::kPlayerPickedGold)));
  player->increaseGold(kGold);
  engine::PlayOneShot(object().engine(), pickupSound, 0.8f);
  engine::Destroy(object());
}

}  // namespace game
