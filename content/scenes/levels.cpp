/*
 * Gives a scene one empty object, named "RuinsLevel" for "Ruins".
 */
#include "content/scenes/scenes.h"
#include "engine/core/scene.h"

namespace content {

void BuildLevelPlaceholder(engine::Scene& scene) { scene.CreateObject(scene.name() + "Level"); }

}  // namespace content
