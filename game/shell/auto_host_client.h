// The application controller: the menu scene's component that starts the game. On creation it
// fixes the frame rate, fills empty active slots, becomes the one reachable instance (kept across
// scene loads) and shows the energy; on start it finds the event bus, begins the STOMP link's
// set-up (its answer, frames later, decides whether telemetry is sent; what is recorded before it
// is held), loads the profile and records "Main Menu". It gates and
// starts levels through the loading scene. The profile and settings are application-wide state
// reached through the static accessors; all of it is main-thread only.
#pragma once

#include "engine/core/component.h"
#include "engine/core/ref.h"
#include "engine/core/signal.h"
#include "game/core/enums.h"
#include "game/net/log_info.h"
#include "game/net/stomp_link.h"
#include "game/shell/game_player.h"
#include "game/shell/room.h"

#include <array>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace engine {
class Avatar;
class Button;
class ColorPicker;
class InputField;
class Object;
class Scene;
class Slider;
class Text;
class Toggle;
enum class LoadSceneMode;
}  // namespace engine

namespace game {

struct Spell;
class Timer;
class AndroidNotificationHandler;

class AutoHostClient : public engine::Component {
 public:
  static constexpr std::string_view EnergyKey = "Energy";
  static constexpr std::string_view EnergyReadyKey = "EnergyReady";

  // Application-wide state, kept for the whole run.

  /// The newest controller; null before the first menu (a level started on its own).
  static AutoHostClient* _instance();
  static std::vector<SpellType>& PlayerSpells();
  static std::vector<LevelType>& PlayerLevels();
  static std::vector<CharacterType>& PlayerCharacters();
  /// The stored record (gold, level progress), saved under "player".
  static game::GamePlayer& GamePlayer();
  /// Energy, name and identity; the same record as GamePlayer() once "player" was loaded.
  static game::GamePlayer& localGamePlayer();
  /// The three active slots; an empty slot is null.
  static std::vector<std::shared_ptr<Spell>>& ActiveSpells();
  static bool& fpsEnabled();
  static bool& vibrationEnabled();
  static Room& currentRoom();
  /// The STOMP link of the newest set-up.
  static StompLink& link();
  /// Subscribes to "/topic/" + `destination` on the current link.
  static void subscribeStomp(const std::string& destination, SubscriptionCallback callback);
  /// The region logged at creation, copied into every telemetry record.
  static const std::string& region();

  // Scene configuration.

  int currentAvatarIndex = 0;
  std::shared_ptr<Spell> defaultSpell;
  std::shared_ptr<Spell> defaultSpell2;
  int maxEnergy = 100;
  int playEnergyCost = 5;
  /// Seconds per missing unit of energy in the notification time.
  int energyRechargePeriod = 5;

  engine::Ref<engine::Button> offlineStartButton;
  engine::Ref<engine::Button> tutorialButton;
  engine::Ref<engine::Text> PlayInfoText;
  engine::Ref<engine::InputField> playerNameInput;
  engine::Ref<engine::ColorPicker> m_FlexibleColorPicker;
  std::array<engine::Ref<engine::Object>, 3> avatars;
  /// The avatar-system object whose colour slots the picker sets.
  engine::Ref<engine::Avatar> avatar;
  engine::Ref<engine::Slider> slider;
  engine::Ref<engine::Text> EnergyText;
  engine::Ref<engine::Text> goldText;
  /// The menu's settings toggles; they show the loaded flags (without raising their change).
  engine::Ref<engine::Toggle> fpsToggle;
  engine::Ref<engine::Toggle> vibrationToggle;
  /// The settings panel's volume sliders (0..100) and graphics quality toggle (on: high).
  engine::Ref<engine::Slider> musicSlider;
  engine::Ref<engine::Slider> effectsSlider;
  /// Each volume as "N%" beside its slider.
  engine::Ref<engine::Text> musicVolumeText;
  engine::Ref<engine::Text> effectsVolumeText;
  engine::Ref<engine::Toggle> qualityToggle;
  engine::Ref<AndroidNotificationHandler> androidNotificationHandler;
  /// Asks a new player whether to play the tutorial first; shown by the first Play.
  engine::Ref<engine::Object> tutorialPrompt;

  // Run-time state.

  /// Whether the server link is set up; false until its set-up answers (see Socket).
  bool isOnline = false;
  bool isTutorial = false;
  std::string deviceId;
  engine::Ref<Timer> _timer;

  // Engine callbacks.
  void Awake() override;
  void Start() override;
  void OnDestroy() override;

  /// Cancels pending invokes and reloads the profile.
  void initApp();
  /// Loads the whole profile from the store; a key that cannot be read is reported and skipped.
  void CheckAndUpdatePlayer();
  /// Loads energy, name, the two settings and the shirt colour, and shows the name in the input
  /// field.
  void getPlayerData();
  void UpdateGoldText();
  /// Updates the start buttons and the info text; returns whether the character is owned.
  bool isGamePlayable();
  /// Starts `sceneName` (or "Tutorial", played in "Lava") through "Loading" while energy lasts.
  void LoadPlayGroundScene(const std::string& sceneName);
  void OnSceneLoadedHost(engine::Scene& scene, engine::LoadSceneMode mode);
  /// The Play button: starts `sceneName`, except that the first Play of a new profile (no stored
  /// "player" record, never asked) shows tutorialPrompt instead and keeps `sceneName` for it.
  void Play(const std::string& sceneName);
  /// The prompt's answer, stored so it is asked once: the tutorial, or the level Play chose.
  void AnswerTutorialOffer(bool playTutorial);
  void ToggleFps();
  void ToggleVibration();
  /// Store the music's or the effects' volume (0..100) and apply it to what plays at once.
  void SetMusicVolume(float percent);
  void SetEffectsVolume(float percent);
  /// Stores the graphics quality (high when `high`) and asks the window to draw at it now.
  void SetGraphicsQuality(bool high);
  void toggleColorPicker();
  void closeColorPicker();
  void onColorChange();
  /// Puts the stored shirt colour ("playerColor-1") back on the picker and the avatar.
  void restoreColor();
  /// Reads the two stored volumes, applies them to the audio service and shows them.
  void loadVolumes();
  void onAvatarChange(bool right);
  /// Schedules "Energy Recharged!" for when energy will reach the cost of a level.
  void checkAndScheduleEnergyNotification();
  /// Begins the STOMP set-up and returns at once; when it answers, isOnline is set, the menu's
  /// "Menu: online"/"Menu: offline" line is logged (after "EXCEPTION " + message on a failure),
  /// and the telemetry held meanwhile is sent, or dropped when offline.
  void Socket();
  /// Whether the set-up has not answered yet.
  bool linkPending() const;
  /// The set-up's answer (empty, or what failed): sets isOnline, logs the menu line and sends or
  /// drops the held telemetry.
  void OnLinkAnswered(const std::string& error);
  /// Keeps a telemetry record sent while the set-up has not answered.
  void HoldTelemetry(LogInfo info);
  /// One heartbeat request on a background task.
  void SendHeartBeat();

 private:
  /// A few console lines on what the menu started with.
  void LogStartSummary() const;

  engine::ScopedConnection mSceneLoadedConnection;
  /// The name getPlayerData put into the field, to tell whether the player changed it.
  std::string mLoadedName;
  /// The level the first Play asked for while the tutorial prompt is open.
  std::string mOfferedLevel;
};

}  // namespace game
