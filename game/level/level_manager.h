// The level scene's controller. At scene start it creates the player from the chosen avatar and
// the aiming reticle, then (normal levels) the first wave's bots after a 2 s background timer, or
// (tutorial) the tutorial overlay whose three phases it announces. It opens the game-over panel,
// returns to the menu through "Loading" (after an interstitial when one is loaded), hands a paid
// wave bonus to the rewarded advertisement, and keeps the in-level settings toggles.
// Main thread only; its three timers post their steps back through PostDelayed, so a step whose
// controller is gone (the level unloaded) never runs.
#pragma once

#include "engine/core/component.h"
#include "engine/core/math.h"
#include "engine/core/ref.h"
#include "engine/core/signal.h"
#include "engine/input/input_actions.h"
#include "engine/platform/localization.h"
#include "engine/platform/name_generator.h"
#include "game/core/enums.h"
#include "game/core/event_manager.h"

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace engine {
class Object;
class Text;
class UiRect;
struct Template;
}  // namespace engine

namespace game {

/// Where the tutorial overlay is placed; its template places its objects relative to it.
inline constexpr engine::Vec3 kTutorialOverlayPosition{-1.67f, 0.1f, 22};

/// The tutorial's training bot's mass: a hit's knock-back is its force over the mass.
inline constexpr float kTrainingBotMass = 1000;

/// The form of a tutorial text for `device`: the entry + ".Touch" or ".Gamepad" where the table
/// has one, else the entry itself (which names keys and mouse).
engine::LocalizedString TutorialEntryFor(const engine::LocalizedString& text,
                                         engine::InputDevice device);

class LevelManager : public engine::Component {
 public:
  /// The one race GenerateName is asked for.
  static constexpr std::string_view BotRace = "Orc";

  /// Builds the four race definitions of the name generator.
  LevelManager();

  // Scene configuration.

  const engine::Template* botTemplate = nullptr;
  /// Used only when the scene runs without the application controller.
  const engine::Template* playerTemplate = nullptr;
  /// Player templates by the menu's avatar index.
  std::vector<const engine::Template*> avatars;
  const engine::Template* spellTarget = nullptr;
  const engine::Template* goldPile = nullptr;
  /// The rising "+10" shown where a kill's gold drops; none when null.
  const engine::Template* goldGain = nullptr;
  /// The tutorial overlay; needs the child path "Canvas"/"Info"/"Text".
  const engine::Template* TutorialManager = nullptr;
  int waveLength = 4;
  engine::Ref<engine::Object> gameOverMenu;
  engine::Ref<engine::Text> RemaningText;
  /// The HUD's wave and bot counts: hidden in the tutorial, which has neither.
  std::vector<engine::Ref<engine::Object>> waveHud;
  /// Where the player and the reticle appear (and the tutorial's dummy bot, when the overlay has
  /// no "TrainingBotPoint" child).
  engine::Ref<engine::Object> spawnPoint;
  /// Its direct children are the bot spawn locations.
  engine::Ref<engine::Object> spawnLocContainer;
  /// The tutorial's first text (the overlay shows it until the move phase ends).
  engine::LocalizedString TutorialStartString;
  engine::LocalizedString MovePhaseCompletedString;
  engine::LocalizedString AttackPhaseCompletedString;
  engine::LocalizedString GoldPhaseCompletedString;
  /// Carries the two UI input modules.
  engine::Ref<engine::Object> eventSystem;
  LevelType activeLevel = LevelType::NONE;
  /// Bots in the current wave; the reward controller raises it.
  int botAmount = 1;
  bool tutorialEnabled = true;

  // Run-time state.

  /// Bot spawn positions, filled at scene start in child order (also where bots revive).
  std::vector<engine::Vec3> spawnLocs;
  engine::Ref<engine::Text> infoText;
  engine::Ref<engine::UiRect> _infoPanelRect;
  /// The player's character made at scene start.
  engine::Ref<engine::Object> player;
  /// The first gold pile of this level has said how it is collected.
  bool goldHintShown = false;

