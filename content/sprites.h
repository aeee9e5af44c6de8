// How the menu's named sprites look without picture files: a tint and a caption each.
#pragma once

namespace engine {
class Engine;
}

namespace content {

void RegisterSprites(engine::Engine& engine);

}  // namespace content
