/*
 * Turns a camera pose and lens into matrices, then answers culling and screen-position queries
 * from the combined matrix alone.
 */
#include "engine/render/view.h"

#include "engine/core/camera.h"
#include "engine/core/transform.h"

#include <glm/gtc/matrix_transform.hpp>

namespace engine::render {

View MakeView(const Vec3& position, const Quat& rotation, float fieldOfViewDegrees, float nearClip,
              float farClip, float aspect) {
  View v;
  v.position = position;
  v.right = rotation * kRight;
  v.up = rotation * kUp;
  v.forward = rotation * kForward;
  const Mat4 cameraToWorld = glm::translate(Mat4(1), position) * glm::mat4_cast(rotation);
  // The flip is applied after the inverse: a point 5 units ahead goes from z = 5 to z = -5, which
  // the projection turns into clip w = 5.
  v.view = glm::scale(Mat4(1), Vec3(1, 1, -1)) * glm::inverse(cameraToWorld);
  // The projection divides by the aspect, so zero or negative values become 1.
  v.projection = glm::perspective(glm::radians(fieldOfViewDegrees), aspect > 0 ? aspect : 1.0f,
                                  nearClip, farClip);
  v.viewProjection = v.projection * v.view;
  return v;
}

View MakeView(const Transform& pose, const Camera* lens, float aspect) {
  static const Camera kDefaults;
  const Camera& c = lens ? *lens : kDefaults;
  return MakeView(pose.position(), pose.rotation(), c.fieldOfView, c.nearClipPlane, c.farClipPlane,
                  aspect);
}

bool SphereInView(const View& view, const Vec3& centre, float radius) {
  // The clip planes straight from the combined matrix: row 3 plus or minus rows 0, 1 and 2.
  const Mat4 t = glm::transpose(view.viewProjection);
  for (int axis = 0; axis < 3; ++axis) {
    for (float sign : {1.0f, -1.0f}) {
      const Vec4 plane = t[3] + sign * t[axis];
      const float length = glm::length(Vec3(plane));
      // The plane isn't normalised, so the radius is scaled instead: with length 2 and radius 3,
      // values below -6 reject.
      if (glm::dot(Vec3(plane), centre) + plane.w < -radius * length) return false;
    }
  }
  return true;
}

Vec3 WorldToScreen(const View& view, const Vec3& world, float width, float height) {
  const Vec4 clip = view.viewProjection * Vec4(world, 1);
  // At or behind the eye the divide would fail or mirror the point; z = -1 marks it clipped.
  if (clip.w <= 0) return {0, 0, -1};
  const Vec3 ndc = Vec3(clip) / clip.w;
  // Pixel y grows downwards, so ndc y = 1 gives 0 and -1 gives the height.
  return {(ndc.x * 0.5f + 0.5f) * width, (0.5f - ndc.y * 0.5f) * height, ndc.z * 0.5f + 0.5f};
}

}  // namespace engine::render
