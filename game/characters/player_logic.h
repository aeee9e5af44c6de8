// PlayerLogic: the per-character state of a level, on the player and on every bot: name, kill
// count and id, with their labels. On the player (tagged "Player") it also keeps the gold shown
// on screen and saved in the profile, and the per-spell upgrades that wave bonuses grant.
// Main-thread only: engine callbacks, the event bus and calls from the combat components.
#pragma once

#include "engine/core/component.h"
#include "engine/core/math.h"
#include "engine/core/ref.h"
#include "game/core/enums.h"
#include "game/core/event_manager.h"

#include <cstdint>
#include <map>
#include <string>

namespace engine {
class Avatar;
class Text;
class Transform;
}  // namespace engine

namespace game {

class Health;
class LevelManager;
class PlayerListManager;

/// Per-spell upgrades: spell type -> (upgrade kind -> value), read by projectiles at each cast.
using SpellUpgrades = std::map<SpellType, std::map<UpgradeType, float>>;

class PlayerLogic : public engine::Component {
 public:
  // Run-time state.

  int playerKills = 0;
  /// Drawn at start from 0-99; equal ids cannot hurt each other.
  std::int64_t playerId = 0;
  std::string playerName = "Player";
  SpellUpgrades spellUpgrades;
  /// The player's gold as shown; starts at the stored gold.
  int _gold = 0;

  engine::Ref<engine::Text> m_TextKills;
  engine::Ref<engine::Text> m_TextPlayerName;
  engine::Ref<engine::Text> _goldText;
  engine::Ref<engine::Avatar> avatar;
  engine::Ref<PlayerListManager> m_PlayerListManager;
  /// Tutorial flag and the gold pile template.
  engine::Ref<LevelManager> _levelManager;
  /// Refilled by the health bonus; a dead player collects no gold.
  engine::Ref<Health> _health;

  // Engine callbacks.
  void Awake() override;
  void Start() override;
  void OnDestroy() override;

  /// Sets the name and shows it on the name label.
  void setPlayerName(std::string val);
  const std::string& getPlayerName() const { return playerName; }
  int getPlayerKills() const { return playerKills; }
  /// A kill credited to this character: drops a gold pile at `enemyPos` (gone after 8 s outside
  /// the tutorial), stores `val` as the new count, records "Player Kill<val>" and shows it.
  void setPlayerKills(int val, engine::Transform& enemyPos);
  /// Shows `newKill` on the kill label, when the character has one.
  void HandlePlayerKillUpdated(int oldKill, int newKill);
  /// Adds gold and saves it in the profile at once; in the tutorial it completes the gold phase
  /// instead. A dead player gains nothing.
  void increaseGold(int amount);
  /// `_gold` = `newGold`, shown on the gold label.
  void RenderGold(int newGold);
  /// UPGRADE_PICKED_UP: drops every upgrade, then applies the bonus under "bonusType". A value
  /// that is not a BonusType throws after the upgrades were dropped.
  void OnUpgradePickedUp(ParamDict* parameters);
  void printCombatLog(const std::string& combatLog);
  /// Puts `color` on the avatar's "Skin" slot.
  void ChangeSkinColor(const engine::Color& color);
  void CmdSetPlayerId(std::int64_t id) { playerId = id; }

 private:
  bool isTutorial() const;
  /// The player's (not a bot's) name or kills changed: the HUD's list shows them.
  void UpdateHudList();
  /// The "+10" rising over a kill's gold pile, and on the level's first pile how to take it.
  void ShowGoldCues(engine::Object& pile);

  bool mListening = false;
};

}  // namespace game
