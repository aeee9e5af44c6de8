// The menu's countdown: runs from its start until the time is used up or a level starts, showing
// the time left as "MM:SS" every frame. Main-thread only.
#pragma once

#include "engine/core/component.h"
#include "engine/core/ref.h"

#include <string>

namespace engine {
class Text;
}

namespace game {

class Timer : public engine::Component {
 public:
  /// Seconds left.
  float timeRemaining = 10;
  bool timerIsRunning = false;
  engine::Ref<engine::Text> timeText;

  void Start() override;
  void Update() override;
  /// Shows `timeToDisplay` + 1 s as minutes and seconds, each at least two digits.
  void DisplayTime(float timeToDisplay);
  /// The text DisplayTime writes for `timeToDisplay`.
  static std::string FormatTime(float timeToDisplay);
};

}  // namespace game
