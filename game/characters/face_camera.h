// A billboard: each late step turns its object parallel to the screen (looking along the main
// camera's forward direction with the camera's up), for name and health labels over characters.
// Main-thread only.
#pragma once

#include "engine/core/component.h"
#include "engine/core/ref.h"

namespace game {

class FaceCamera : public engine::Component {
 public:
  /// The camera found by the tag "MainCamera" at start.
  engine::Ref<engine::Object> cam;

  // Engine callbacks.
  void Start() override;
  void LateUpdate() override;
};

}  // namespace game
