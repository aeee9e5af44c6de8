// How a scene is lit and what lies around it: one directional key light, the ambient light from
// sky and ground, a rim light on characters, the backdrop and fog beyond the arena, and the frame's
// colour grade. Data only: a content builder puts one on an object of the scene and the front end
// reads the first it finds. A scene without one is lit by the defaults but has no backdrop and no
// fog. Main-thread only.
#pragma once

#include "engine/core/component.h"
#include "engine/core/math.h"

namespace engine {

struct EnvironmentSettings {
  // Key light. The direction it comes from: a compass heading (degrees about +y; 0 is from +z,
  // 90 from +x) and an elevation above the horizon in degrees.
  float keyLightHeading = 221;
  float keyLightElevation = 58;
  /// Colour times intensity; channels may exceed 1.
  Color keyLightColor{0.85f, 0.82f, 0.76f, 1};
  Color skyAmbient{0.42f, 0.45f, 0.52f, 1};
  Color groundAmbient{0.25f, 0.23f, 0.21f, 1};
  /// Added at grazing angles on characters so they stand out from the ground.
  Color rimColor{0.55f, 0.6f, 0.7f, 1};

  // Backdrop: a sky gradient from the horizon to the zenith, with a ring of distant cliffs whose
  // tops reach up to cliffHeight (degrees above the horizon) in front of it. Without it the
  // frame is cleared to the camera's background colour.
  bool backdrop = true;
  Color skyZenith{0.22f, 0.36f, 0.62f, 1};
  Color skyHorizon{0.62f, 0.72f, 0.82f, 1};
  Color cliffColor{0.32f, 0.34f, 0.38f, 1};
  float cliffHeight = 8;

  // Distance fog towards the horizon colour: none nearer than fogStart, fogMax at fogEnd and
  // beyond (world units from the camera).
  float fogStart = 25;
  float fogEnd = 90;
  float fogMax = 0.75f;

  // Lava light: what a glowing surface casts on what is beside it, falling to half at
  // lavaLightRange units from its edge.
  Color lavaLightColor{1.0f, 0.42f, 0.12f, 1};
  float lavaLightRange = 1.6f;

  // Colour grade, applied after tone mapping: exposure before the curve, then saturation,
  // contrast about mid-grey, and a tint multiplied in.
  float exposure = 1;
  float saturation = 1;
  float contrast = 1;
  Color tint{1, 1, 1, 1};
  /// How much the glow of emissive surfaces spreads (0 turns bloom off for this scene).
  float bloomStrength = 0.9f;

  /// The unit vector towards the key light.
  Vec3 KeyLightDirection() const {
    const float h = glm::radians(keyLightHeading), e = glm::radians(keyLightElevation);
    return {std::sin(h) * std::cos(e), std::sin(e), std::cos(h) * std::cos(e)};
  }
};

class Environment : public Component {
 public:
  EnvironmentSettings settings;
};

}  // namespace engine
