// Registers the game's scenes, templates and definitions with an engine.
#pragma once

namespace engine {
class Engine;
}

namespace content {

void RegisterAll(engine::Engine& engine);

}  // namespace content
