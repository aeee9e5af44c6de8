// The hand-back from an advertisement to play: implemented by the component of a level's UI
// event system that owns its two input modules, so the advertising code can switch the scene to
// play input without knowing the modules. Main-thread only.
#pragma once

namespace game {

class IPlayInputSwitch {
 public:
  virtual ~IPlayInputSwitch() = default;
  /// Pointer/touch UI module off, input-system UI module on.
  virtual void SwitchToPlayInput() = 0;
};

}  // namespace game
