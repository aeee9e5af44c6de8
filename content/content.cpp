#include "content/content.h"

#include "engine/core/engine.h"

namespace content {

void RegisterAll(engine::Engine& engine) {
  // The start-up scenes; their contents come with the shell.
  engine.scenes().Register("Loading", [](engine::Scene&) {});
  engine.scenes().Register("Menu", [](engine::Scene&) {});
}

}  // namespace content
