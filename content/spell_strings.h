// The spell shop's localized texts (descriptions and properties of every spell).
#pragma once

namespace engine {
class Engine;
}

namespace content {

void RegisterSpellStrings(engine::Engine& engine);

}  // namespace content
