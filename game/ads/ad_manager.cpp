/*
 * Connects one scene component to the optional secondary advertising service and turns a completed
 * rewarded view into a pending bonus or gold. Start claims the application-wide instance slot and
 * hands the service a listener; the show and load calls each pass another one built the same way.
 * The outcome comes back through OnShowComplete, which reads parametersToSend to choose the
 * reward, so that member has to be set before the show call. Without the service the show and load
 * calls request nothing, and failures it reports are only logged.
 */
#include "game/ads/ad_manager.h"

#include "engine/ads/ads.h"
#include "engine/core/console.h"
#include "engine/core/engine.h"
#include "game/ads/ad_settings.h"
#include "game/shell/auto_host_client.h"
#include "game/shell/constants.h"
#include "game/shell/general_utils.h"

namespace game {
namespace {

struct AdManagerState {
  engine::Ref<AdManager> instance;
};

constexpr int kGoldReward = 50;

}  // namespace

AdManager* AdManager::Instance() {
  return engine::Engine::current().App<AdManagerState>().instance.get();
}

engine::SecondaryAds* AdManager::Service() const {
  engine::Engine& e = object().engine();
  return e.HasService<engine::SecondaryAds>() ? &e.Service<engine::SecondaryAds>() : nullptr;
}

// Each callback captures a Ref, not a raw this, and looks the manager up again when it fires. A
// notification that arrives after the component is gone then finds null and does nothing.
engine::SecondaryAdListener AdManager::Listener() {
  const engine::Ref<AdManager> self(this);
  engine::SecondaryAdListener l;
  l.onInitializationComplete = [self] {
    if (AdManager* m = self.get()) m->OnInitializationComplete();
  };
  l.onInitializationFailed = [self](engine::InitializationError e, const std::string& msg) {
    if (AdManager* m = self.get()) m->OnInitializationFailed(e, msg);
  };
  l.onLoaded = [self](const std::string& p) {
    if (AdManager* m = self.get()) m->OnAdLoaded(p);
  };
  l.onFailedToLoad = [self](const std::string& p, engine::LoadError e, const std::string& msg) {
    if (AdManager* m = self.get()) m->OnAdFailedToLoad(p, e, msg);
  };
  l.onShowFailure = [self](const std::string& p, engine::ShowError e, const std::string& msg) {
    if (AdManager* m = self.get()) m->OnShowFailure(p, e, msg);
  };
  l.onShowStart = [self](const std::string& p) {
    if (AdManager* m = self.get()) m->OnShowStart(p);
  };
  l.onShowClick = [self](const std::string& p) {
    if (AdManager* m = self.get()) m->OnShowClick(p);
  };
  l.onShowComplete = [self](const std::string& p, engine::ShowCompletionState s) {
    if (AdManager* m = self.get()) m->OnShowComplete(p, s);
  };
  return l;
}

void AdManager::Start() {
  auto& state = object().engine().App<AdManagerState>();
  // The slot is taken only while it is empty, so a second manager returns here before it can
  // initialise the service again.
  if (state.instance.get() != nullptr) return;
  state.instance = this;
  engine::DontDestroyOnLoad(object());
  engine::SecondaryAds* service = Service();
  if (service == nullptr) {
    engine::Debug::Log("No secondary advertising service installed; its placements are off.");
    return;
  }
  if (gameId.empty()) gameId = object().engine().App<AdSettings>().gameId;
  service->Initialize(gameId, testMode, Listener());
}

void AdManager::ShowAd() {
  if (engine::SecondaryAds* s = Service()) s->Show(std::string(kRewardedPlacement), Listener());
}

void AdManager::ShowInterstitialAd() {
  if (engine::SecondaryAds* s = Service()) s->Show(std::string(kInterstitialPlacement), Listener());
}

// The reward arrives later, so the parameters are copied rather than pointed to, and stored before
// ShowAd. Null clears a bonus left from an earlier call, which makes the completed view pay gold.
void AdManager::ShowRewardForBonusAd(const ParamDict* parameters) {
  if (parameters != nullptr) {
    parametersToSend = *parameters;
  } else {
    parametersToSend.reset();
  }
  ShowAd();
}

void AdManager::LoadAd() {
  engine::Debug::Log("Loading Ad: ");
  engine::SecondaryAds* s = Service();
  if (s == nullptr) return;
  s->Load(std::string(kRewardedPlacement), Listener());
  s->Load(std::string(kInterstitialPlacement), Listener());
}

void AdManager::OnInitializationComplete() {
  engine::Debug::Log("Secondary advertising service initialization complete.");
}

void AdManager::OnInitializationFailed(engine::InitializationError error,
                                       const std::string& message) {
  engine::Debug::Log("Secondary advertising service initialization failed: " +
                     std::string(engine::ToString(error)) + " - " + message);
}

void AdManager::OnAdLoaded(const std::string& /*placement*/) {}

void AdManager::OnAdFailedToLoad(const std::string& placement, engine::LoadError error,
                                 const std::string& message) {
  engine::Debug::Log("Error loading Ad Unit: " + placement + " - " +
                     std::string(engine::ToString(error)) + " - " + message);
}

void AdManager::OnShowFailure(const std::string& placement, engine::ShowError error,
                              const std::string& message) {
  engine::Debug::Log("Error showing Ad Unit " + placement + ": " +
                     std::string(engine::ToString(error)) + " - " + message);
}

void AdManager::OnShowStart(const std::string& /*placement*/) {}
void AdManager::OnShowClick(const std::string& /*placement*/) {}

// Only a COMPLETED view of the rewarded placement pays; a completed interstitial goes straight to
// the reload. A pending bonus replaces the gold: with parametersToSend set the event is raised and
// gold is not touched here, without it a player at 120 gold is stored with 170.
void AdManager::OnShowComplete(const std::string& placement, engine::ShowCompletionState state) {
  if (state == engine::ShowCompletionState::COMPLETED) {
    if (placement == kRewardedPlacement) {
      if (parametersToSend) {
        engine::Debug::Log("upg picked");
        // Handlers get a pointer to this local copy, so writing through it does not change the
        // member.
        ParamDict params = *parametersToSend;
        EventManager::TriggerEvent(Events::UPGRADE_PICKED_UP, &params);
      } else {
        auto& player = AutoHostClient::GamePlayer();
        player.gold += kGoldReward;
        GeneralUtils::UpdateStoredValue(Constants::PlayerKey, player);
      }
    }
    if (engine::SecondaryAds* s = Service()) s->Load(placement, Listener());
    engine::Debug::Log("Ad show completed: " + placement);
  }
  // Runs for every placement and completion state, so a bonus left by an uncompleted view cannot
  // be paid out by a later one.
  parametersToSend.reset();
}

}  // namespace game
