// The frame-rate counter: measures frames per second once every `frequency` seconds, draws the
// result in the top-right corner while the frame-rate display is on, and records it as "Fps Log"
// every 30 s from the scene's start (the first record, made at once, is empty). Main-thread only.
#pragma once

#include "engine/core/component.h"
#include "engine/core/routine.h"

#include <string>

namespace game {

class FpsScript : public engine::Component {
 public:
  static constexpr float kLogPeriodSeconds = 30;

  // Scene configuration.

  float frequency = 1;

  // Run-time state.

  /// "FPS: 60" after the first measurement; empty before.
  std::string fps;

  // Engine callbacks.
  void Start() override;
  void OnGUI() override;

  /// Records the last measurement.
  void FpsLog();

  /// `frames` over `seconds`, to the nearest integer, halves to the even one.
  static int RoundedRate(int frames, double seconds);

 private:
  engine::Routine FPS();
};

}  // namespace game
