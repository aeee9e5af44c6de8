// Object tags: the names scene and template content puts on objects and game code finds them by.
// Content sets them from here and the game looks them up from here, so the two cannot drift.
#pragma once

namespace game::tags {

inline constexpr char kPlayer[] = "Player";
inline constexpr char kBot[] = "Bot";
inline constexpr char kMainCamera[] = "MainCamera";
/// The rig of engine::FollowCamera that trails the player.
inline constexpr char kPlayerFollowCamera[] = "PlayerFollowCamera";
/// The level scene's controller object (LevelManager, RewardManager, the caster inputs).
inline constexpr char kLevelManager[] = "LevelManager";
inline constexpr char kSpellContainer[] = "SpellContainer";
inline constexpr char kJoystickUi[] = "JoystickUi";
/// The wave counter's text and the remaining-bots text of the level's HUD.
inline constexpr char kWave[] = "Wave";
inline constexpr char kRemaining[] = "Remaining";
/// The player's gold counter on the HUD.
inline constexpr char kGold[] = "Gold";
/// What characters stand on; lava meshes burn.
inline constexpr char kGround[] = "Ground";
inline constexpr char kLava[] = "Lava";
/// Where bots wander round.
inline constexpr char kSpawnCenter[] = "SpawnCenter";
inline constexpr char kMainMenuManager[] = "MainMenuManager";
/// The menu's row of active spell slots.
inline constexpr char kActiveSpells[] = "Active Spells";

}  // namespace game::tags
