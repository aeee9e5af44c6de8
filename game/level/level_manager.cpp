/*
 * Sets a level up and carries it to its end or back to the menu. Start creates the player first,
 * because that step also settles whether this is a tutorial; a tutorial then gets its overlay and
 * texts, while a normal level gets its bots from a delayed step that reads botAmount late. From
 * there the class reacts to calls: phase reports, the player's death, pause, restart and
 * advertisements. Its end-of-level and pause flags are what other components ask for through
 * isPlayStopped. Scene changes made here set LoadingManager::sceneToLoad and then open the loading
 * scene.
 */
#include "game/level/level_manager.h"

#include "engine/core/console.h"
#include "engine/core/engine.h"
#include "engine/core/object.h"
#include "engine/core/template.h"
#include "engine/ui/input_modules.h"
#include "engine/ui/text.h"
#include "engine/ui/ui_rect.h"
#include "game/ads/primary_ad_manager.h"
#include "game/characters/bot_controller.h"
#include "game/characters/player_logic.h"
#include "game/characters/spell_target_manager.h"
#include "game/characters/third_person_controller.h"
#include "game/core/event_keys.h"
#include "game/core/scene_names.h"
#include "game/net/log_info.h"
#include "game/net/telemetry_events.h"
#include "game/shell/auto_host_client.h"
#include "game/shell/constants.h"
#include "game/shell/general_utils.h"
#include "game/shell/loading_manager.h"
#include "game/shell/profile_store.h"

#include <chrono>
#include <exception>

// [SECTION] scene start
// [SECTION] bots and names
// [SECTION] tutorial
// [SECTION] game over, menu and advertisements
// [SECTION] settings and language

