// The view the front end draws from: the object tagged "MainCamera" supplies the pose, this
// component the lens. Data only; an object tagged "MainCamera" without one gets the defaults.
// Main-thread only.
#pragma once

#include "engine/core/component.h"
#include "engine/core/math.h"

namespace engine {

class Camera : public Component {
 public:
  static constexpr Color kDefaultBackground{0.19f, 0.30f, 0.47f, 1};

  /// Vertical, in degrees.
  float fieldOfView = 60;
  float nearClipPlane = 0.3f;
  float farClipPlane = 1000;
  /// What the frame is cleared to behind the scene.
  Color backgroundColor = kDefaultBackground;
};

}  // namespace engine
