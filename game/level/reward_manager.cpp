/*
 * Moves the level from one wave to the next and pays for its completion. A cleared wave raises
 * botAmount, advances the number on the HUD and stores it, then either opens the bonus menu or
 * raises UPGRADE_PICKED_UP at once. That event's handler fades the screen, resets the bots and
 * adds one more. Clearing the wave numbered waveLength completes the level instead, which may
 * unlock the next level and pay gold. The HUD text is the working copy of the wave number: it is
 * read back and parsed to find the next one, so nothing else may be written into it.
 */
#include "game/level/reward_manager.h"

#include "engine/anim/tween.h"
#include "engine/core/console.h"
#include "engine/core/object.h"
#include "engine/platform/one_shot_sound.h"
#include "engine/ui/image.h"
#include "engine/ui/text.h"
#include "game/ads/primary_ad_manager.h"
#include "game/characters/player_logic.h"
#include "game/core/event_keys.h"
#include "game/core/tags.h"
#include "game/level/level_manager.h"
#include "game/net/log_info.h"
#include "game/net/telemetry_events.h"
#include "game/shell/auto_host_client.h"
#include "game/shell/constants.h"
#include "game/shell/general_utils.h"
#include "game/shell/profile_store.h"

#include <algorithm>
#include <charconv>
#include <stdexcept>

// [SECTION] scene start
// [SECTION] waves

