/*
 * Keeps one advertisement per purpose ready and turns its notifications into gold, a wave bonus or
 * a scene change. Each request function retires the old advertisement, creates a new one, connects
 * its handlers and only then loads it; for the two rewarded ones and the interstitial, closing or
 * failing to show runs the same request again. The bonus flow hangs on parametersToSend: whoever
 * empties it first, the reward or the fallback, raises the one event for that show. Replaced
 * advertisements wait in mRetired until Update, because the request may be running inside their
 * own handler.
 */
#include "game/ads/primary_ad_manager.h"

#include "engine/ads/ads.h"
#include "engine/core/console.h"
#include "engine/core/engine.h"
#include "engine/ui/input_modules.h"
#include "game/ads/ad_settings.h"
#include "game/core/event_keys.h"
#include "game/core/scene_names.h"
#include "game/net/telemetry_events.h"
#include "game/shell/auto_host_client.h"
#include "game/shell/constants.h"
#include "game/shell/general_utils.h"
#include "game/shell/loading_manager.h"

#include <fmt/format.h>

// [SECTION] Rewarded advertisements
// [SECTION] Interstitial and banner

namespace game {
namespace {

struct PrimaryAdState {
  engine::Ref<PrimaryAdManager> instance;
};

constexpr int kGoldReward = 50;

void Record(std::string_view type, std::string_view info) {
  GeneralUtils::SendLogInfo(LogInfo(std::string(type), std::string(info)));
}

std::string RewardText(const engine::AdReward& reward) {
  return fmt::format("HandleRewardedAdRewarded event received for {} {}", reward.amount,
                     reward.type);
}

// An empty slot counts as not loaded, which covers a missing service, a manager that has not
// started and an advertisement that was retired.
bool Loaded(const std::unique_ptr<engine::MobileAd>& ad) { return ad && ad->IsLoaded(); }

}  // namespace

PrimaryAdManager* PrimaryAdManager::Instance() {
  return engine::Engine::current().App<PrimaryAdState>().instance.get();
}
bool PrimaryAdManager::IsGoldAdLoaded() {
  PrimaryAdManager* m = Instance();
  return m != nullptr && Loaded(m->rewardedAdGold);
}
bool PrimaryAdManager::IsBonusAdLoaded() {
  PrimaryAdManager* m = Instance();
  return m != nullptr && Loaded(m->rewardedAdBonus);
}
bool PrimaryAdManager::IsInterstitialAdLoaded() {
  PrimaryAdManager* m = Instance();
  return m != nullptr && Loaded(m->interstitialAd);
}

engine::PrimaryAds* PrimaryAdManager::Service() const {
  engine::Engine& e = object().engine();
  return e.HasService<engine::PrimaryAds>() ? &e.Service<engine::PrimaryAds>() : nullptr;
}

void PrimaryAdManager::Start() {
  auto& state = object().engine().App<PrimaryAdState>();
  // The newest manager wins. The test against this lets a repeated Start on the same manager pass
  // without destroying its own object.
  if (PrimaryAdManager* older = state.instance.get(); older != nullptr && older != this) {
    engine::Destroy(older->object());
  }
  state.instance = this;
  engine::DontDestroyOnLoad(object());
  engine::PrimaryAds* service = Service();
  if (service == nullptr) {
    PrimaryAdManager::PrintStatus("No advertising service installed; advertisements are off.");
    return;
  }
  // The completion callback is empty: the three requests below follow at once and do not wait for
  // it. The banner is not among them.
  service->Initialize([] {});
  RequestGoldAd();
  RequestBonusAd();
  RequestInterstitial();
}

// Frees what Retire set aside, outside the notification that may have caused the retirement.
void PrimaryAdManager::Update() { mRetired.clear(); }

// Covers just the four slots, since Retire has already called Destroy on everything in mRetired.
void PrimaryAdManager::OnDestroy() {
  for (auto* ad : {&rewardedAdGold, &rewardedAdBonus, &interstitialAd, &bannerView}) {
    if (*ad) (*ad)->Destroy();
  }
}

// Moving the pointer out leaves the slot null, so the Loaded checks report false until a new
// advertisement is created and has loaded. An empty slot is accepted, as on the first request.
void PrimaryAdManager::Retire(std::unique_ptr<engine::MobileAd>& ad) {
  if (!ad) return;
  ad->Destroy();
  mRetired.push_back(std::move(ad));
}

namespace {

engine::AdRequest MakeRequest(engine::Engine& e) {
  return engine::AdRequest{{e.App<AdSettings>().keyword}};
}

}  // namespace

// [SECTION] Rewarded advertisements

void PrimaryAdManager::RequestGoldAd() {
  engine::PrimaryAds* service = Service();
  if (service == nullptr) return;
  engine::Engine& e = object().engine();
  // Has to come before the assignment below. When this runs from the old advertisement's close
  // handler, assigning straight over the slot would free that advertisement while its handler is
  // still executing.
  Retire(rewardedAdGold);
  rewardedAdGold = service->Create(engine::AdFormat::Rewarded,
                                   e.App<AdSettings>().goldRewardedUnit.For(testMode));
  const engine::Ref<PrimaryAdManager> self(this);
  rewardedAdGold->OnAdLoaded.Connect(
      [] { engine::Debug::Log("HandleRewardedAdLoaded event received"); });
  rewardedAdGold->OnAdClosed.Connect([self] {
    engine::Debug::Log("HandleRewardedAdClosed event received");
    if (PrimaryAdManager* m = self.get()) m->RequestGoldAd();
  });
  rewardedAdGold->OnAdFailedToShow.Connect([self](const engine::AdError& error) {
    engine::Debug::Log("HandleRewardedAdFailedToShow event received: " + error.message);
    // The advertisement is spent either way; the button waits for a fresh one.
    if (PrimaryAdManager* m = self.get()) m->RequestGoldAd();
  });
  // The amount paid is the fixed kGoldReward, whatever the reward object says, so 120 gold becomes
  // 170; the reported amount is only logged. The player is stored before the host refreshes its
  // text, and the host may be absent.
  rewardedAdGold->OnUserEarnedReward.Connect([](const engine::AdReward& reward) {
    auto& player = AutoHostClient::GamePlayer();
    player.gold += kGoldReward;
    GeneralUtils::UpdateStoredValue(Constants::PlayerKey, player);
    if (AutoHostClient* host = AutoHostClient::_instance()) host->UpdateGoldText();
    engine::Debug::Log(RewardText(reward));
  });
  rewardedAdGold->LoadAd(MakeRequest(e));
}

void PrimaryAdManager::RequestBonusAd() {
  engine::PrimaryAds* service = Service();
  if (service == nullptr) return;
  engine::Engine& e = object().engine();
  Retire(rewardedAdBonus);
  rewardedAdBonus = service->Create(engine::AdFormat::Rewarded,
                                    e.App<AdSettings>().bonusRewardedUnit.For(testMode));
  const engine::Ref<PrimaryAdManager> self(this);
  rewardedAdBonus->OnAdLoaded.Connect(
      [] { engine::Debug::Log("HandleRewardedAdLoadedBonus event received"); });
  // Also fires after an earned reward. By then the reward handler has emptied parametersToSend, so
  // ContinueWithoutBonus returns at once and only the new request has an effect.
  rewardedAdBonus->OnAdClosed.Connect([self] {
    engine::Debug::Log("HandleRewardedAdClosedBonus event received");
    PrimaryAdManager* m = self.get();
    if (m == nullptr) return;
    // Closed before the reward: the wave still has to go on, without the bonus.
    m->ContinueWithoutBonus();
    m->RequestBonusAd();
  });
  rewardedAdBonus->OnAdFailedToShow.Connect([self](const engine::AdError& error) {
    engine::Debug::Log("HandleRewardedAdFailedToShowBonus event received: " + error.message);
    PrimaryAdManager* m = self.get();
    if (m == nullptr) return;
    m->ContinueWithoutBonus();
    m->RequestBonusAd();
  });
  rewardedAdBonus->OnUserEarnedReward.Connect([self](const engine::AdReward& reward) {
    PrimaryAdManager* m = self.get();
    if (m == nullptr) return;
    if (m->parametersToSend) {
      engine::Debug::Log("upg picked");
      ParamDict params = std::move(*m->parametersToSend);
      // Moving the dictionary out leaves the optional engaged, so it needs this explicit reset.
      // Without it the close handler would still see a pending bonus and raise a second event with
      // NONE. Resetting before RaiseBonus also means event handlers find nothing pending.
      m->parametersToSend.reset();
      m->RaiseBonus(std::move(params));
    }
    engine::Debug::Log(RewardText(reward));
  });
  rewardedAdBonus->LoadAd(MakeRequest(e));
}

void PrimaryAdManager::ShowRewardedAd() {
  if (!Loaded(rewardedAdGold)) return;
  Record(telemetry::kPlayerWatchingAd, "RewardedAdGold");
  rewardedAdGold->Show();
}

void PrimaryAdManager::ShowRewardedAdWithParams(const ParamDict* parameters,
                                                engine::Object* eventSystemObject) {
  if (parameters != nullptr) {
    parametersToSend = *parameters;
  } else {
    parametersToSend.reset();
  }
  // Set before either path below, because the fallback can reach SwitchToPlayInput within this
  // same call.
  eventSystem = eventSystemObject;
  if (Loaded(rewardedAdBonus)) {
    Record(telemetry::kPlayerWatchingAd, "RewardedAdBonus");
    rewardedAdBonus->Show();
    return;
  }
  // With null parameters nothing is pending, so this path raises no event and leaves the input
  // modules alone.
  if (parameters != nullptr) ContinueWithoutBonus();
}

// Acts at most once per stored bonus: the pending value is cleared before the event, and later
// calls return at the first line. The chosen bonus is dropped and handlers receive NONE instead.
void PrimaryAdManager::ContinueWithoutBonus() {
  if (!parametersToSend) return;
  parametersToSend.reset();
  RaiseBonus(ParamDict{{event_keys::kBonusType, BonusType::NONE}});
}

// Takes the dictionary by value so the pointer given to handlers stays valid for the whole call,
// even though the member is already empty. Input is switched after the event has been raised.
void PrimaryAdManager::RaiseBonus(ParamDict params) {
  EventManager::TriggerEvent(Events::UPGRADE_PICKED_UP, &params);
  SwitchToPlayInput();
}

void PrimaryAdManager::SwitchToPlayInput() {
  // Null when the caller passed no event system or the object no longer exists, for instance after
  // its level was unloaded; the switch is then skipped.
  engine::Object* es = eventSystem.get();
  if (es == nullptr) return;
  engine::SwitchToPlayInput(*es);
}

// [SECTION] Interstitial and banner

void PrimaryAdManager::RequestInterstitial() {
  engine::PrimaryAds* service = Service();
  if (service == nullptr) return;
  engine::Engine& e = object().engine();
  engine::Debug::Log("Requesting Interstitial ad.");
  Retire(interstitialAd);
  interstitialAd = service->Create(engine::AdFormat::Interstitial,
                                   e.App<AdSettings>().interstitialUnit.For(testMode));
  const engine::Ref<PrimaryAdManager> self(this);
  // Leaving the advertisement, shown or not, is the way back to the menu.
  auto backToMenu = [self] {
    // Only the new request depends on the manager; the scene change below happens even if it is
    // gone. The target is written before the loading scene is requested, so it is in place when
    // that scene starts.
    if (PrimaryAdManager* m = self.get()) m->RequestInterstitial();
    LoadingManager::sceneToLoad() = scenes::kMenu;
    engine::Engine::current().scenes().LoadScene(scenes::kLoading);
  };
  auto& ad = *interstitialAd;
  ad.OnAdLoaded.Connect([] {
    GeneralUtils::SendLogInfo(LogInfo(std::string(telemetry::kInterstitialAdLoaded)));
    engine::Debug::Log("Interstitial ad loaded.");
  });
  // A failed load is recorded and logged but does not call backToMenu, since no advertisement was
  // on screen to leave.
  ad.OnAdFailedToLoad.Connect([](const engine::AdError& error) {
    Record(telemetry::kInterstitialAdFailedToLoad, error.message);
    engine::Debug::Log("Interstitial ad failed to load with error: " + error.message);
  });
  ad.OnAdOpening.Connect([] { engine::Debug::Log("Interstitial ad opening."); });
  ad.OnAdImpressionRecorded.Connect(
      [] { engine::Debug::Log("Interstitial ad recorded an impression."); });
  ad.OnAdPaid.Connect([](const engine::AdValue& value) {
    engine::Debug::Log(fmt::format("{0} (currency: {1}, value: {2}",
                                   "Interstitial ad received a paid event.", value.currencyCode,
                                   value.valueMicros));
  });
  ad.OnAdFailedToShow.Connect([backToMenu](const engine::AdError&) {
    engine::Debug::Log("Interstitial ad failed to show.");
    backToMenu();
  });
  ad.OnAdClosed.Connect([backToMenu] {
    engine::Debug::Log("Interstitial ad closed.");
    backToMenu();
  });
  ad.LoadAd(MakeRequest(e));
}

// No scene is loaded when the advertisement is not ready; only the close and failed-to-show
// handlers lead to the menu.
void PrimaryAdManager::ShowInterstitialAd() {
  if (!Loaded(interstitialAd)) {
    engine::Debug::Log("Interstitial ad is not ready yet.");
    return;
  }
  Record(telemetry::kPlayerWatchingAd, "InterstitialAd");
  interstitialAd->Show();
}

// Leaves the slot empty, so ShowInterstitialAd only logs until RequestInterstitial fills it again.
void PrimaryAdManager::DestroyInterstitialAd() { Retire(interstitialAd); }

void PrimaryAdManager::RequestBanner() {
  engine::PrimaryAds* service = Service();
  if (service == nullptr) return;
  engine::Engine& e = object().engine();
  // A repeated call replaces the current banner instead of adding a second one.
  Retire(bannerView);
  bannerView =
      service->Create(engine::AdFormat::Banner, e.App<AdSettings>().bannerUnit.For(testMode));
  bannerView->OnAdLoaded.Connect([] { engine::Debug::Log("Banner view loaded an ad."); });
  bannerView->OnAdClosed.Connect([] { engine::Debug::Log("Banner view closed."); });
  bannerView->LoadAd(MakeRequest(e));
}

void PrimaryAdManager::PrintStatus(std::string_view message) { engine::Debug::Log(message); }

}  // namespace game
