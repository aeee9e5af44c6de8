// Health: a character's hit points. Takes immediate damage and damage over time, keeps the kill
// credit for 5 s after each hit that names a dealer, and drives what follows a death: a bot
// falls, is switched off 2 s later and ends the wave when it was the last one alive; the player
// opens the game-over menu and is removed 2 s later. Bots revive on RESET_BOTS at a spawn
// location. Main-thread only: the credit expiry and damage-over-time ticks are timers bound to
// this component, so they do nothing once it is gone.
#pragma once

#include "engine/core/component.h"
#include "engine/core/ref.h"
#include "engine/core/signal.h"
#include "engine/core/task_pool.h"
#include "game/core/event_manager.h"

namespace engine {
class Animator;
class Collider;
class Object;
class Text;
}  // namespace engine

namespace game {

class LevelManager;

class Health : public engine::Component {
 public:
  /// How long a hit keeps its dealer as the one credited with a kill.
  static constexpr int kKillCreditMs = 5000;
  /// Seconds from a death to the bot being switched off or the player removed.
  static constexpr float kAfterDeathSeconds = 2;

  // Scene configuration.

  int maxHealth = 100;

  // Run-time state.

  /// Never below 0; set to maxHealth at start.
  int currentHealth = 0;
  /// (current, max) after every change of currentHealth.
  engine::Signal<int, int> ClientOnHealthUpdated;
  /// The object that last hurt this character within the credit window; it gets the kill.
  engine::Ref<engine::Object> lastDamageDealer;
  /// The level controller (tagged "LevelManager"), found at start: tutorial mode, game over,
  /// spawn locations.
  engine::Ref<LevelManager> levelManager;
  /// The on-screen count of living bots (tagged "Remaining"), found at start.
  engine::Ref<engine::Text> RemaningText;
  bool isDead = false;

  // Engine callbacks.
  void Start() override;
  void OnDestroy() override;

  /// One hit of `damageAmount` from `damageDealer` (null for none: lava). True when it killed.
  bool DealDamage(int damageAmount, engine::Object* damageDealer);
  /// `dot` damage now and every `dotPeriod` seconds while under `dotDuration` seconds, each tick
  /// a full DealDamage with the dealer. A period of 0 or less is a single tick. Ticks of a
  /// player's `spell` count in that spell's SpellTally.
  void DealDot(int dot, int dotDuration, int dotPeriod, engine::Object* damageDealer,
               SpellType spell = SpellType::NONE);
  /// Back to full health, listeners notified.
  void RefreshHealth();
  bool IsDead() const { return isDead; }
  /// Counts the active bots still alive, shows the count, true when none.
  bool IsAllDead();
  /// Revives this character at a spawn location (the level's list without its last entry); with
  /// no spawn location it stays where it is.
  void resetBot();
  /// The RESET_BOTS listener: on a bot, revive it and restore its controller and animator.
  void resetBotServer(ParamDict* parameters);
  void resetAnim();
  /// Switches the dead bot off.
  void disableBotServer();
  void DestroyPlayer();

 private:
  void Notify() { ClientOnHealthUpdated.Emit(currentHealth, maxHealth); }
  /// Credits the kill to lastDamageDealer when both sides have a PlayerLogic.
  void CreditKill();
  engine::Animator* FindAnimator() const;
  /// Disables the first collider and remembers it, so a revival enables that very one.
  void DisableFirstCollider();

  engine::CancellationSource mCreditTimer;
  engine::Ref<engine::Collider> mDisabledCollider;
  bool mListening = false;
};

}  // namespace game