namespace game {
namespace {

using std::chrono::milliseconds;

constexpr milliseconds kFirstWaveDelay{2000};
constexpr milliseconds kGameOverDelay{500};
constexpr milliseconds kMenuDelay{200};
constexpr milliseconds kRewardedAdDelay{500};

void Send(std::string_view type) { GeneralUtils::SendLogInfo(LogInfo(std::string(type))); }
void Send(std::string_view type, std::string info) {
  GeneralUtils::SendLogInfo(LogInfo(std::string(type), std::move(info)));
}

}  // namespace

// GenerateName looks a race up by these exact strings, so BotRace must stay one of them; an
// unlisted race yields an empty name, not an error.
LevelManager::LevelManager() {
  for (const char* race : {"Dwarf (Tolkien)", "Elf", "Human", "Orc"}) {
    m_definitions.emplace(race, engine::NameGeneratorDefinition::Load(race));
  }
}

// [SECTION] scene start

void LevelManager::Start() {
  Send(telemetry::kPlayerStartedNewLevel, std::string(ToString(activeLevel)));
  // The callback holds a Ref instead of this, so a notification that arrives after the controller
  // is destroyed finds null and does nothing.
  mLangConnection = engine::Localization::Get().languageChanged.ConnectScoped(
      [self = engine::Ref<LevelManager>(this)](const std::string& val) {
        if (LevelManager* m = self.get()) m->onLangChanged(val);
      });

  // Must come first: it may overwrite tutorialEnabled, which decides the branches below, and it
  // sets player, whose controller the reticle needs.
  CreatePlayer();
  if (tutorialEnabled) SetUpTutorial();

  if (spellTarget != nullptr) {
    engine::Object& reticle =
        engine::Instantiate(*spellTarget, SpawnPosition(), engine::Quat(1, 0, 0, 0));
    auto* aim = reticle.GetComponent<SpellTargetManager>();
    if (aim != nullptr && player) {
      aim->thirdPersonController = player->GetComponent<ThirdPersonController>();
    }
  }
  updateRemainingBotText();
  // A tutorial stops here: spawnLocs stays empty and no wave timer is posted. Its training bot
  // comes from MovePhaseCompleted instead.
  if (tutorialEnabled) return;

  if (engine::Object* container = spawnLocContainer.get()) {
    // Positions are copied once, so moving a spawn child later does not move where bots appear.
    for (engine::Transform* child : container->transform().children()) {
      spawnLocs.push_back(child->position());
    }
  }
  PostDelayed(kFirstWaveDelay, [this] {
    // An exception from one CreateBot ends the loop: bots already made stay, while the rest of the
    // wave and the text refresh are skipped.
    try {
      // botAmount is read now: the stored wave progress was added to it after scene start.
      for (int i = 0; i < botAmount; ++i) CreateBot();
      // The text was written before the stored progress raised botAmount.
      updateRemainingBotText();
    } catch (const std::exception& e) {
      engine::Debug::LogError(std::string("EXCEPTION ") + e.what());
    }
  });
}

void LevelManager::OnDestroy() {
  mLangConnection.Release();
  // The clock is the engine's: a level unloaded while paused must not leave the next scene still.
  SetPaused(false);
}

// Picks the template in two steps: the scene's playerTemplate is the fallback, and a valid,
// non-null avatar chosen in the menu replaces it. The host's isTutorial is taken over even when
// its avatar index is unusable; without a host the scene's own tutorialEnabled stands.
void LevelManager::CreatePlayer() {
  const engine::Template* t = playerTemplate;
  if (AutoHostClient* host = AutoHostClient::_instance()) {
    const int index = host->currentAvatarIndex;
    if (index >= 0 && index < static_cast<int>(avatars.size()) && avatars[index] != nullptr) {
      t = avatars[index];
    } else {
      engine::Debug::LogError("LevelManager: no avatar template for index " +
                              std::to_string(index) + "; using the player template");
    }
    tutorialEnabled = host->isTutorial;
  }
  if (t == nullptr) {
    engine::Debug::LogError("LevelManager: no player template");
    // Leaves player empty; Start carries on, and the reticle then gets no controller.
    return;
  }
  player = &engine::Instantiate(*t, SpawnPosition(), engine::Quat(1, 0, 0, 0));
}

void LevelManager::SetUpTutorial() {
  if (TutorialManager == nullptr) {
    engine::Debug::LogError("LevelManager: tutorial mode without a tutorial overlay");
    // The wave HUD stays visible in this case, and mTutorialText stays empty until a phase sets
    // it, so Update has nothing to do.
    return;
  }
  engine::Object& overlay =
      engine::Instantiate(*TutorialManager, kTutorialOverlayPosition, engine::Quat(1, 0, 0, 0));
  // Each child is optional: a missing one leaves its reference empty, and the code that would use
  // it skips that step.
  if (engine::Transform* info = overlay.transform().Find("Canvas/Info")) {
    _infoPanelRect = info->object().GetComponent<engine::UiRect>();
  }
  if (engine::Transform* text = overlay.transform().Find("Canvas/Info/Text")) {
    infoText = text->object().GetComponent<engine::Text>();
  }
  // The training bot stands where the camera shows it, clear of the buttons.
  if (engine::Transform* point = overlay.transform().Find("TrainingBotPoint")) {
    mTrainingBotPoint = point->position();
  }
  // The tutorial has no waves: the HUD's wave and bot counts (another level's) would mislead.
  for (const auto& o : waveHud) {
    if (engine::Object* p = o.get()) p->SetActive(false);
  }
  mTutorialText = TutorialStartString;
  ShowTutorialText();
}

engine::Vec3 LevelManager::SpawnPosition() const {
  const engine::Object* p = spawnPoint.get();
  return p != nullptr ? p->transform().position() : engine::Vec3(0, 0, 0);
}

// [SECTION] bots and names

engine::Object* LevelManager::CreateBot() {
  // The callers in the first wave and after the fade ignore the result, so a missing template
  // costs one log line per bot while the HUD still shows the full botAmount.
  if (botTemplate == nullptr) {
    engine::Debug::LogError("LevelManager: no bot template");
    return nullptr;
  }
  engine::Vec3 at;
  if (spawnLocs.empty()) {
    engine::Debug::LogError("LevelManager: no bot spawn locations; using the player spawn point");
    at = SpawnPosition();
  } else {
    // The last location of two or more is never drawn: the range excludes count - 1.
    const int index = object().engine().random().Range(0, static_cast<int>(spawnLocs.size()) - 1);
    at = spawnLocs[static_cast<std::size_t>(index)];
  }
  engine::Object& bot = engine::Instantiate(*botTemplate, at, engine::Quat(1, 0, 0, 0));
  Name(bot);
  return &bot;
}

void LevelManager::CreateDummyBot() {
  if (botTemplate == nullptr) {
    engine::Debug::LogError("LevelManager: no bot template");
    return;
  }
  // The overlay's point wins; without an overlay or without that child the bot appears where the
  // player did.
  engine::Object& bot = engine::Instantiate(
      *botTemplate, mTrainingBotPoint.value_or(SpawnPosition()), engine::Quat(1, 0, 0, 0));
  Name(bot);
  if (auto* controller = bot.GetComponent<BotController>()) {
    controller->MoveSpeed = 0;
    // Hits barely push it: knocked onto lava it would burn, and drop its gold where the player
    // cannot pick it up unhurt.
    controller->mass = kTrainingBotMass;
  }
}

void LevelManager::Name(engine::Object& bot) {
  if (auto* logic = bot.GetComponent<PlayerLogic>())
    logic->setPlayerName(GenerateName(std::string(BotRace)));
}

std::string LevelManager::GenerateName(const std::string& generator) {
  auto it = m_definitions.find(generator);
  if (it == m_definitions.end() || it->second == nullptr) return {};
  return it->second->GetRandomName(object().engine().random());
}

// Writes botAmount as it is now. Nothing watches that field, so whoever changes it has to call
// this afterwards.
void LevelManager::updateRemainingBotText() {
  if (engine::Text* t = RemaningText.get()) t->text = std::to_string(botAmount);
}

// [SECTION] tutorial

engine::LocalizedString TutorialEntryFor(const engine::LocalizedString& text,
                                         engine::InputDevice device) {
  // For an entry "Move", touch tries "Move.Touch" and a gamepad "Move.Gamepad". Keys and mouse
  // have an empty suffix, so the plain entry is returned without a lookup.
  const char* suffix = device == engine::InputDevice::Touch     ? ".Touch"
                       : device == engine::InputDevice::Gamepad ? ".Gamepad"
                                                                : "";
  engine::LocalizedString variant{text.table, text.entry + suffix};
  if (*suffix != '\0' && engine::Localization::Get().Lookup(variant.table, variant.entry)) {
    return variant;
  }
  return text;
}

void LevelManager::ShowTutorialPhase(const engine::LocalizedString& text, engine::Vec2 panelSize) {
  if (engine::UiRect* rect = _infoPanelRect.get()) rect->SetSize(panelSize);
  // Kept as the untranslated entry, not the final string, so that Update can pick another device's
  // form of the same phase later.
  mTutorialText = text;
  ShowTutorialText();
}

void LevelManager::ShowTutorialText() {
  // Recorded even when there is no label to write to; otherwise Update would see a device change
  // every frame and call this again each time.
  mTutorialDevice = object().engine().System<engine::InputActions>().device();
  if (engine::Text* t = infoText.get(); t != nullptr && !mTutorialText.IsEmpty()) {
    t->text = TutorialEntryFor(mTutorialText, mTutorialDevice).GetLocalizedString();
  }
}

void LevelManager::Update() {
  if (!tutorialEnabled || mTutorialText.IsEmpty()) return;
  if (object().engine().System<engine::InputActions>().device() != mTutorialDevice) {
    ShowTutorialText();
  }
}

// Each call makes another training bot, so the end of the move phase must be reported once.
void LevelManager::MovePhaseCompleted() {
  ShowTutorialPhase(MovePhaseCompletedString, {700, 300});
  CreateDummyBot();
}

void LevelManager::AttackPhaseCompleted() {
  ShowTutorialPhase(AttackPhaseCompletedString, {700, 420});
}

void LevelManager::GoldPhaseCompleted() {
  ShowTutorialPhase(GoldPhaseCompletedString, {1000, 400});
}

// [SECTION] game over, menu and advertisements

void LevelManager::toggleGameOverMenu() {
  // A completed level has its own panel; the two never show together.
  if (mCompleted) return;
  // Stays set even if a second call hides the panel again: the toggle affects what is shown, not
  // whether the level is over.
  mGameOver = true;
  if (engine::Object* menu = gameOverMenu.get()) menu->SetActive(!menu->activeInHierarchy());
  PostDelayed(kGameOverDelay, [this] {
    try {
      Send(telemetry::kPlayerOpenedGameOverMenu);
      if (engine::Object* es = eventSystem.get()) engine::SwitchToMenuInput(*es);
    } catch (const std::exception& e) {
      engine::Debug::LogError(e.what());
    }
  });
}

void LevelManager::SetPaused(bool paused) {
  // Matters beyond saving work: LoadMainMenuScene, RestartLevel and OnDestroy all call
  // SetPaused(false) on levels that may not be paused. Without this return they would switch to
  // play input while, for example, the game-over panel still needs menu input.
  if (paused == mPaused) return;
  mPaused = paused;
  object().engine().SetPaused(paused);
  if (engine::Object* es = eventSystem.get()) {
    paused ? engine::SwitchToMenuInput(*es) : engine::SwitchToPlayInput(*es);
  }
}

void LevelManager::RestartLevel() {
  SetPaused(false);
  engine::Scene* scene = object().engine().scenes().GetActiveScene();
  if (scene == nullptr) return;
  // Has to be set before the loading scene opens, since that scene loads whatever name is held
  // here. With no active scene the method has only resumed the clock.
  LoadingManager::sceneToLoad() = scene->name();
  object().engine().scenes().LoadScene(scenes::kLoading);
}

void LevelManager::LoadMainMenuScene() {
  // The way back waits on the game clock.
  SetPaused(false);
  try {
    if (engine::Object* menu = gameOverMenu.get()) menu->SetActive(false);
    PostDelayed(kMenuDelay, [this] {
      // Asked after the delay, not when the button was pressed, so an advertisement that finishes
      // loading within those 200 ms still counts.
      const bool loaded = PrimaryAdManager::IsInterstitialAdLoaded();
      Send(telemetry::kCheckingInterstitialAd, FlagText(loaded));
      if (loaded) {
        // The advertisement's close loads the menu.
        if (engine::Object* es = eventSystem.get()) engine::SwitchToMenuInput(*es);
        PrimaryAdManager::Instance()->ShowInterstitialAd();
        // Without this return the menu would start loading underneath the advertisement, and its
        // close would load the menu a second time.
        return;
      }
      LoadingManager::sceneToLoad() = scenes::kMenu;
      object().engine().scenes().LoadScene(scenes::kLoading);
    });
  } catch (const std::exception& e) {
    engine::Debug::LogError(std::string("EXCEPTION ") + e.what());
  }
}

void LevelManager::ShowRewardedAdWithParams(ParamDict parameters) {
  // The step owns its copy of the parameters, so the caller's dictionary may be gone by the time
  // it runs. The lambda is mutable because the advertisement manager takes a non-const pointer to
  // that copy.
  PostDelayed(kRewardedAdDelay, [this, parameters = std::move(parameters)]() mutable {
    try {
      engine::Object* es = eventSystem.get();
      if (es != nullptr) engine::SwitchToMenuInput(*es);
      if (PrimaryAdManager* ads = PrimaryAdManager::Instance()) {
        ads->ShowRewardedAdWithParams(&parameters, es);
        return;
      }
      // Without an advertisement manager the next wave starts without a bonus, as it does
      // when the advertisement is not loaded.
      ParamDict none{{event_keys::kBonusType, BonusType::NONE}};
      // RewardManager::OnUpgradePickedUp listens to this and brings on the next wave, so play
      // continues even with no manager to show anything. The dictionary is a local: its pointer
      // holds only during this call.
      EventManager::TriggerEvent(Events::UPGRADE_PICKED_UP, &none);
      if (es != nullptr) engine::SwitchToPlayInput(*es);
    } catch (const std::exception& e) {
      engine::Debug::LogError(e.what());
    }
  });
}

// [SECTION] settings and language

void LevelManager::ToggleFps() {
  // A reference to the application-wide flag, so the flip takes effect at once; the profile then
  // stores it as 1 or 0.
  bool& on = AutoHostClient::fpsEnabled();
  on = !on;
  ProfileStore::WriteChange(Constants::FpsEnabledKey, on ? 1 : 0);
  Send(telemetry::kPlayerToggledFps, FlagText(on));
}

void LevelManager::ToggleVibration() {
  bool& on = AutoHostClient::vibrationEnabled();
  on = !on;
  ProfileStore::WriteChange(Constants::VibrationEnabledKey, on ? 1 : 0);
  Send(telemetry::kPlayerToggledVibration, FlagText(on));
}

void LevelManager::onLangChanged(const std::string& val) { engine::Debug::Log("newVal " + val); }

}  // namespace game
