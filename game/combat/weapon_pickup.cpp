#include "game/combat/weapon_pickup.h"

#include "engine/core/object.h"
#include "engine/physics/collider.h"
#include "game/combat/combat_names.h"
#include "game/combat/fighter.h"

namespace game {

void WeaponPickup::OnTriggerEnter(engine::Collider& other) {
  if (!mShown) return;
  engine::Object& entering = other.object();
  if (!entering.CompareTag(combat_names::kPlayerTag)) return;
  Fighter* fighter = entering.GetComponent<Fighter>();
  if (fighter == nullptr) return;
  fighter->EquipWeapon(weapon);
  StartCoroutine(HideForSeconds(respawnTime));
}

engine::Routine WeaponPickup::HideForSeconds(float seconds) {
  ShowPickup(false);
  co_await engine::WaitForSeconds{seconds};
  ShowPickup(true);
}

void WeaponPickup::ShowPickup(bool shouldShow) {
  mShown = shouldShow;
  if (auto* c = GetComponent<engine::Collider>()) c->SetEnabled(shouldShow);
  for (engine::Transform* child : transform().children()) child->object().SetActive(shouldShow);
}

}  // namespace game
