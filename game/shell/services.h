// Installs the game's platform services into an engine for a real run: the key-value store and
// the device identifier in the profile folder, local notifications kept in that store, and the
// run's Settings (server address, time-outs) as application state. Call once, before the first
// scene loads.
#pragma once

#include "game/shell/settings.h"

namespace engine {
class Engine;
}

namespace game {

/// Throws what the store or the profile folder throws when they cannot be opened (the message
/// names the path).
void InstallServices(engine::Engine& engine, const Settings& settings);

}  // namespace game
