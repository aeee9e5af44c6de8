// The name generator's syllable lists, one definition per race key the level controller knows.
#pragma once

namespace engine {
class Engine;
}

namespace content {

/// Registers "Dwarf (Tolkien)", "Elf", "Human" and "Orc" under their name-generator paths.
void RegisterNames(engine::Engine& engine);

}  // namespace content
