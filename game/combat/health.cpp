/*
 * Changes hit points and runs what follows when they reach zero. Direct hits and damage-over-time
 * ticks both pass through DealDamage, which remembers the dealer, lowers the health, notifies
 * listeners and, on the killing hit, marks the death, credits it and branches by tag into the
 * bot's or the player's ending. The reset event takes a bot back: it cancels the pending
 * switch-off, then restores position, health, collider and animator.
 */
#include "game/combat/health.h"

#include "engine/anim/animator.h"
#include "engine/core/console.h"
#include "engine/core/engine.h"
#include "engine/core/object.h"
#include "engine/physics/character_controller.h"
#include "engine/physics/collider.h"
#include "engine/platform/device.h"
#include "engine/ui/text.h"
#include "game/autoplay/spell_tally.h"
#include "game/characters/bot_controller.h"
#include "game/characters/player_logic.h"
#include "game/combat/combat_names.h"
#include "game/core/tags.h"
#include "game/level/level_manager.h"
#include "game/net/telemetry_events.h"
#include "game/shell/auto_host_client.h"
#include "game/shell/general_utils.h"

#include <algorithm>
#include <chrono>
#include <string>

namespace game {

using namespace combat_names;

void Health::Start() {
  if (engine::Object* level = engine::Object::FindWithTag(tags::kLevelManager)) {
    levelManager = level->GetComponent<LevelManager>();
  }
  if (engine::Object* remaining = engine::Object::FindWithTag(tags::kRemaining)) {
    RemaningText = remaining->GetComponent<engine::Text>();
  }
  currentHealth = maxHealth;
  Notify();
  EventManager::StartListening(Events::RESET_BOTS, Listener::Of(this, &Health::resetBotServer));
  mListening = true;
}

void Health::OnDestroy() {
  // Only Start registers the listener, so an object destroyed before its Start has nothing to
  // remove.
  if (mListening) {
    EventManager::StopListening(Events::RESET_BOTS, Listener::Of(this, &Health::resetBotServer));
  }
}

engine::Animator* Health::FindAnimator() const {
  return GetComponentInChildren<engine::Animator>(true);
}

bool Health::DealDamage(int damageAmount, engine::Object* damageDealer) {
  // Paused or over: the outcome stands, nobody is hurt (lava, hits and ticks alike).
  if (LevelManager::PlayStopped(levelManager)) return false;
  if (damageDealer != nullptr) {
    // The dealer is stored before the zero-health check and only when there is one. A hit without
    // a dealer, such as lava, therefore leaves the earlier credit standing: a bot hit by the
    // player and finished by lava 3 s later still counts for the player.
    lastDamageDealer = damageDealer;
    // The credit lasts 5 s from the latest hit: an earlier hit's expiry must not cut it short.
    mCreditTimer.Cancel();
    mCreditTimer = PostDelayed(std::chrono::milliseconds(kKillCreditMs),
                               [this] { lastDamageDealer = nullptr; });
  }
  // Keeps a death single: leftover ticks and late hits on a character at zero stop here, before
  // the death steps could run again.
  if (currentHealth == 0) return false;

  engine::Object& self = object();
  engine::Engine& e = engine::Engine::current();
  if (!self.CompareTag(tags::kBot) && AutoHostClient::vibrationEnabled() &&
      e.HasService<engine::Device>()) {
    e.Service<engine::Device>().Vibrate();
  }
  if (self.CompareTag(tags::kPlayer)) {
    GeneralUtils::SendLogInfo(
        LogInfo(std::string(telemetry::kPlayerReceivedDamage), std::to_string(damageAmount)));
  }
  // With 15 points left, a hit of 40 gives max(0, -25) = 0, so listeners see a loss of 15, not 40.
  currentHealth = std::max(0, currentHealth - damageAmount);
  Notify();
  if (currentHealth > 0) return false;

  // Must be set before IsAllDead runs, which counts bots whose flag is clear; otherwise the last
  // bot would count itself as alive and the wave would not end.
  isDead = true;
  CreditKill();
  engine::Animator* animator = FindAnimator();
  LevelManager* level = levelManager.get();
  if (self.CompareTag(tags::kBot)) {
    if (animator != nullptr) animator->SetTrigger(kDieTrigger);
    DisableFirstCollider();
    Invoke(&Health::disableBotServer, kAfterDeathSeconds);
    // This call also refreshes the on-screen count, so it has to run on a bot's death even when
    // others are still alive.
    if (IsAllDead()) {
      if (level != nullptr && level->tutorialEnabled) {
        level->AttackPhaseCompleted();
      } else {
        EventManager::TriggerEvent(Events::WAVE_COMPLETED);
      }
    }
  } else {
    GeneralUtils::SendLogInfo(LogInfo(std::string(telemetry::kPlayerDied)));
    if (animator != nullptr) animator->SetTrigger(kDieTrigger);
    if (level != nullptr) level->toggleGameOverMenu();
    Invoke(&Health::DestroyPlayer, kAfterDeathSeconds);
  }
  return true;
}

void Health::CreditKill() {
  // Null when the credit has expired or the dealer no longer exists; the death then counts for
  // nobody.
  engine::Object* dealer = lastDamageDealer.get();
  if (dealer == nullptr) return;
  PlayerLogic* killer = dealer->GetComponent<PlayerLogic>();
  PlayerLogic* victim = GetComponent<PlayerLogic>();
  if (killer == nullptr || victim == nullptr) return;
  killer->printCombatLog(killer->playerName + " ---> " + victim->playerName);
  if (!dealer->CompareTag(tags::kPlayer)) return;  // kills by bots are not counted
  // Equal ids: the player's own reflected projectile, which costs a kill.
  const int kills = killer->playerId != victim->playerId
                        ? killer->playerKills + 1
                        : std::clamp(killer->playerKills - 1, 0, 10000);
  // From 3 kills, a victim with another id gives 4 and one with the killer's own id gives 2; at 0
  // the clamp keeps the count from going negative.
  killer->setPlayerKills(kills, transform());
}

void Health::DealDot(int dot, int dotDuration, int dotPeriod, engine::Object* damageDealer,
                     SpellType spell) {
  engine::Ref<engine::Object> dealer(damageDealer);
  // A dealer destroyed meanwhile is no dealer: the tick then credits nobody.
  auto tick = [this, dot, dealer, spell] {
    // The tally gets the points really lost: with 4 left, a tick of 10 records 4, and a tick
    // refused by a paused level records 0.
    const int before = currentHealth;
    const bool killed = DealDamage(dot, dealer.get());
    SpellTally::Get().Record(spell, before - currentHealth, killed);
  };
  PostBound(tick);
  if (dotPeriod <= 0) return;
  // The end is exclusive: a duration of 6 with a period of 2 posts ticks at 2 and 4 s, three in
  // total with the immediate one. The wide counter keeps the addition from overflowing when the
  // duration is near the int limit.
  for (long long at = dotPeriod; at < dotDuration; at += dotPeriod) {
    PostDelayed(std::chrono::seconds(at), tick);
  }
}

void Health::RefreshHealth() {
  currentHealth = maxHealth;
  Notify();
}

bool Health::IsAllDead() {
  int alive = 0;
  for (engine::Object* bot : engine::Object::FindGameObjectsWithTag(tags::kBot)) {
    Health* h = bot->GetComponent<Health>();
    // A tagged object without a Health is not counted, so it cannot hold up the end of the wave.
    if (h != nullptr && !h->isDead) ++alive;
  }
  if (RemaningText) RemaningText->text = std::to_string(alive);
  return alive == 0;
}

void Health::DisableFirstCollider() {
  engine::Collider* first = GetComponent<engine::Collider>();
  if (first == nullptr) return;
  // Only a collider that was still on is remembered. The second call, from disableBotServer, finds
  // it already off and keeps the reference that the revival needs.
  if (first->enabled()) mDisabledCollider = first;
  first->SetEnabled(false);
}

void Health::resetBot() {
  if (LevelManager* level = levelManager.get(); level != nullptr && !level->spawnLocs.empty()) {
    // The last location is never chosen (the upper bound is exclusive), as for new bots.
    const int count = static_cast<int>(level->spawnLocs.size());
    // With five locations the index runs from 0 to 3.
    const int index = engine::Engine::current().random().Range(0, count - 1);
    transform().SetPosition(level->spawnLocs[static_cast<std::size_t>(index)]);
  }
  currentHealth = maxHealth;
  Notify();
  object().SetActive(true);
  isDead = false;
  if (engine::Animator* animator = FindAnimator()) animator->SetFloat(kMotionSpeed, 1);
}

void Health::resetBotServer(ParamDict* /*parameters*/) {
  // The player's Health listens to the same event, so the tag keeps a bot reset from moving and
  // healing the player.
  if (!object().CompareTag(tags::kBot)) return;
  // A revival within 2 s of the death must not be switched off by the death's timer.
  CancelInvoke(&Health::disableBotServer);
  resetBot();
  // Empty when no collider was switched off. It is cleared afterwards so that the next death
  // remembers its own.
  if (engine::Collider* c = mDisabledCollider.get()) c->SetEnabled(true);
  mDisabledCollider = nullptr;
  if (BotController* bot = GetComponent<BotController>()) {
    if (bot->_controller) bot->_controller->SetEnabled(true);
    bot->isStaggerAnimInProgress = false;
  }
  if (engine::Animator* animator = FindAnimator()) {
    // A trigger stays set until a transition consumes it, so a blast or stagger left over from
    // before the death could play on the revived bot.
    animator->ResetTrigger(kBlastTrigger);
    animator->ResetTrigger(kStaggerTrigger);
    animator->SetFloat(kMotionSpeed, 1);
    animator->SetTrigger(kResurrectTrigger);
    animator->ResetTrigger(kResurrectTrigger);
  }
}

void Health::resetAnim() {
  if (engine::Animator* animator = FindAnimator()) {
    animator->SetFloat(kMotionSpeed, 1);
    animator->SetTrigger(kResurrectTrigger);
    animator->ResetTrigger(kResurrectTrigger);
  }
}

void Health::disableBotServer() {
  object().SetActive(false);
  DisableFirstCollider();
}

void Health::DestroyPlayer() { engine::Destroy(object()); }

}  // namespace game
