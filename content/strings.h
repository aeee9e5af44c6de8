// The game's string tables in every locale it ships, for the localization service.
#pragma once

namespace engine {
class Engine;
}

namespace content {

/// The table name of the level texts (the tutorial's phase texts).
inline constexpr const char* kLevelStringTable = "Level";

void RegisterStrings(engine::Engine& engine);

}  // namespace content
