// FollowCamera: copies another object's position onto its own (rotation untouched) after every
// other per-frame update, so it sits where the target ended the frame. Main-thread only.
#pragma once

#include "engine/core/component.h"
#include "engine/core/ref.h"

namespace engine {
class Object;
}

namespace game {

class FollowCamera : public engine::Component {
 public:
  // Scene configuration.
  engine::Ref<engine::Object> target;

  void LateUpdate() override;
};

}  // namespace game
