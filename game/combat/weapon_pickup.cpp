/*
 * Hands a weapon to the player on contact, then runs a routine that hides the pickup, waits and
 * shows it again. One flag, written by ShowPickup, decides whether a contact counts.
 */
#include "game/combat/weapon_pickup.h"

#include "engine/core/object.h"
#include "engine/physics/collider.h"
#include "game/characters/player_logic.h"
#include "game/combat/fighter.h"
#include "game/combat/health.h"
#include "game/core/tags.h"

namespace game {

void WeaponPickup::OnTriggerEnter(engine::Collider& other) {
  if (!mShown) return;
  // The collider may be a child of the character: the PlayerLogic on it or above decides.
  PlayerLogic* player = other.object().GetComponentInParent<PlayerLogic>();
  if (player == nullptr || !player->object().CompareTag(tags::kPlayer)) return;
  // A player without a Health component counts as living and can take the weapon.
  if (const Health* health = player->GetComponent<Health>(); health != nullptr && health->isDead) {
    return;
  }
  Fighter* fighter = player->GetComponent<Fighter>();
  if (fighter == nullptr) return;
  fighter->EquipWeapon(weapon);
  StartCoroutine(HideForSeconds(respawnTime));
}

engine::Routine WeaponPickup::HideForSeconds(float seconds) {
  ShowPickup(false);
  co_await engine::WaitForSeconds{seconds};
  ShowPickup(true);
}

// This object itself is not deactivated, only its collider and children, so the component that
// runs the wait stays active to bring the pickup back.
void WeaponPickup::ShowPickup(bool shouldShow) {
  mShown = shouldShow;
  if (auto* c = GetComponent<engine::Collider>()) c->SetEnabled(shouldShow);
  for (engine::Transform* child : transform().children()) child->object().SetActive(shouldShow);
}

}  // namespace game
