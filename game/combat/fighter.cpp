/*
 * Carries a spell from the SPELL_FIRED event to a spawned projectile. onSpellFired either calls
 * fireSpell at once or parks the spell in pendingSpell and starts its cast animation; the clip's
 * release event then reaches SpellFireAnimFinished, which fires it. Update watches the parked cast
 * and drops it if the animator leaves the cast state or the release takes too long. The player's
 * spell button is tied to this path: a refused or dropped cast gives its input back, and a fired
 * one starts its cooldown.
 */
#include "game/combat/fighter.h"

#include "engine/anim/animator.h"
#include "engine/core/console.h"
#include "engine/core/engine.h"
#include "engine/core/object.h"
#include "engine/fx/particle_system.h"
#include "engine/fx/spell_effect.h"
#include "engine/ui/ui_rect.h"
#include "game/combat/combat_names.h"
#include "game/combat/cooldown_handler.h"
#include "game/combat/custom_spell_behavior.h"
#include "game/combat/health.h"
#include "game/combat/projectile.h"
#include "game/combat/weapon.h"
#include "game/core/aim.h"
#include "game/core/event_keys.h"
#include "game/core/layer_names.h"
#include "game/core/spell.h"
#include "game/core/tags.h"
#include "game/level/level_manager.h"
#include "game/net/telemetry_events.h"
#include "game/shell/auto_host_client.h"
#include "game/shell/general_utils.h"

#include <chrono>
#include <cmath>
#include <stdexcept>

