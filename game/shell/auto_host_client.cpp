#include "game/shell/auto_host_client.h"

#include "engine/core/console.h"
#include "engine/core/engine.h"
#include "engine/platform/avatar.h"
#include "engine/platform/color_picker.h"
#include "engine/platform/device.h"
#include "engine/platform/http_client.h"
#include "engine/platform/notifications.h"
#include "engine/render/quality.h"
#include "engine/ui/button.h"
#include "engine/ui/input_field.h"
#include "engine/ui/slider.h"
#include "engine/ui/text.h"
#include "engine/ui/toggle.h"
#include "game/core/event_manager.h"
#include "game/core/scene_names.h"
#include "game/core/spell.h"
#include "game/core/template_paths.h"
#include "game/net/telemetry_events.h"
#include "game/shell/android_notification_handler.h"
#include "game/shell/constants.h"
#include "game/shell/general_utils.h"
#include "game/shell/loading_manager.h"
#include "game/shell/profile_store.h"
#include "game/shell/settings.h"
#include "game/shell/timer.h"
#include "game/shell/volumes.h"

#include <fmt/format.h>

#include <algorithm>

// [SECTION] application-wide state
// [SECTION] creation and start
// [SECTION] profile load
// [SECTION] play gate and scene flow
// [SECTION] settings, colour and avatar
// [SECTION] energy notification
// [SECTION] server link

