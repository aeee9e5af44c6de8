// The telemetry event vocabulary: the exact event types the server's reports group by. Types that
// carry a value in the type itself ("Player Kill" + count) are built by the functions at the end.
#pragma once

#include "game/core/enums.h"

#include <string>
#include <string_view>

namespace game::telemetry {

// Shell and profile.
inline constexpr std::string_view kMainMenu = "Main Menu";
inline constexpr std::string_view kIsGamePlayable = "IsGamePlayable";
inline constexpr std::string_view kPlayerChangedAvatar = "Player Changed Avatar";
inline constexpr std::string_view kPlayerToggledFps = "Player Toggled Fps";
inline constexpr std::string_view kPlayerToggledVibration = "Player Toggled Vibration";
inline constexpr std::string_view kPlayerOpenedLevel = "Player Opened Level";
// Level flow.
inline constexpr std::string_view kPlayerStartedNewLevel = "Player Started New Level";
inline constexpr std::string_view kPlayerOpenedGameOverMenu = "Player Opened GameOverMenu";
inline constexpr std::string_view kCheckingInterstitialAd = "Checking Interstitial Ad";
inline constexpr std::string_view kPlayerCompletedWave = "Player Completed Wave";
inline constexpr std::string_view kCheckingRewardedBonusAd = "Checking RewardedBonus Ad";
inline constexpr std::string_view kPlayerViewedBonusMenu = "Player Viewed Bonus Menu";
inline constexpr std::string_view kPlayerCompletedLevel = "Player Completed Level";
inline constexpr std::string_view kPlayerUnlockedNewLevel = "Player Unlocked New Level";
// Menus.
inline constexpr std::string_view kPlayerOpenedSpellMenu = "Player Opened SpellMenu";
inline constexpr std::string_view kPlayerDeactivatedSpell = "Player Deactivated Spell";
inline constexpr std::string_view kPlayerActivatedSpell = "Player Activated Spell";
inline constexpr std::string_view kPlayerAttemptUnlockSpell = "Player Attempt UnlockSpell";
inline constexpr std::string_view kPlayerUnlockSpell = "Player UnlockSpell";
inline constexpr std::string_view kPlayerChangedName = "Player ChangedName";
inline constexpr std::string_view kPlayerToggledLevelSlider = "Player Toggled Level Slider";
inline constexpr std::string_view kPlayerToggleAboutGamePanel = "Player ToggleAboutGamePanel";
inline constexpr std::string_view kPlayerToggleSettingsMenu = "Player ToggleSettingsMenu";
inline constexpr std::string_view kWatchGoldAdToggle = "Watch Gold Ad Toggle";
inline constexpr std::string_view kPlayerOpenedSpellDetail = "Player Opened SpellDetail";
inline constexpr std::string_view kPlayerAttemptUnlockedCharacter =
    "Player Attempt Unlocked Character";
inline constexpr std::string_view kPlayerUnlockedCharacter = "Player Unlocked Character";
inline constexpr std::string_view kFpsLog = "Fps Log";
// Combat and characters.
inline constexpr std::string_view kPlayerFiredSpell = "Player Fired Spell";
inline constexpr std::string_view kBotFiredSpell = "Bot Fired Spell";
inline constexpr std::string_view kProjectileCollided = "Projectile Collided";
inline constexpr std::string_view kPlayerReceivedDamage = "Player Received Damage";
inline constexpr std::string_view kPlayerDied = "Player Died";
inline constexpr std::string_view kPlayerPickedGold = "Player Picked Gold";
inline constexpr std::string_view kPlayerOnLava = "Player On Lava";
// Advertising.
inline constexpr std::string_view kPlayerWatchingAd = "Player Watching Ad";
inline constexpr std::string_view kInterstitialAdLoaded = "Interstitial ad loaded";
inline constexpr std::string_view kInterstitialAdFailedToLoad =
    "Interstitial ad failed to load with error";

/// "Player Kill" + the new kill count, with no separator.
inline std::string PlayerKill(int killCount) { return "Player Kill" + std::to_string(killCount); }
/// "Player Picked Bonus" + the bonus name, with no separator.
inline std::string PlayerPickedBonus(BonusType b) {
  return "Player Picked Bonus" + std::string(ToString(b));
}
/// "Player Chosen Bonus" + the bonus name, with no separator.
inline std::string PlayerChosenBonus(BonusType b) {
  return "Player Chosen Bonus" + std::string(ToString(b));
}
/// Event information of "Player Opened SpellDetail": "Purchased FIREBALL" or
/// "NotPurchasedFIREBALL" (no space after the second).
inline std::string SpellDetailInfo(bool purchased, SpellType s) {
  return (purchased ? "Purchased " : "NotPurchased") + std::string(ToString(s));
}

}  // namespace game::telemetry
