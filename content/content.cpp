/*
 * Puts the game's content into an engine in one call: layers, definitions and templates first,
 * then the scenes. RegisterAll must run before a scene is loaded, because scene builders such as
 * BuildArena load templates by path.
 */
#include "content/content.h"

#include "content/names.h"
#include "content/scenes/scenes.h"
#include "content/sound_effects.h"
#include "content/sounds.h"
#include "content/spell_strings.h"
#include "content/spells.h"
#include "content/sprites.h"
#include "content/strings.h"
#include "content/templates/characters.h"
#include "content/templates/combat_templates.h"
#include "content/templates/player_controls.h"
#include "content/templates/tutorial_overlay.h"
#include "content/weapons.h"
#include "engine/core/engine.h"
#include "game/core/layer_names.h"

namespace content {

void RegisterAll(engine::Engine& engine) {
  game::layers::DefineGameLayers(engine.layers());
  RegisterSpells(engine);
  RegisterSounds(engine);
  RegisterSoundEffects(engine);
  RegisterSprites(engine);
  RegisterSpellStrings(engine);
  RegisterWeapons(engine);
  RegisterProjectileTemplates(engine);
  RegisterPickupTemplates(engine);
  RegisterPlayerControls(engine);
  RegisterCharacterTemplates(engine);
  RegisterNames(engine);
  RegisterStrings(engine);
  RegisterTutorialOverlay(engine);

  // Each kScenes entry supplies a name and a build function, so a new scene needs an entry there
  // and no change here.
  for (const SceneEntry& scene : kScenes) engine.scenes().Register(scene.name, scene.build);
}

}  // namespace content