namespace game {
namespace {

void Send(std::string_view type) { GeneralUtils::SendLogInfo(LogInfo(std::string(type))); }
void Send(std::string_view type, std::string info) {
  GeneralUtils::SendLogInfo(LogInfo(std::string(type), std::move(info)));
}

std::string LevelName(LevelType level) { return std::string(ToString(level)); }

}  // namespace

// [SECTION] scene start

void RewardManager::Start() {
  if (engine::Object* wave = engine::Object::FindWithTag(tags::kWave)) {
    _waveText = wave->GetComponent<engine::Text>();
  }
  // The class name is qualified because the member LevelManager hides it in here.
  game::LevelManager* level = LevelManager.get();
  // Thrown before any listener is registered, so a scene without a controller gets no wave
  // handling at all.
  if (level == nullptr) throw std::logic_error("RewardManager: no level controller");
  if (engine::Text* all = _waveTextAll.get()) all->text = " / " + std::to_string(level->waveLength);

  auto& levels = AutoHostClient::GamePlayer().PlayerLevels;
  auto it = levels.find(level->activeLevel);
  if (it != levels.end()) {
    if (engine::Text* t = _waveText.get()) t->text = std::to_string(it->second.CurrentWave);
    // Wave n has n bots when botAmount starts at its default of 1: a stored wave of 3 gives 1 + 3
    // - 1 = 3. This has to happen before LevelManager's delayed first-wave step reads the count.
    level->botAmount += it->second.CurrentWave - 1;
  } else {
    // Wave 1 adds no bots, so botAmount and the wave text stay as the scene set them.
    levels.emplace(level->activeLevel, LevelInfo{level->activeLevel, 1});
    // A fresh entry is the game's own default, not progress: it never replaces a stored record
    // that could not be read.
    ProfileStore::WriteDefault(Constants::PlayerKey,
                               engine::ToJsonText(AutoHostClient::GamePlayer()));
  }

  EventManager::StartListening(Events::WAVE_COMPLETED,
                               Listener::Of(this, &RewardManager::onWaveCompleted));
  EventManager::StartListening(Events::UPGRADE_PICKED_UP,
                               Listener::Of(this, &RewardManager::OnUpgradePickedUp));
  EventManager::StartListening(Events::PORTAL_ENTERED,
                               Listener::Of(this, &RewardManager::onPortalEntered));
}

void RewardManager::OnDestroy() {
  EventManager::StopListening(Events::WAVE_COMPLETED,
                              Listener::Of(this, &RewardManager::onWaveCompleted));
  EventManager::StopListening(Events::UPGRADE_PICKED_UP,
                              Listener::Of(this, &RewardManager::OnUpgradePickedUp));
  EventManager::StopListening(Events::PORTAL_ENTERED,
                              Listener::Of(this, &RewardManager::onPortalEntered));
}

int RewardManager::CurrentWaveNumber() const {
  const engine::Text* t = _waveText.get();
  if (t == nullptr) throw std::runtime_error("RewardManager: no wave text (tag \"Wave\")");
  int n = 0;
  const char* end = t->text.data() + t->text.size();
  auto [ptr, ec] = std::from_chars(t->text.data(), end, n);
  // The whole text has to be digits: "3" gives 3, while an empty text or "3 " throws instead of
  // continuing from a wrong wave.
  if (ec != std::errc() || ptr != end) {
    throw std::runtime_error("RewardManager: wave text \"" + t->text + "\" is not a number");
  }
  return n;
}

// [SECTION] waves

bool RewardManager::PlayerHasDied() const {
  const game::LevelManager* level = LevelManager.get();
  return level != nullptr && level->isGameOver();
}

void RewardManager::onWaveCompleted(ParamDict*) {
  game::LevelManager* level = LevelManager.get();
  if (level == nullptr) return;
  if (PlayerHasDied()) {
    engine::Debug::Log("Wave completed after the player's death: not counted");
    return;
  }
  // Matches the single bot faderOnComplete creates later. Clearing wave 3 takes the count from 3
  // to 4, the same 4 that a reload at wave 4 works out.
  level->botAmount += 1;
  const std::string cleared = _waveText ? _waveText->text : std::string();
  Send(telemetry::kPlayerCompletedWave, cleared);
  engine::PlayOneShot(object().engine(), waveCompletedSound);
  // Compared as text. With a waveLength of 4, clearing "4" ends here, before the store below, so
  // the saved progress stays at wave 4 and entering the level again replays its last wave.
  if (cleared == std::to_string(level->waveLength)) {
    CompleteLevel();
    return;
  }

  // Throws when the wave text is missing, so the next line is reached only when there is a text to
  // write to.
  const int next = CurrentWaveNumber() + 1;
  _waveText->text = std::to_string(next);
  auto& levels = AutoHostClient::GamePlayer().PlayerLevels;
  LevelInfo& entry = levels[level->activeLevel];
  entry.LevelType = level->activeLevel;
  entry.CurrentWave = next;
  // Stored before the bonus is offered, so leaving while the bonus menu is open keeps the new
  // wave.
  GeneralUtils::UpdateStoredValue(Constants::PlayerKey, AutoHostClient::GamePlayer());

  const bool bonusLoaded = PrimaryAdManager::IsBonusAdLoaded();
  Send(telemetry::kCheckingRewardedBonusAd, FlagText(bonusLoaded));
  if (bonusLoaded) {
    Send(telemetry::kPlayerViewedBonusMenu);
    // The next wave now waits for OnBonusClicked, which closes this menu.
    if (engine::Object* menu = UpgradeMenu.get()) menu->SetActive(true);
  } else {
    ParamDict none{{event_keys::kBonusType, BonusType::NONE}};
    EventManager::TriggerEvent(Events::UPGRADE_PICKED_UP, &none);
  }
}

void RewardManager::CompleteLevel() {
  game::LevelManager* level = LevelManager.get();
  // First: from here nobody is hurt, so no death can follow the completion.
  level->MarkLevelCompleted();
  Send(telemetry::kPlayerCompletedLevel, LevelName(level->activeLevel));
  if (engine::Object* panel = levelCompletedMenu.get()) {
    panel->SetActive(true);
    engine::DoShakeScale(panel->transform(), 0.5f, 0.5f, 0, 0, true);
  }
  auto& unlocked = AutoHostClient::PlayerLevels();
  engine::Debug::Log("PlayerLevelCount " + std::to_string(unlocked.size()));
  if (unlocked.size() > 4) return;

  // Levels unlock in the numeric order of LevelType, so reordering its values changes which level
  // follows which. A value that ToString cannot name means the active level was the last.
  const auto next = static_cast<LevelType>(static_cast<int>(level->activeLevel) + 1);
  if (ToString(next).empty()) {
    // There is no level after the last one: storing a value that names no level would make the
    // stored list unreadable, and every unlocked level with it. Its first completion is kept
    // under a key of its own and pays as any other level's does.
    engine::Debug::Log("No level after " + LevelName(level->activeLevel) + " to unlock");
    if (LastLevelCompletedBefore()) {
      HideRewardText();
      return;
    }
    // The value has no name to report, so its number is sent as the unlocked level.
    PayCompletion(std::to_string(static_cast<int>(next)));
    ProfileStore::WriteChange(Constants::LastLevelCompletedKey, 1);
    return;
  }
  engine::Debug::Log("Unlocking Level " + LevelName(next));
  // Replaying a completed level ends here: no second payment, and each level is in the list at
  // most once through this path.
  if (std::find(unlocked.begin(), unlocked.end(), next) != unlocked.end()) {
    engine::Debug::Log("Level already exists");
    HideRewardText();
    return;
  }
  engine::Debug::Log("Unlocked Level " + LevelName(next));
  PayCompletion(LevelName(next));
  // This is a reference to the application's own list, so the level is unlocked for this session
  // right away; the store below keeps it for later ones.
  unlocked.push_back(next);
  engine::Debug::Log("PlayerLevelCountNew " + std::to_string(unlocked.size()));
  GeneralUtils::UpdateStoredValue(Constants::PlayerLevelsKey, unlocked);
}

bool RewardManager::LastLevelCompletedBefore() const {
  try {
    // A key that was never stored reads as 0, so the first completion pays.
    return ProfileStore::ReadInt(Constants::LastLevelCompletedKey).value_or(0) == 1;
  } catch (const UnreadableValue& e) {
    // Unknown: paying again could pay twice, so it counts as done.
    ProfileStore::ReportUnreadable(Constants::LastLevelCompletedKey, e.what());
    return true;
  }
}

void RewardManager::PayCompletion(const std::string& unlockedInfo) {
  engine::Object* player = engine::Object::FindWithTag(tags::kPlayer);
  PlayerLogic* logic = player != nullptr ? player->GetComponent<PlayerLogic>() : nullptr;
  // Only the gold depends on finding the player: the unlock is still reported here and stored by
  // the caller.
  if (logic != nullptr) {
    logic->increaseGold(kLevelRewardGold);
  } else {
    engine::Debug::LogError("Level completed without a player: the reward gold is not paid");
  }
  Send(telemetry::kPlayerUnlockedNewLevel, unlockedInfo);
}

void RewardManager::HideRewardText() {
  if (engine::Object* panel = levelCompletedMenu.get()) {
    if (engine::Transform* reward = panel->transform().Find("Background/RewardText")) {
      reward->object().SetActive(false);
    }
  }
}

void RewardManager::OnBonusClicked(const std::string& bonusTypeString) {
  if (engine::Object* menu = UpgradeMenu.get()) menu->SetActive(false);
  const std::optional<BonusType> bonus = FromString<BonusType>(bonusTypeString);
  // The button's string must be a name FromString knows. Anything else throws before telemetry is
  // sent or an event raised.
  if (!bonus) throw std::invalid_argument("\"" + bonusTypeString + "\" is not a BonusType");
  Send(telemetry::PlayerChosenBonus(*bonus));
  ParamDict params{{event_keys::kBonusType, *bonus}};
  if (*bonus != BonusType::NONE) {
    // The dictionary is passed by value, so the delayed advertisement step does not depend on this
    // local.
    if (game::LevelManager* level = LevelManager.get()) level->ShowRewardedAdWithParams(params);
  } else {
    EventManager::TriggerEvent(Events::UPGRADE_PICKED_UP, &params);
  }
}

void RewardManager::OnUpgradePickedUp(ParamDict*) {
  engine::Object* f = fader.get();
  engine::Image* image = f != nullptr ? f->GetComponent<engine::Image>() : nullptr;
  // The fade is decoration: with no fader or no image on it, the next wave starts immediately.
  if (image == nullptr) {
    faderOnComplete();
    return;
  }
  f->SetActive(true);
  engine::DoFade(*image, 0, 2)
      .SetDelay(0.5f)
      .SetLink(object())
      .OnComplete([self = engine::Ref<RewardManager>(this)] {
        // Goes through a Ref so that a fade finishing after this component is destroyed starts no
        // wave.
        if (RewardManager* r = self.get()) r->faderOnComplete();
      });
}

void RewardManager::faderOnComplete() {
  if (engine::Object* f = fader.get()) {
    f->SetActive(false);
    // Restores the alpha that the fade took to 0, so the next fade starts opaque again.
    if (auto* image = f->GetComponent<engine::Image>()) image->color.a = 1;
  }
  // Raised before CreateBot, so the added bot is created after the reset has been announced to the
  // existing ones.
  EventManager::TriggerEvent(Events::RESET_BOTS);
  if (game::LevelManager* level = LevelManager.get()) {
    level->CreateBot();
    level->updateRemainingBotText();
  }
}

void RewardManager::onPortalEntered(ParamDict*) {
  // The same menu a cleared wave opens, so a choice made here also ends in OnBonusClicked.
  if (engine::Object* menu = UpgradeMenu.get()) menu->SetActive(true);
}

void RewardManager::LevelCompletedHandler() {
  if (engine::Object* panel = levelCompletedMenu.get()) panel->SetActive(false);
  if (game::LevelManager* level = LevelManager.get()) level->LoadMainMenuScene();
}

}  // namespace game
