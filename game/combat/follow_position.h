// FollowPosition: copies another object's position onto its own (rotation untouched) after every
// other per-frame update, so it sits where the target ended the frame. Unlike engine::FollowCamera
// it neither trails nor aims. Main-thread only.
#pragma once

#include "engine/core/component.h"
#include "engine/core/ref.h"

namespace engine {
class Object;
}

namespace game {

class FollowPosition : public engine::Component {
 public:
  // Scene configuration.
  engine::Ref<engine::Object> target;

  void LateUpdate() override;
};

}  // namespace game