namespace game {

using namespace combat_names;

namespace {

// Null before CreateSpellButtons has made the button, or when it has no handler, so callers test
// the result. Inactive children are searched too.
CooldownHandler* ButtonCooldown(const Spell& spell) {
  engine::Object* button = spell.spellButtonInstance.get();
  return button == nullptr ? nullptr : button->GetComponentInChildren<CooldownHandler>(true);
}

/// Puts `button` (a child of `parent`) where `marker` is on screen; off screen (no canvas) the
/// marker's layout is copied as it stands.
void PlaceButton(engine::Object& button, engine::Object& parent, engine::Object& marker) {
  auto* rect = button.GetComponent<engine::UiRect>();
  auto* markerRect = marker.GetComponent<engine::UiRect>();
  // Without a UiRect there is no layout to work out, so the marker's world position is used
  // directly.
  if (rect == nullptr) {
    button.transform().SetPosition(marker.transform().position());
    return;
  }
  const engine::UiSpace parentSpace = engine::UiSpaceOf(parent);
  const engine::Rect target = engine::ScreenRectOf(marker);
  if (!parentSpace.onScreen || target.size() == engine::Vec2{0, 0}) {
    if (markerRect != nullptr) {
      rect->anchorMin = markerRect->anchorMin;
      rect->anchorMax = markerRect->anchorMax;
      rect->pivot = markerRect->pivot;
      rect->anchoredPosition = markerRect->anchoredPosition;
    }
    return;
  }
  // anchoredPosition places the pivot relative to the anchor point in the parent's rectangle.
  rect->anchorMax = rect->anchorMin;
  const engine::Rect pr = parentSpace.rect;
  // The two anchors were just made equal, so the anchor is a single point in the parent's
  // rectangle.
  const engine::Vec2 anchorPoint = pr.min() + rect->anchorMin * pr.size();
  const engine::Vec2 centre = parentSpace.FromScreen(target.center());
  // The last term moves from the button's centre to its pivot. On one axis, with centre 300,
  // anchor point 200, size 100 and pivot 0, the result is 300 - 200 - 50 = 50: the pivot sits at
  // 250 and the centre at 300.
  rect->anchoredPosition =
      centre - anchorPoint - (engine::Vec2{0.5f, 0.5f} - rect->pivot) * rect->rect().size();
}

}  // namespace

bool Fighter::isDeadCaster() const {
  const Health* health = GetComponent<Health>();
  return health != nullptr && health->isDead;
}

// Besides answering, it gives the player's button its input back, since a refused cast starts no
// cooldown that would do so later.
bool Fighter::Refused(const Spell& spell) {
  if (!isDeadCaster() && !LevelManager::PlayStopped(mLevel)) return false;
  if (isPlayer()) {
    if (CooldownHandler* cooldown = ButtonCooldown(spell)) cooldown->RestoreInput();
  }
  return true;
}

bool Fighter::isPlayer() const {
  return object().name().find(kPlayerNamePart) != std::string::npos;
}

// May run a second time from Start when no animator was found at first. The handler is added only
// together with a found animator, so it is not registered twice.
void Fighter::Awake() {
  _animator = GetComponentInChildren<engine::Animator>(true);
  if (_animator) {
    _animator->AddEventHandler(std::string(kSpellFireEvent), *this,
                               &Fighter::SpellFireAnimFinished);
  }
}

// The spell container must be known before CreateSpellButtons, which places the buttons by its
// children.
void Fighter::Start() {
  if (!_mainCamera) {
    _mainCamera = engine::Object::FindWithTag(tags::kMainCamera);
    _spellContainer = engine::Object::FindWithTag(tags::kSpellContainer);
  }
  if (!_animator) Awake();
  if (engine::Object* level = engine::Object::FindWithTag(tags::kLevelManager)) {
    mLevel = level->GetComponent<LevelManager>();
  }
  if (isPlayer()) CreateSpellButtons();
  if (!currentWeapon && defaultWeapon) EquipWeapon(defaultWeapon);
  EventManager::StartListening(Events::SPELL_FIRED,
                               Listener::Of(this, &Fighter::onSpellFiredPlayer));
  mListening = true;
}

void Fighter::OnDestroy() {
  // A fighter destroyed before its Start ran has no listener to remove.
  if (mListening) {
    EventManager::StopListening(Events::SPELL_FIRED,
                                Listener::Of(this, &Fighter::onSpellFiredPlayer));
  }
}

void Fighter::CreateSpellButtons() {
  engine::Object* joystickUi = engine::Object::FindWithTag(tags::kJoystickUi);
  if (joystickUi == nullptr) {
    engine::Debug::LogWarning("no object tagged JoystickUi: the level shows no spell buttons");
    return;
  }
  engine::Engine& e = engine::Engine::current();
  const auto& slots = AutoHostClient::ActiveSpells();
  // The slot index also picks the marker, so an empty slot leaves its place free and does not
  // shift the later buttons. A slot with no marker keeps the layout of its template.
  for (std::size_t i = 0; i < slots.size(); ++i) {
    Spell* spell = slots[i].get();
    if (spell == nullptr) continue;
    const engine::Template* t = e.resources().LoadTemplate(spell->spellButton);
    if (t == nullptr) {
      engine::Debug::LogError("no spell button template at \"" + spell->spellButton + "\"");
      continue;
    }
    engine::Object& button = engine::Instantiate(*t, &joystickUi->transform());
    if (engine::Object* container = _spellContainer.get();
        container != nullptr && i < container->transform().childCount()) {
      PlaceButton(button, *joystickUi, container->transform().GetChild(i)->object());
    }
    // ButtonCooldown finds the button through this reference, so cooldowns and input depend on it.
    spell->spellButtonInstance = &button;
  }
}

bool Fighter::CanAnimate(const std::string& trigger) const {
  // Without an animator that knows the trigger no release event would ever come: cast at once.
  return _animator && _animator->HasParameter(engine::Animator::StringToHash(trigger));
}

// Each fighter listens to the same event, so this filter keeps the others from casting the
// player's spell.
void Fighter::onSpellFiredPlayer(ParamDict* parameters) {
  if (isPlayer()) onSpellFired(parameters);
}

// A null spell is a caller's error and throws, while a dead caster or a stopped level is an
// ordinary refusal.
void Fighter::onSpellFired(ParamDict* parameters) {
  Spell* spell = Param<Spell*>(parameters, event_keys::kSpell);
  const engine::Vec2 attackVector = Param<engine::Vec2>(parameters, event_keys::kAttackVector);
  if (spell == nullptr) throw std::invalid_argument("SPELL_FIRED with a null \"spell\"");
  if (Refused(*spell)) return;
  if (spell->spellAnimName.empty() || !CanAnimate(spell->spellAnimName)) {
    fireSpell(spell, attackVector);
    return;
  }
  // A new spell replaces one still waiting for its release. The replaced spell will never fire, so
  // its button must accept input again; casting the same spell again has no other button to
  // restore.
  if (pendingSpell != nullptr && pendingSpell != spell) {
    if (CooldownHandler* dropped = ButtonCooldown(*pendingSpell)) dropped->RestoreInput();
  }
  pendingSpell = spell;
  lastFireVector = attackVector;
  // ThirdPersonController::Update skips walking while this is set.
  animInProgress = true;
  mPendingTrigger = spell->spellAnimName;
  // Emptied so that Update identifies the cast state afresh for this trigger.
  mCastState.clear();
  mPendingSince = engine::Engine::current().time().timeAsDouble();
  _animator->SetTrigger(spell->spellAnimName);
}

// Guards a cast whose release event may never come. It first waits for the trigger to be consumed
// and notes the state that was entered, then checks on later frames that the animator is still
// there.
void Fighter::Update() {
  if (pendingSpell == nullptr) return;
  engine::Animator* animator = _animator.get();
  const double waited = engine::Engine::current().time().timeAsDouble() - mPendingSince;
  if (animator == nullptr || waited > castReleaseTimeout) {
    DropPendingCast();
    return;
  }
  if (mCastState.empty()) {
    // The cast state is the one the animator is in once a transition took the trigger.
    if (!animator->GetBool(mPendingTrigger)) mCastState = animator->GetCurrentStateName();
    return;
  }
  // A cast state that is being blended out still counts, so a release late in the clip is not lost
  // to the transition.
  const bool stillCasting =
      animator->GetCurrentStateName() == mCastState ||
      (animator->IsInTransition() && animator->GetPreviousStateName() == mCastState);
  // Left the cast state without its release (a hit restarted the animator): the cast is lost.
  if (!stillCasting) DropPendingCast();
}

void Fighter::DropPendingCast() {
  if (pendingSpell != nullptr) {
    if (CooldownHandler* cooldown = ButtonCooldown(*pendingSpell)) cooldown->RestoreInput();
  }
  if (_animator && !mPendingTrigger.empty() && CanAnimate(mPendingTrigger)) {
    // A trigger not yet consumed would otherwise start the cast animation later, with no spell
    // behind it.
    _animator->ResetTrigger(mPendingTrigger);
  }
  pendingSpell = nullptr;
  mPendingTrigger.clear();
  mCastState.clear();
  animInProgress = false;
}

void Fighter::SpellFireAnimFinished() {
  if (pendingSpell == nullptr) return;
  // The caster may have died, or the level stopped, between the trigger and this event, so the
  // check made in onSpellFired is repeated.
  if (isDeadCaster() || LevelManager::PlayStopped(mLevel)) {
    DropPendingCast();
    return;
  }
  Spell* spell = pendingSpell;
  // Cleared before the cast: a trigger set again cannot release the same cast twice.
  pendingSpell = nullptr;
  mPendingTrigger.clear();
  mCastState.clear();
  // animInProgress is still set here; fireSpell clears it after a delay.
  fireSpell(spell, lastFireVector);
}

void Fighter::fireSpell(Spell* spell, engine::Vec2 attackVector) {
  if (LevelManager::PlayStopped(mLevel)) {
    // Called for its side effect of restoring the button's input; the answer is already known.
    Refused(*spell);
    return;
  }
  engine::Object& caster = object();
  engine::Transform& t = caster.transform();
  engine::Engine& e = engine::Engine::current();
  // Decided by tag, whereas isPlayer goes by object name. The tag governs telemetry and the
  // hostile tint, the name governs buttons and cooldown, so the player's object needs both.
  const bool fromPlayer = caster.CompareTag(tags::kPlayer);

  GeneralUtils::SendLogInfo(
      LogInfo(std::string(fromPlayer ? telemetry::kPlayerFiredSpell : telemetry::kBotFiredSpell),
              std::string(ToString(spell->spellType))));
  // Walking stays suspended for kCastFlagMs after the release, instead of resuming in the frame
  // the projectile appears.
  PostDelayed(std::chrono::milliseconds(kCastFlagMs), [this] { animInProgress = false; });

  const engine::Vec3 p = t.position();
  const engine::Vec3 f = t.forward();

  engine::Quat rotation = t.rotation();
  // Without an aim the spell follows the current facing. Blink ignores the aim, so the caster is
  // not turned before being moved along its facing.
  if (!IsNoAim(attackVector) && spell->spellType != SpellType::BLINK) {
    rotation = engine::Euler(0, AimHeading(attackVector, _mainCamera.get()), 0);
    t.SetRotation(rotation);
  }
  const bool frostNova = spell->spellType == SpellType::FROSTNOVA;
  if (frostNova) {
    // The nova's caster changes layer for kFrostNovaHiddenSeconds, until revertLayer runs.
    caster.layer = layers::kHitablePlayer;
    Invoke(&Fighter::revertLayer, kFrostNovaHiddenSeconds);
  }

  // The button cools down even for a spell that spawns nothing, or it would stay disabled.
  if (isPlayer()) {
    for (const auto& slot : AutoHostClient::ActiveSpells()) {
      // Slots are matched by spell type, so a spell that is in no active slot starts no cooldown.
      if (slot == nullptr || slot->spellType != spell->spellType) continue;
      if (CooldownHandler* cooldown = ButtonCooldown(*spell)) {
        cooldown->triggerCooldown(static_cast<float>(spell->cooldown));
      }
    }
  }

  if (spell->spellProjectile.empty()) return;
  const engine::Template* projectileTemplate = e.resources().LoadTemplate(spell->spellProjectile);
  if (projectileTemplate == nullptr) {
    engine::Debug::LogError("no projectile template at \"" + spell->spellProjectile + "\"");
    return;
  }
  // Slightly ahead of the caster and one unit up: from the origin, facing +z, the projectile
  // starts at (0, 1, 0.2).
  const engine::Vec3 at{p.x + 0.2f * f.x, p.y + 0.2f * f.y + 1.0f, p.z + 0.2f * f.z};
  engine::Object* spawned = nullptr;
  if (frostNova) {
    // The nova keeps its template's own rotation.
    spawned = &engine::Instantiate(*projectileTemplate);
    spawned->transform().SetPosition(at);
  } else {
    spawned = &engine::Instantiate(*projectileTemplate, at, rotation);
  }

  if (!fromPlayer) MarkHostile(*spawned);

  Projectile* projectile = spawned->GetComponent<Projectile>();
  if (projectile == nullptr) return;
  // The owner is set before the calls below, so upgrades, area effect and custom behaviour run on
  // a projectile that already knows its caster.
  projectile->owner = &caster;
  projectile->SetUpgrades();
  projectile->AOE();
  if (ICustomSpellBehavior* behavior = projectile->customSpellBehavior.get()) {
    behavior->doCustomSpellBehavior(caster, *spawned);
  }
}

void Fighter::MarkHostile(engine::Object& spawned) const {
  for (engine::SpellEffect* effect : spawned.GetComponentsInChildren<engine::SpellEffect>(true)) {
    effect->accent = hostileRim;
  }
  for (engine::ParticleSystem* ps : spawned.GetComponentsInChildren<engine::ParticleSystem>(true)) {
    // Keeps 40 percent of the effect's own colour, so the spell stays recognisable: a channel at
    // 1.0 blended toward a rim value of 0 becomes 0.4.
    ps->main.startColor = engine::Lerp(ps->main.startColor, hostileRim, 0.6f);
  }
}

// Sets a fixed layer, not a remembered one, so casters are expected to be on kHitable normally.
void Fighter::revertLayer() { object().layer = layers::kHitable; }

// A null weapon just clears currentWeapon and spawns nothing.
void Fighter::EquipWeapon(std::shared_ptr<Weapon> weapon) {
  currentWeapon = std::move(weapon);
  if (currentWeapon) {
    currentWeapon->Spawn(rightHandTransform.get(), leftHandTransform.get(), _animator.get());
  }
}

// Stops the attack animation: a waiting attack trigger is withdrawn first, so it cannot start
// again after stopAttack. Each trigger is used only if the animator has it, and a pending spell is
// left alone.
void Fighter::Cancel() {
  if (!_animator) return;
  if (CanAnimate(std::string(kAttackTrigger))) _animator->ResetTrigger(kAttackTrigger);
  if (CanAnimate(std::string(kStopAttackTrigger))) _animator->SetTrigger(kStopAttackTrigger);
}

}  // namespace game
