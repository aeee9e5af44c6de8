/*
 * Gives the game's three own physics layers their names in the engine's table.
 */
#include "game/core/layer_names.h"

namespace game::layers {

void DefineGameLayers(engine::Layers& names) {
  names.Define(kHitable, kHitableName);
  names.Define(kHitablePlayer, kHitablePlayerName);
  names.Define(kGround, kGroundName);
}

}  // namespace game::layers
