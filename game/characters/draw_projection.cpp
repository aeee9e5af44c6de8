#include "game/characters/draw_projection.h"

#include "engine/anim/animator.h"
#include "engine/core/object.h"
#include "engine/fx/line_renderer.h"
#include "engine/physics/physics_world.h"
#include "game/characters/caster_inputs.h"
#include "game/characters/third_person_controller.h"
#include "game/core/aim.h"
#include "game/core/tags.h"

#include <algorithm>
#include <cmath>

namespace game {

void DrawProjection::Start() {
  lineRenderer = GetComponent<engine::LineRenderer>();
  if (engine::Transform* parent = transform().parent()) {
    thirdPersonController = parent->object().GetComponent<ThirdPersonController>();
  }
  if (!_mainCamera) _mainCamera = engine::Object::FindWithTag(tags::kMainCamera);
  if (!lineStart) lineStart = &object();
}

void DrawProjection::SetTargetting(bool on) {
  if (!thirdPersonController) return;
  if (engine::Animator* a = thirdPersonController->_animator.get()) {
    if (a->HasParameter(engine::Animator::StringToHash("targetting"))) a->SetBool("targetting", on);
  }
}

bool DrawProjection::NearObstacle(const engine::Vec3& point, float radius) {
  engine::Physics::world().OverlapSphere(point, radius, mNear, CollidableLayers,
                                         engine::QueryTriggerInteraction::Ignore);
  const engine::Transform& self = thirdPersonController->transform();
  for (engine::Collider* c : mNear) {
    // The ground the line runs over is not in its way.
    const engine::Object& o = c->object();
    if (o.CompareTag(tags::kGround) || o.CompareTag(tags::kLava)) continue;
    if (c->shape() == engine::ColliderShape::Heightfield) continue;
    if (!c->transform().IsChildOf(self)) return true;
  }
  return false;
}

void DrawProjection::LateUpdate() {
  ThirdPersonController* player = thirdPersonController.get();
  engine::LineRenderer* line = lineRenderer.get();
  if (player == nullptr || line == nullptr || !player->_input) return;
  const engine::Vec2 look = player->_input->look;
  if (IsNoAim(look)) {
    SetTargetting(false);
    line->SetPositionCount(0);
    return;
  }
  SetTargetting(true);
  player->transform().SetRotation(engine::Euler(0, AimHeading(look, _mainCamera.get()), 0));

  const engine::Transform& start = lineStart ? lineStart->transform() : transform();
  const engine::Vec3 origin = start.position();
  const engine::Vec3 forward = start.forward();
  mPoints.clear();
  int count = numPoints;
  const float step = timeBetweenPoints > 0 ? timeBetweenPoints : 0.1f;
  // Points are counted in steps, not by adding floats, so the spacing never drifts. They are
  // tested a run at a time: one sphere holding every point's test sphere clears a whole run, and
  // only a run that meets something is tested point by point, so the line still ends at the first
  // point near an obstacle.
  const int total = static_cast<int>(std::ceil(static_cast<float>(numPoints) / step - 1e-4f));
  constexpr int kRun = 10;
  bool stopped = false;
  for (int first = 0; first < total && !stopped; first += kRun) {
    const int last = std::min(total, first + kRun) - 1;
    const engine::Vec3 a = origin + forward * (static_cast<float>(first) * step);
    const engine::Vec3 b = origin + forward * (static_cast<float>(last) * step);
    const bool clear = !NearObstacle((a + b) * 0.5f, glm::length(b - a) * 0.5f + stopDistance);
    for (int i = first; i <= last; ++i) {
      const engine::Vec3 p = origin + forward * (static_cast<float>(i) * step);
      mPoints.push_back(p);
      if (!clear && NearObstacle(p, stopDistance)) {
        count = static_cast<int>(mPoints.size());
        stopped = true;
        break;
      }
    }
  }
  line->SetPositionCount(count);
  line->SetPositions(mPoints);
}

}  // namespace game
