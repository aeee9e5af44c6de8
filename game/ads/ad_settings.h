// Deployment settings of the two advertising services: the primary service's unit identifiers
// (a test and a production value each, chosen by the manager's testMode), the keyword every
// request carries, and the secondary service's game identifier. Application state
// (Engine::App<AdSettings>()), written before the menu starts, read on the main thread.
#pragma once

#include <string>

namespace game {

struct AdUnit {
  std::string test;
  std::string production;
  const std::string& For(bool testMode) const { return testMode ? test : production; }
};

struct AdSettings {
  AdUnit goldRewardedUnit{"test/rewarded-gold", "arcane-arena/rewarded-gold"};
  AdUnit bonusRewardedUnit{"test/rewarded-bonus", "arcane-arena/rewarded-bonus"};
  AdUnit interstitialUnit{"test/interstitial", "arcane-arena/interstitial"};
  AdUnit bannerUnit{"test/banner", "arcane-arena/banner"};
  std::string keyword = "arcane-arena-game";
  /// The game's identifier at the secondary service.
  std::string gameId = "4711042";
};

}  // namespace game
