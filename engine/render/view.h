// The camera's view and projection as the shaders use them. The game's world is left-handed
// (+x right, +y up, +z forward); GL's eye space looks down -z, so the view flips z, which keeps
// +x on the right of the screen. Internal to the front end.
#pragma once

#include "engine/core/math.h"

namespace engine {
class Camera;
class Transform;
}  // namespace engine

namespace engine::render {

struct View {
  Mat4 view{1};
  Mat4 projection{1};
  Mat4 viewProjection{1};
  Vec3 position{0};
  /// World directions of the screen's right and up, for camera-facing quads.
  Vec3 right{1, 0, 0};
  Vec3 up{0, 1, 0};
  Vec3 forward{0, 0, 1};
};

/// The view from `pose` (its world position and rotation; scale is ignored) through `lens`
/// (defaults when null) for a viewport of `aspect` = width / height.
View MakeView(const Transform& pose, const Camera* lens, float aspect);
View MakeView(const Vec3& position, const Quat& rotation, float fieldOfViewDegrees, float nearClip,
              float farClip, float aspect);

/// Whether any part of the sphere may be in view (false only when it lies wholly outside one of
/// the six clip planes).
bool SphereInView(const View& view, const Vec3& centre, float radius);

/// Where `world` lands in a `width` x `height` viewport, in pixels from the top-left, with z the
/// depth in [0, 1]; z outside that range means the point is clipped.
Vec3 WorldToScreen(const View& view, const Vec3& world, float width, float height);

}  // namespace engine::render
