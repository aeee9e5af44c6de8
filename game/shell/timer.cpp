/*
 * Counts the remaining seconds down by each frame's delta time and writes them to the text; the
 * frame after they run out logs it and stops the count.
 */
#include "game/shell/timer.h"

#include "engine/core/console.h"
#include "engine/core/engine.h"
#include "engine/ui/text.h"

#include <fmt/format.h>

#include <cmath>

namespace game {

void Timer::Start() { timerIsRunning = true; }

void Timer::Update() {
  if (!timerIsRunning) return;
  if (timeRemaining > 0) {
    timeRemaining -= object().engine().time().deltaTime();
    DisplayTime(timeRemaining);
  } else {
    engine::Debug::Log("Time has run out!");
    timeRemaining = 0;
    timerIsRunning = false;
  }
}

std::string Timer::FormatTime(float timeToDisplay) {
  // The added second makes the display round up: 9.5 left gives 10.5 and "00:10", while 59.5 gives
  // 60.5 and "01:00".
  const float t = timeToDisplay + 1;
  const int minutes = static_cast<int>(std::floor(t / 60));
  const int seconds = static_cast<int>(std::floor(std::fmod(t, 60.0f)));
  return fmt::format("{:02}:{:02}", minutes, seconds);
}

void Timer::DisplayTime(float timeToDisplay) {
  if (engine::Text* text = timeText.get()) text->text = FormatTime(timeToDisplay);
}

}  // namespace game
