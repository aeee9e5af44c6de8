/*
 * Connects the input state to the rest of the game: finds or creates the player's instance, turns
 * a cast into an event, stores an area-spell release for later reading, and passes the cursor lock
 * to the input system.
 */
#include "game/characters/caster_inputs.h"

#include "engine/core/engine.h"
#include "engine/core/object.h"
#include "engine/input/input_actions.h"
#include "game/combat/health.h"
#include "game/core/event_keys.h"
#include "game/core/event_manager.h"
#include "game/core/tags.h"

namespace game {

CasterInputs* CasterInputs::ForPlayer() {
  engine::Object* level = engine::Object::FindWithTag(tags::kLevelManager);
  if (level == nullptr) return nullptr;
  if (auto* in = level->GetComponent<CasterInputs>()) return in;
  return &level->AddComponent<CasterInputs>();
}

void CasterInputs::FireInput(engine::Vec2 attackVector, Spell* spellIns) {
  if (engine::Object* o = owner.get()) {
    // Only a dead owner blocks the cast; with no owner set, or an owner without Health, the event
    // is still raised.
    if (const Health* h = o->GetComponent<Health>(); h != nullptr && h->isDead) return;
  }
  // A local map passed by address, so that pointer is valid only until this method returns.
  ParamDict params;
  params[event_keys::kSpell] = spellIns;
  params[event_keys::kAttackVector] = attackVector;
  EventManager::TriggerEvent(Events::SPELL_FIRED, &params);
}

void CasterInputs::SpellTargetRelease(bool released, Spell* releasedSpell) {
  spell = releasedSpell;
  spellTargetReleased = released;
}

void CasterInputs::SetCursorState(bool newState) {
  object().engine().System<engine::InputActions>().SetCursorLocked(newState);
}

void CasterInputs::OnApplicationFocus(bool /*hasFocus*/) { SetCursorState(cursorLocked); }

void CasterInputs::OnDestroy() {
  // Only the level's input state (the player's) holds the lock; the characters' own never do.
  if (object().CompareTag(tags::kLevelManager)) {
    // Looked up as a pointer, so teardown without an input system does nothing.
    if (auto* actions = object().engine().FindSystem<engine::InputActions>()) {
      actions->SetCursorLocked(false);
    }
  }
}

}  // namespace game
