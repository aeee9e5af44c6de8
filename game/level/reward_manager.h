// The waves of a level scene. It counts a wave when WAVE_COMPLETED is raised, stores the progress
// in the player record, offers the bonus menu when the bonus advertisement is loaded, and starts
// the next, one-bot-larger wave after the fade that UPGRADE_PICKED_UP begins. The last wave opens
// the level-completed panel, unlocks the next level and pays 50 gold the first time (the last
// level, with no next one, records its first completion under a key of its own).
// Main thread only: bus raises are synchronous and the fade completes in the tween phase.
#pragma once

#include "engine/core/component.h"
#include "engine/core/ref.h"
#include "game/core/enums.h"
#include "game/core/event_manager.h"

#include <string>

namespace engine {
class Object;
class Text;
}  // namespace engine

namespace game {

class LevelManager;

class RewardManager : public engine::Component {
 public:
  /// Gold paid the first time a level is completed.
  static constexpr int kLevelRewardGold = 50;

  // Scene configuration.

  /// The bonus menu; its buttons call OnBonusClicked with a BonusType name.
  engine::Ref<engine::Object> UpgradeMenu;
  /// Carries a full-screen Image that fades out while the next wave is prepared.
  engine::Ref<engine::Object> fader;
  /// Shows " / " + waveLength.
  engine::Ref<engine::Text> _waveTextAll;
  /// Its child "Background"/"RewardText" shows the unlock reward.
  engine::Ref<engine::Object> levelCompletedMenu;
  engine::Ref<game::LevelManager> LevelManager;
  /// AudioClip asset played when a wave is counted; empty for silence.
  std::string waveCompletedSound;

  // Run-time state.

  /// The current wave number, on the object tagged "Wave" (found at start).
  engine::Ref<engine::Text> _waveText;

  // Engine callbacks.
  void Start() override;
  void OnDestroy() override;

  /// A wave is cleared: count it, store the progress, then the bonus menu, the next wave at
  /// once, or the level's completion. Counts for nothing once the player has died.
  void onWaveCompleted(ParamDict* params);
  /// A bonus button; throws std::invalid_argument for a string that is not a BonusType name
  /// (after hiding the menu, raising nothing).
  void OnBonusClicked(const std::string& bonusTypeString);
  /// Starts the fade toward the next wave.
  void OnUpgradePickedUp(ParamDict* params);
  /// End of the fade: revive every bot, add one, refresh the remaining text.
  void faderOnComplete();
  void onPortalEntered(ParamDict* params);
  /// The level-completed panel's button: back to the menu.
  void LevelCompletedHandler();

  /// The number the wave text shows; throws std::runtime_error when it is not a decimal number.
  int CurrentWaveNumber() const;

 private:
  void CompleteLevel();
  void HideRewardText();
  /// Whether the profile records a completion of the last level.
  bool LastLevelCompletedBefore() const;
  /// The first completion's reward: 50 gold to the player, and "Player Unlocked New Level" with
  /// `unlockedInfo` (the unlocked level's name; the number after the last level for that one).
  void PayCompletion(const std::string& unlockedInfo);
  bool PlayerHasDied() const;
};

}  // namespace game
