// Scene names: what content registers each scene under and what the game loads and recognises.
#pragma once

namespace game::scenes {

/// Opens LoadingManager's next scene in the background.
inline constexpr char kLoading[] = "Loading";
inline constexpr char kMenu[] = "Menu";
inline constexpr char kLava[] = "Lava";
inline constexpr char kIce[] = "Ice";
inline constexpr char kRuins[] = "Ruins";
inline constexpr char kOasis[] = "Oasis";
/// The tutorial on its own; started from the menu it plays Lava in tutorial mode.
inline constexpr char kTutorial[] = "Tutorial";

/// The level scenes, in the level slider's order.
inline constexpr const char* kLevels[] = {kLava, kIce, kRuins, kOasis};

}  // namespace game::scenes
