// The primary advertising service's manager: a component that survives scene loads (the newest
// destroys the older). On start it initialises the service and creates and loads the menu's gold
// advertisement, the wave-bonus advertisement and the interstitial shown on the way back to the
// menu, and it turns their notifications into gold, the chosen wave bonus and the menu load. The
// service delivers every notification on the main thread; everything here is main-thread only.
#pragma once

#include "engine/ads/ads.h"
#include "engine/core/component.h"
#include "engine/core/ref.h"
#include "game/core/event_manager.h"

#include <memory>
#include <optional>
#include <string_view>
#include <vector>

namespace game {

class PrimaryAdManager : public engine::Component {
 public:
  /// The live manager, or null.
  static PrimaryAdManager* Instance();
  /// Loaded flags for the Parts that only ask (false without a manager).
  static bool IsGoldAdLoaded();
  static bool IsBonusAdLoaded();
  static bool IsInterstitialAdLoaded();

  // Scene configuration.

  /// Test units instead of production units (AdSettings).
  bool testMode = true;

  // Run-time state.

  std::unique_ptr<engine::MobileAd> rewardedAdGold;
  std::unique_ptr<engine::MobileAd> rewardedAdBonus;
  std::unique_ptr<engine::MobileAd> interstitialAd;
  std::unique_ptr<engine::MobileAd> bannerView;
  /// The bonus waiting for the bonus advertisement's reward ({"bonusType": BonusType}).
  std::optional<ParamDict> parametersToSend;
  /// The level's UI event system, switched back to play input when the bonus flow ends.
  engine::Ref<engine::Object> eventSystem;

  // Engine callbacks.
  void Start() override;
  void Update() override;
  void OnDestroy() override;

  /// Shows the gold advertisement when it is loaded; else nothing.
  void ShowRewardedAd();
  /// Shows the interstitial when it is loaded, else logs "Interstitial ad is not ready yet.".
  /// Its close, and also a failure to show it, loads the menu through "Loading".
  void ShowInterstitialAd();
  /// Shows the bonus advertisement for `parameters` (null allowed). Whatever happens, the level
  /// goes on: the reward raises UPGRADE_PICKED_UP with `parameters`; no loaded advertisement, a
  /// failed show or a close without the reward raise it with bonusType NONE; each then switches
  /// `eventSystem` to play input.
  void ShowRewardedAdWithParams(const ParamDict* parameters, engine::Object* eventSystem);
  /// A banner at the top of the screen (no component calls it).
  void RequestBanner();
  void DestroyInterstitialAd();
  void PrintStatus(std::string_view message);

 private:
  void RequestGoldAd();
  void RequestBonusAd();
  void RequestInterstitial();
  /// Ends the bonus flow without a bonus when it is still waiting.
  void ContinueWithoutBonus();
  void RaiseBonus(ParamDict params);
  void SwitchToPlayInput();
  /// Keeps `ad` alive until the next frame: its own notification may be running.
  void Retire(std::unique_ptr<engine::MobileAd>& ad);
  engine::PrimaryAds* Service() const;

  std::vector<std::unique_ptr<engine::MobileAd>> mRetired;
};

}  // namespace game
