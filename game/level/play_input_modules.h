// The level's hand-back to play input for the advertising code: sits on the UI event system's
// object next to its two input modules and switches them. Main-thread only.
#pragma once

#include "engine/core/component.h"
#include "engine/core/object.h"
#include "engine/ui/input_modules.h"
#include "game/ads/play_input_switch.h"

namespace game {

class PlayInputModules : public engine::Component, public IPlayInputSwitch {
 public:
  void SwitchToPlayInput() override { engine::SwitchToPlayInput(object()); }
};

}  // namespace game
