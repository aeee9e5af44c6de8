// FloatingLabel: a short-lived word over the scene (the "+10" where a kill's gold drops). Its
// object rises and every Text under it fades out over `seconds`, then the object is destroyed.
// Presentation only. Main-thread only.
#pragma once

#include "engine/core/component.h"
#include "engine/core/ref.h"

#include <vector>

namespace engine {
class Text;
}

namespace game {

class FloatingLabel : public engine::Component {
 public:
  // Scene configuration.

  float seconds = 1.2f;
  /// Metres per second upward.
  float riseSpeed = 1.0f;

  // Engine callbacks.
  void Start() override;
  void Update() override;

  /// Seconds since it started.
  float age() const { return mAge; }

 private:
  float mAge = 0;
  std::vector<engine::Ref<engine::Text>> mTexts;
};

}  // namespace game
