// Starts the scene's background audio when the scene starts, from the AudioSource on the same
// object; a run in batch mode (headless, tests) plays nothing. Main-thread only.
#pragma once

#include "engine/core/component.h"
#include "engine/core/ref.h"

namespace engine {
class AudioSource;
}

namespace game {

class AudioManager : public engine::Component {
 public:
  // Run-time state.

  engine::Ref<engine::AudioSource> audioData;

  // Engine callbacks.
  void Start() override;
};

}  // namespace game
