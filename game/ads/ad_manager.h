// The secondary advertising service's manager: a component that survives scene loads (the first
// stays; later ones do nothing). On start it initialises the service with the game id; its
// placements offer the same rewards as the primary service (50 gold, or the pending wave bonus),
// though no component calls its show operations. The service delivers every notification on the
// main thread; everything here is main-thread only.
#pragma once

#include "engine/core/component.h"
#include "game/core/event_manager.h"

#include <optional>
#include <string>
#include <string_view>

namespace engine {
class SecondaryAds;
struct SecondaryAdListener;
enum class LoadError;
enum class ShowError;
enum class ShowCompletionState;
enum class InitializationError;
}  // namespace engine

namespace game {

class AdManager : public engine::Component {
 public:
  static constexpr std::string_view kRewardedPlacement = "rewardedVideo";
  static constexpr std::string_view kInterstitialPlacement = "Interstitial_Android";

  /// The first manager that started, or null.
  static AdManager* Instance();

  // Scene configuration.

  bool testMode = true;
  /// Empty takes AdSettings::gameId.
  std::string gameId;

  // Run-time state.

  std::optional<ParamDict> parametersToSend;

  // Engine callbacks.
  void Start() override;

  /// Shows "rewardedVideo".
  void ShowAd();
  /// Shows "Interstitial_Android".
  void ShowInterstitialAd();
  /// Keeps `parameters` for the reward and shows "rewardedVideo".
  void ShowRewardForBonusAd(const ParamDict* parameters);
  /// Logs "Loading Ad: " and loads both placements.
  void LoadAd();

  // The service's notifications.
  void OnInitializationComplete();
  void OnInitializationFailed(engine::InitializationError error, const std::string& message);
  void OnAdLoaded(const std::string& placement);
  void OnAdFailedToLoad(const std::string& placement, engine::LoadError error,
                        const std::string& message);
  void OnShowFailure(const std::string& placement, engine::ShowError error,
                     const std::string& message);
  void OnShowStart(const std::string& placement);
  void OnShowClick(const std::string& placement);
  void OnShowComplete(const std::string& placement, engine::ShowCompletionState state);

 private:
  engine::SecondaryAds* Service() const;
  /// This manager as the service's listener, for as long as it lives.
  engine::SecondaryAdListener Listener();
};

}  // namespace game