  // Engine callbacks.
  void Start() override;
  /// In the tutorial: shows the phase's text again when the player takes up another device.
  void Update() override;
  void OnDestroy() override;

  /// One bot named by GenerateName("Orc") at a random spawn location (never the last one of
  /// two or more); at the player spawn point, with an error logged, when there are none.
  engine::Object* CreateBot();
  /// One immobile, named bot at the player spawn point.
  void CreateDummyBot();
  /// A random name from the race's generator, or the empty string for an unknown race.
  std::string GenerateName(const std::string& generator);
  /// RemaningText shows botAmount.
  void updateRemainingBotText();
  /// Tutorial phase 1 (the movement target reached): next text and the dummy bot.
  void MovePhaseCompleted();
  /// Tutorial phase 2 (every bot dead).
  void AttackPhaseCompleted();
  /// Tutorial phase 3 (gold would have been added).
  void GoldPhaseCompleted();
  /// Shows the game-over panel if it is hidden, else hides it; 500 ms later records
  /// "Player Opened GameOverMenu" and switches to menu input.
  void toggleGameOverMenu();
  /// Hides the game-over panel; 200 ms later shows a loaded interstitial (whose close loads the
  /// menu) or loads "Menu" through "Loading".
  void LoadMainMenuScene();
  /// 500 ms later switches to menu input and hands the bonus to the rewarded advertisement.
  void ShowRewardedAdWithParams(ParamDict parameters);
  /// Flip and store the application-wide settings, as the menu's toggles do.
  void ToggleFps();
  void ToggleVibration();
  /// The localization's language-change notification.
  void onLangChanged(const std::string& val);

  /// Whether the player's death opened the game-over panel (waves cleared after it count for
  /// nothing).
  bool isGameOver() const { return mGameOver; }
  /// The reward controller's last wave was cleared: the game-over panel no longer opens.
  void MarkLevelCompleted() { mCompleted = true; }
  bool isLevelCompleted() const { return mCompleted; }
  /// The level has ended (completed, or the game-over panel opened): from then on nobody walks,
  /// casts or takes damage, so the outcome on the panel stays the outcome.
  bool isLevelOver() const { return mGameOver || mCompleted; }
  /// The in-level menu's pause: the game clock stops (no physics, timers, casts or damage) and
  /// input goes to the menu until it is resumed. Restart and Quit to menu resume first.
  void SetPaused(bool paused);
  bool isPaused() const { return mPaused; }
  /// Nothing in the level may act: it is over or paused.
  bool isPlayStopped() const { return isLevelOver() || mPaused; }
  /// True when `level` (a component's reference to its level controller) says play is stopped;
  /// false without a level controller.
  static bool PlayStopped(const engine::Ref<LevelManager>& level) {
    const LevelManager* l = level.get();
    return l != nullptr && l->isPlayStopped();
  }
  /// The in-level menu's Restart: the same level again through the loading scene.
  void RestartLevel();

 private:
  void CreatePlayer();
  void SetUpTutorial();
  void ShowTutorialPhase(const engine::LocalizedString& text, engine::Vec2 panelSize);
  /// Shows the current phase's text in the form for the device the player uses.
  void ShowTutorialText();
  engine::LocalizedString mTutorialText;
  engine::InputDevice mTutorialDevice = engine::InputDevice::KeysAndMouse;
  std::optional<engine::Vec3> mTrainingBotPoint;
  engine::Vec3 SpawnPosition() const;
  /// Gives a new bot its generated name.
  void Name(engine::Object& bot);

  std::map<std::string, std::shared_ptr<const engine::NameGeneratorDefinition>, std::less<>>
      m_definitions;
  engine::ScopedConnection mLangConnection;
  bool mGameOver = false;
  bool mCompleted = false;
  bool mPaused = false;
};

}  // namespace game