namespace game {

// [SECTION] application-wide state

namespace {

struct ControllerState {
  engine::Ref<AutoHostClient> instance;
  std::vector<SpellType> PlayerSpells;
  std::vector<LevelType> PlayerLevels;
  std::vector<CharacterType> PlayerCharacters;
  // Two records until a stored "player" makes them one.
  std::shared_ptr<game::GamePlayer> gamePlayer = std::make_shared<game::GamePlayer>();
  std::shared_ptr<game::GamePlayer> localGamePlayer = std::make_shared<game::GamePlayer>();
  std::vector<std::shared_ptr<Spell>> ActiveSpells;
  bool fpsEnabled = false;
  bool vibrationEnabled = true;
  Room currentRoom;
  std::string region{engine::kUnknownRegion};
  StompLink link;
  // Telemetry recorded while the link's set-up has not answered: kept here, not in a controller,
  // since the next menu's controller replaces this one and answers for the set-up it begins.
  std::vector<LogInfo> heldTelemetry;
};

ControllerState& State() { return engine::Engine::current().App<ControllerState>(); }

// Leaves the event information null; the overload below fills it.
void Send(std::string_view type) { GeneralUtils::SendLogInfo(LogInfo(std::string(type))); }
void Send(std::string_view type, std::string info) {
  GeneralUtils::SendLogInfo(LogInfo(std::string(type), std::move(info)));
}

// Stored settings read with their defaults; an unreadable one is reported and reads as default.
int ReadIntOr(std::string_view key, int def) {
  try {
    return ProfileStore::ReadInt(key).value_or(def);
  } catch (const UnreadableValue& e) {
    ProfileStore::ReportUnreadable(key, e.what());
    return def;
  }
}

std::string ReadTextOr(std::string_view key, std::string_view def) {
  try {
    return ProfileStore::ReadText(key).value_or(std::string(def));
  } catch (const UnreadableValue& e) {
    ProfileStore::ReportUnreadable(key, e.what());
    return std::string(def);
  }
}

// A stored list replaces `list`; when absent or empty, `first` (if any) is added and the list is
// stored. An unreadable value reads as the default like any other key (`first` alone, so the
// first level stays playable) and stays in the store; the next change keeps it as a backup.
template <class E>
void LoadList(std::string_view key, std::vector<E>& list, std::optional<E> first) {
  try {
    if (auto stored = ProfileStore::ReadJson<std::vector<E>>(key)) {
      list = std::move(*stored);
      return;
    }
  } catch (const UnreadableValue& e) {
    ProfileStore::ReportUnreadable(key, e.what());
  }
  if (first && std::find(list.begin(), list.end(), *first) == list.end()) list.push_back(*first);
  ProfileStore::WriteDefault(key, engine::ToJsonText(list));
}

}  // namespace

AutoHostClient* AutoHostClient::_instance() { return State().instance.get(); }
std::vector<SpellType>& AutoHostClient::PlayerSpells() { return State().PlayerSpells; }
std::vector<LevelType>& AutoHostClient::PlayerLevels() { return State().PlayerLevels; }
std::vector<CharacterType>& AutoHostClient::PlayerCharacters() { return State().PlayerCharacters; }
// This and the next accessor refer to the record held at the moment. CheckAndUpdatePlayer may put
// another record in its place, so a reference must not be kept across a profile load.
game::GamePlayer& AutoHostClient::GamePlayer() { return *State().gamePlayer; }
game::GamePlayer& AutoHostClient::localGamePlayer() { return *State().localGamePlayer; }
std::vector<std::shared_ptr<Spell>>& AutoHostClient::ActiveSpells() { return State().ActiveSpells; }
bool& AutoHostClient::fpsEnabled() { return State().fpsEnabled; }
bool& AutoHostClient::vibrationEnabled() { return State().vibrationEnabled; }
Room& AutoHostClient::currentRoom() { return State().currentRoom; }
StompLink& AutoHostClient::link() { return State().link; }
const std::string& AutoHostClient::region() { return State().region; }

void AutoHostClient::subscribeStomp(const std::string& destination, SubscriptionCallback callback) {
  link().subscribeStomp(destination, std::move(callback));
}

// [SECTION] creation and start

void AutoHostClient::Awake() {
  auto& s = State();
  auto& e = object().engine();
  if (e.HasService<engine::Device>()) s.region = e.Service<engine::Device>().RegionName();
  engine::Debug::Log("Region: " + s.region);

  // Slots chosen earlier in the run are kept; only an empty list gets the two defaults and one
  // free slot.
  if (s.ActiveSpells.empty()) s.ActiveSpells = {defaultSpell, defaultSpell2, nullptr};

  e.time().vSyncCount = 0;
  e.time().targetFrameRate = 60;

  // The newest controller serves the run; the one it replaces has nothing left to do, so it is
  // released rather than left idle in the persistent scene.
  if (AutoHostClient* previous = s.instance.get(); previous != nullptr && previous != this) {
    engine::Destroy(previous->object());
  }
  s.instance = this;
  engine::DontDestroyOnLoad(object());

  // This is the energy of the record in memory; the stored value is read later, by getPlayerData.
  const int energy = localGamePlayer().energy;
  if (engine::Slider* bar = slider.get()) bar->SetValue(static_cast<float>(energy));
  if (engine::Text* text = EnergyText.get()) text->text = std::to_string(energy);

  _timer = GetComponent<Timer>();
}

void AutoHostClient::Start() {
  try {
    EventManager::instance();
    Socket();
    CancelInvoke();
    CheckAndUpdatePlayer();
    Send(telemetry::kMainMenu);
    LogStartSummary();
  } catch (const std::exception& e) {
    const std::string message = e.what();
    // The report waits for the server; a failure of the report itself ends the start (the
    // engine logs it), as the player cannot be told anyway.
    const engine::HttpResult r =
        ServerRequests::ReportToConsoleLog(GeneralUtils::Server(), message);
    if (!r.Ok()) throw std::runtime_error(r.error);
    engine::Debug::LogError("EXCEPTION " + message);
  }
}

void AutoHostClient::LogStartSummary() const {
  const auto names = [](const auto& list) {
    std::string out = "[";
    for (const auto& v : list) {
      if (out.size() > 1) out += ',';
      out += ToString(v);
    }
    return out + "]";
  };
  const auto& local = localGamePlayer();
  engine::Debug::Log(fmt::format("Profile: spells {}, levels {}, characters {}, gold {}",
                                 names(PlayerSpells()), names(PlayerLevels()),
                                 names(PlayerCharacters()), GamePlayer().gold));
  engine::Debug::Log(fmt::format("Player \"{}\": energy {}, fps display {}, vibration {}",
                                 local.name.value_or(""), local.energy, fpsEnabled() ? "on" : "off",
                                 vibrationEnabled() ? "on" : "off"));
}

void AutoHostClient::OnDestroy() {
  mSceneLoadedConnection.Release();
  // A replaced controller may be destroyed after its successor has registered, so the instance is
  // cleared only while it is still this one.
  if (State().instance.get() == this) State().instance = nullptr;
}

// Repeats the profile load of Start without connecting again. Exceptions reach the caller, as
// there is no report to the server here.
void AutoHostClient::initApp() {
  CancelInvoke();
  CheckAndUpdatePlayer();
}

// [SECTION] profile load

void AutoHostClient::CheckAndUpdatePlayer() {
  // The order matters: the lists come before the play gate, which looks at the owned characters,
  // and the player record comes before getPlayerData, which writes into it.
  auto& s = State();
  auto& e = object().engine();
  try {
    deviceId = e.Service<engine::Device>().DeviceId();
  } catch (const std::exception& ex) {
    // Without an identifier telemetry is anonymous; the profile still loads.
    engine::Debug::LogError(std::string("EXCEPTION ") + ex.what());
  }

  LoadList<SpellType>(Constants::PlayerSpellsKey, s.PlayerSpells, std::nullopt);
  // Every player owns the defaults; they reach the store with the next save of the list.
  for (const auto& spell : {defaultSpell, defaultSpell2}) {
    // The ownership test keeps a default that was already in the stored list from being added
    // twice.
    if (spell && !GeneralUtils::IsSpellPurchased(spell.get())) {
      s.PlayerSpells.push_back(spell->spellType);
    }
  }
  LoadList<LevelType>(Constants::PlayerLevelsKey, s.PlayerLevels, LevelType::LAVA);
  LoadList<CharacterType>(Constants::PlayerCharactersKey, s.PlayerCharacters,
                          CharacterType::WIZARD);

  try {
    if (auto stored = ProfileStore::ReadJson<game::GamePlayer>(Constants::PlayerKey)) {
      auto record = std::make_shared<game::GamePlayer>(std::move(*stored));
      // Both pointers now share one record, so gold or energy changed through either accessor
      // shows in the other.
      s.gamePlayer = record;
      s.localGamePlayer = record;
    }
  } catch (const UnreadableValue& ex) {
    ProfileStore::ReportUnreadable(Constants::PlayerKey, ex.what());
  }

  isGamePlayable();
  // Runs after the record is swapped in; run earlier, the energy and name it reads would land in
  // the record being replaced.
  getPlayerData();
  UpdateGoldText();
}

void AutoHostClient::getPlayerData() {
  auto& local = localGamePlayer();
  local.energy = ReadIntOr(EnergyKey, maxEnergy);
  local.name = ReadTextOr(Constants::PlayerNameKey, "Player Name");
  mLoadedName = *local.name;
  if (engine::InputField* field = playerNameInput.get()) {
    field->SetText(*local.name);
    mLoadedName = field->text();  // what the field shows, after its own limits
  }
  fpsEnabled() = ReadIntOr(Constants::FpsEnabledKey, 0) == 1;
  vibrationEnabled() = ReadIntOr(Constants::VibrationEnabledKey, 1) == 1;
  if (engine::Toggle* t = fpsToggle.get()) t->SetIsOnWithoutNotify(fpsEnabled());
  if (engine::Toggle* t = vibrationToggle.get()) t->SetIsOnWithoutNotify(vibrationEnabled());
  loadVolumes();
  if (engine::Toggle* t = qualityToggle.get()) {
    const std::string quality = ReadTextOr(engine::render::kQualityKey, "");
    t->SetIsOnWithoutNotify(quality !=
                            engine::render::QualityName(engine::render::RenderQuality::Low));
  }
  restoreColor();
}

void AutoHostClient::restoreColor() {
  engine::ColorPicker* picker = m_FlexibleColorPicker.get();
  if (picker == nullptr) return;
  const std::string text = ReadTextOr(Constants::PlayerColorKey, "");
  if (text.empty()) return;
  const auto color = engine::ColorFromHex(text);
  if (!color) {
    engine::Debug::LogWarning("Stored shirt colour \"" + text +
                              "\" is not a colour; kept as it is");
    return;
  }
  // Announced even when the picker already holds it, so the avatar and the swatches show it.
  picker->color = *color;
  picker->onColorChange.Emit(picker->color);
}

void AutoHostClient::UpdateGoldText() {
  if (engine::Text* text = goldText.get()) text->text = std::to_string(GamePlayer().gold);
}

// [SECTION] play gate and scene flow

bool AutoHostClient::isGamePlayable() {
  // More than a query: each call updates the buttons and the hint text and sends an event. The
  // result tells only whether the shown character is owned; the offline start button also needs a
  // filled spell slot.
  const auto& owned = PlayerCharacters();
  const bool usable = std::any_of(owned.begin(), owned.end(), [this](CharacterType c) {
    // The avatar index and the character's enum value are the same number, so the order of the
    // avatars must follow the enum.
    return static_cast<int>(c) == currentAvatarIndex;
  });
  if (engine::Button* b = tutorialButton.get()) b->interactable = usable;

  const auto& slots = ActiveSpells();
  // Free slots are null and do not count: one spell and two nulls give 1, which is enough to
  // start.
  const auto filled = std::count_if(slots.begin(), slots.end(), [](const auto& s) { return !!s; });
  const bool startable = usable && filled >= 1;
  if (engine::Button* b = offlineStartButton.get(); b != nullptr && b->interactable != startable) {
    b->interactable = startable;
  }
  if (engine::Text* text = PlayInfoText.get()) {
    text->text = !usable       ? "You must choose an unlocked character"
                 : filled == 0 ? "You must choose an active spell"
                               : "";
  }
  Send(telemetry::kIsGamePlayable, FlagText(usable));
  return usable;
}

void AutoHostClient::LoadPlayGroundScene(const std::string& sceneName) {
  Send(telemetry::kPlayerOpenedLevel, sceneName);
  if (localGamePlayer().energy <= 0) return;

  const engine::InputField* field = playerNameInput.get();
  std::string name = field != nullptr ? field->text() : std::string();
  if (name.empty()) name = "Player";
  localGamePlayer().name = name;
  // The name shown since the load is not the player's change: it does not replace a stored
  // name that could not be read.
  if (field != nullptr && field->text() == mLoadedName) {
    ProfileStore::WriteDefault(Constants::PlayerNameKey, name);
  } else {
    ProfileStore::WriteChange(Constants::PlayerNameKey, name);
  }

  if (Timer* t = _timer.get()) t->timerIsRunning = false;

  std::string target = sceneName;
  auto& e = object().engine();
  if (sceneName == scenes::kTutorial) {
    // Whoever has played the tutorial is not offered it again.
    if (ReadIntOr(Constants::TutorialOfferedKey, 0) != 1) {
      ProfileStore::WriteChange(Constants::TutorialOfferedKey, 1);
    }
    isTutorial = true;
    ActiveSpells() = {e.resources().LoadShared<Spell>(templates::kFireballSpell), nullptr, nullptr};
    target = scenes::kLava;
  }
  LoadingManager::sceneToLoad() = target;
  e.scenes().LoadScene(scenes::kLoading);
  if (!mSceneLoadedConnection.connected()) {
    // Scoped and released in OnDestroy: the handler must not outlive this controller.
    mSceneLoadedConnection = e.scenes().sceneLoaded.ConnectScoped(
        [this](engine::Scene& s, engine::LoadSceneMode m) { OnSceneLoadedHost(s, m); });
  }
}

void AutoHostClient::Play(const std::string& sceneName) {
  engine::Object* prompt = tutorialPrompt.get();
  const bool asked = ReadIntOr(Constants::TutorialOfferedKey, 0) == 1;
  const bool played = ProfileStore::Store().HasKey(Constants::PlayerKey);
  if (prompt == nullptr || asked || played) {
    LoadPlayGroundScene(sceneName);
    return;
  }
  mOfferedLevel = sceneName;
  prompt->SetActive(true);
  engine::Debug::Log("Menu: offering the tutorial before " + sceneName);
}

void AutoHostClient::AnswerTutorialOffer(bool playTutorial) {
  ProfileStore::WriteChange(Constants::TutorialOfferedKey, 1);
  if (engine::Object* prompt = tutorialPrompt.get()) prompt->SetActive(false);
  const std::string level = mOfferedLevel.empty() ? std::string(scenes::kLava) : mOfferedLevel;
  mOfferedLevel.clear();
  LoadPlayGroundScene(playTutorial ? std::string(scenes::kTutorial) : level);
}

void AutoHostClient::OnSceneLoadedHost(engine::Scene& scene, engine::LoadSceneMode) {
  try {
    if (scene.name() == scenes::kLava) {
      mSceneLoadedConnection.Release();
    }
  } catch (const std::exception& e) {
    engine::Debug::LogError(std::string("EXCEPTION ") + e.what());
  }
}

// [SECTION] settings, colour and avatar

void AutoHostClient::ToggleFps() {
  // A reference into the shared state, so the flip takes effect at once, and the store and the
  // event both carry the new value.
  bool& on = fpsEnabled();
  on = !on;
  ProfileStore::WriteChange(Constants::FpsEnabledKey, on ? 1 : 0);
  Send(telemetry::kPlayerToggledFps, FlagText(on));
}

void AutoHostClient::ToggleVibration() {
  bool& on = vibrationEnabled();
  on = !on;
  ProfileStore::WriteChange(Constants::VibrationEnabledKey, on ? 1 : 0);
  Send(telemetry::kPlayerToggledVibration, FlagText(on));
}

void AutoHostClient::loadVolumes() {
  LoadVolume(MusicVolume(), musicSlider.get(), musicVolumeText.get());
  LoadVolume(EffectsVolume(), effectsSlider.get(), effectsVolumeText.get());
}

void AutoHostClient::SetMusicVolume(float percent) {
  ChangeVolume(MusicVolume(), percent, musicVolumeText.get());
}

void AutoHostClient::SetEffectsVolume(float percent) {
  ChangeVolume(EffectsVolume(), percent, effectsVolumeText.get());
}

void AutoHostClient::SetGraphicsQuality(bool high) {
  using engine::render::RenderQuality;
  const RenderQuality quality = high ? RenderQuality::High : RenderQuality::Low;
  ProfileStore::WriteChange(engine::render::kQualityKey, engine::render::QualityName(quality));
  object().engine().App<engine::render::QualityRequest>().picked = quality;
}

void AutoHostClient::toggleColorPicker() {
  if (engine::ColorPicker* picker = m_FlexibleColorPicker.get()) {
    // Flips the picker's own active flag, whatever its parents' state.
    picker->object().SetActive(!picker->object().activeSelf());
  }
}

void AutoHostClient::closeColorPicker() {
  if (engine::ColorPicker* picker = m_FlexibleColorPicker.get()) {
    picker->object().SetActive(false);
  }
}

void AutoHostClient::onColorChange() {
  if (engine::ColorPicker* picker = m_FlexibleColorPicker.get()) {
    GeneralUtils::updateColor(picker->color, avatar.get(), true);
  }
}

void AutoHostClient::onAvatarChange(bool right) {
  // The old avatar is hidden before the index moves and the new one shown after, so one index
  // serves for both.
  if (engine::Object* shown = avatars[currentAvatarIndex].get()) shown->SetActive(false);
  // Adding 2 modulo 3 is a step to the left that never goes negative: from 0 left gives 2, from 2
  // right gives 0.
  currentAvatarIndex = (currentAvatarIndex + (right ? 1 : 2)) % 3;
  if (engine::Object* shown = avatars[currentAvatarIndex].get()) shown->SetActive(true);
  Send(telemetry::kPlayerChangedAvatar, std::to_string(currentAvatarIndex));
  // The new avatar may be a character the player does not own, so the gate is worked out again.
  isGamePlayable();
}

// [SECTION] energy notification

void AutoHostClient::checkAndScheduleEnergyNotification() {
  const int energy = localGamePlayer().energy;
  // With enough energy to play, the stored time and any scheduled notification stay as they are.
  if (energy >= playEnergyCost) return;
  auto& e = object().engine();
  // One recharge period for each missing point: if playing cost 10 and 7 were left, the time would
  // be three periods from now.
  const auto ready = e.Service<engine::Device>().Now() +
                     std::chrono::seconds(energyRechargePeriod * (playEnergyCost - energy));
  ProfileStore::WriteChange(EnergyReadyKey, engine::ToLocalDateTime(ready).ToString());
  // Cancelled before the new one is scheduled, so repeated calls do not pile up. This clears every
  // notification of the service, not just the energy one.
  e.Service<engine::NotificationService>().CancelAllNotifications();
  // Without a handler the ready time is still stored, but no notification is scheduled.
  if (AndroidNotificationHandler* handler = androidNotificationHandler.get()) {
    handler->ScheduleNotification(ready);
  }
}

// [SECTION] server link

void AutoHostClient::Socket() {
  auto& e = object().engine();
  const Settings& settings = e.App<Settings>();
  isOnline = false;
  // The answer goes to the controller of the moment: a newer one's set-up abandons this one.
  link().Open(Constants::WS_ADDRESS(), settings.WebSocket(), settings.stompPause, e.tasks(),
              e.mainThreadShared(), [](const std::string& error) {
                if (AutoHostClient* controller = _instance()) controller->OnLinkAnswered(error);
              });
}

bool AutoHostClient::linkPending() const { return State().link.connecting(); }

void AutoHostClient::HoldTelemetry(LogInfo info) {
  State().heldTelemetry.push_back(std::move(info));
}

void AutoHostClient::OnLinkAnswered(const std::string& error) {
  isOnline = error.empty();
  if (!isOnline) engine::Debug::LogError("EXCEPTION " + error);
  engine::Debug::Log(fmt::format("Menu: {} (server {})", isOnline ? "online" : "offline",
                                 Constants::SERVER_ADDRESS()));
  // Sent in the order they were made; offline they are dropped, as any telemetry is.
  std::vector<LogInfo> held = std::move(State().heldTelemetry);
  State().heldTelemetry.clear();
  for (LogInfo& info : held) GeneralUtils::SendLogInfo(std::move(info));
}

// Takes the ids as they are in memory at the call. The request itself runs in the background, so a
// failure shows only as a warning in the log.
void AutoHostClient::SendHeartBeat() {
  ServerRequests::SendHeartBeat(object().engine().tasks(), GeneralUtils::Server(),
                                std::to_string(localGamePlayer().id),
                                std::to_string(currentRoom().id));
}

}  // namespace game
