/*
 * Turns the player's input state into motion and combines it with the other forces that move or
 * halt the character. Start gathers the components and input hooks; Update then works in a fixed
 * order: knock-back, jump and gravity, ground check, lava and finally walking. JumpAndGravity
 * merely prepares _verticalVelocity, and Move applies it together with the walking step. Grounded
 * carries over from one frame to the next, because the check runs after the jump code that reads
 * it. A cast, a stagger or death skips Move, while a stopped level skips the whole sequence.
 */
#include "game/characters/third_person_controller.h"

#include "engine/anim/animator.h"
#include "engine/core/console.h"
#include "engine/core/engine.h"
#include "engine/core/object.h"
#include "engine/core/portable_math.h"
#include "engine/input/input_actions.h"
#include "engine/physics/character_controller.h"
#include "engine/physics/physics_world.h"
#include "engine/platform/follow_camera.h"
#include "game/characters/caster_inputs.h"
#include "game/characters/terrain_surface.h"
#include "game/combat/fighter.h"
#include "game/combat/health.h"
#include "game/core/layer_names.h"
#include "game/core/tags.h"
#include "game/level/level_manager.h"
#include "game/net/telemetry_events.h"
#include "game/shell/general_utils.h"

#include <algorithm>
#include <cmath>

namespace game {
namespace {

using engine::Vec2;
using engine::Vec3;

// Compares the squared length, so a stick deflection shorter than 1e-5 counts as no input;
// Normalized uses the same cut-off.
bool IsZero(Vec2 v) { return glm::dot(v, v) < 1e-10f; }

// A vector too short to have a direction gives zero instead of dividing by almost nothing.
Vec3 Normalized(Vec3 v) {
  const float len = glm::length(v);
  return len > 1e-5f ? v / len : Vec3{0};
}

/// Shortest signed turn from `from` to `to`, in (-180, 180].
float DeltaAngle(float from, float to) {
  // fmod keeps the sign of its first argument, so d lies between -360 and 360 and one correction
  // is enough. From 350 to 10 gives -340, then +20; from 10 to 350 gives 340, then -20.
  float d = std::fmod(to - from, 360.0f);
  if (d > 180) d -= 360;
  if (d <= -180) d += 360;
  return d;
}

/// A critically damped approach of `current` toward `target` (degrees, the short way round)
/// that settles in about `smoothTime` and never overshoots.
float SmoothDampAngle(float current, float target, float& velocity, float smoothTime, float dt) {
  if (dt <= 0) return current;
  // The goal is unwound to lie next to `current`: 350 toward 10 aims at 370, so the result can
  // leave the 0 to 360 range.
  const float goal = current + DeltaAngle(current, target);
  smoothTime = std::max(0.0001f, smoothTime);
  const float omega = 2 / smoothTime;
  const float x = omega * dt;
  const float decay = 1 / (1 + x + 0.48f * x * x + 0.235f * x * x * x);
  const float change = current - goal;
  const float temp = (velocity + omega * change) * dt;
  velocity = (velocity - omega * temp) * decay;
  float out = goal + (change + temp) * decay;
  // True when the step passed the goal, whichever side it came from. The angle then lands on the
  // goal and the velocity is cleared, so the next frame does not swing past it.
  if ((goal - current > 0) == (out > goal)) {
    out = goal;
    velocity = 0;
  }
  return out;
}

/// How far above the feet the lava ray starts.
constexpr float kLavaRayLift = 0.05f;

/// Three decimals, halves to the even neighbour (the default rounding mode).
float RoundSpeed(float v) { return static_cast<float>(std::nearbyint(v * 1000.0) / 1000.0); }

}  // namespace

// These two time settings belong to the engine, not to this character, so they affect the whole
// application. A camera assigned beforehand is kept.
void ThirdPersonController::Awake() {
  engine::Time& time = object().engine().time();
  time.vSyncCount = 0;
  time.targetFrameRate = 60;
  if (!_mainCamera) _mainCamera = engine::Object::FindWithTag(tags::kMainCamera);
}

void ThirdPersonController::Start() {
  _animator = GetComponent<engine::Animator>();
  _hasAnimator = _animator.get() != nullptr;
  _controller = GetComponent<engine::CharacterController>();
  _health = GetComponent<Health>();
  m_Fighter = GetComponent<Fighter>();
  AssignAnimationIDs();
  // Starting with the full delay means a jump is refused for the first JumpTimeout seconds on the
  // ground.
  _jumpTimeoutDelta = JumpTimeout;
  _fallTimeoutDelta = FallTimeout;
  if (engine::Transform* b = transform().Find("BurningEffect")) mBurningEffect = &b->object();

  if (engine::Object* rig = engine::Object::FindWithTag(tags::kPlayerFollowCamera)) {
    if (auto* cam = rig->GetComponent<engine::FollowCamera>()) {
      engine::Transform* root = transform().Find("PlayerCameraRoot");
      // A character without a "PlayerCameraRoot" child is followed by its own origin.
      engine::Object* target = root ? &root->object() : &object();
      cam->follow = target;
      cam->lookAt = target;
      cam->SnapToTarget();
    }
  }
  if (engine::Object* level = engine::Object::FindWithTag(tags::kLevelManager)) {
    _levelManager = level->GetComponent<LevelManager>();
  }
  // ResolveInput never returns null, which is why the result is used at once here and in Update.
  _input = ResolveInput();
  _input->owner = &object();

  // Keyboard and gamepad reach the same input state as the on-screen widgets.
  auto& actions = object().engine().System<engine::InputActions>();
  // The callbacks hold a Ref and test it, and _input too, because either object may be destroyed
  // while a connection still exists.
  engine::Ref<ThirdPersonController> self(this);
  mMoveConnection = actions.moveChanged.ConnectScoped([self](engine::Vec2 v) {
    if (self && self->_input) self->_input->MoveInput(v);
  });
  mJumpConnection = actions.jumpChanged.ConnectScoped([self](bool v) {
    if (self && self->_input) self->_input->JumpInput(v);
  });
  mSprintConnection = actions.sprintChanged.ConnectScoped([self](bool v) {
    if (self && self->_input) self->_input->SprintInput(v);
  });
}

void ThirdPersonController::OnDestroy() {
  mMoveConnection.Release();
  mJumpConnection.Release();
  mSprintConnection.Release();
}

// Tries the configured object, then the player's shared input, then a component on this character.
// The last resort adds an empty CasterInputs, so callers get a valid object even in a badly set up
// scene.
CasterInputs* ThirdPersonController::ResolveInput() {
  if (levelManager) {
    if (auto* in = levelManager->GetComponent<CasterInputs>()) return in;
  }
  if (auto* level = CasterInputs::ForPlayer()) return level;
  if (auto* own = GetComponent<CasterInputs>()) return own;
  engine::Debug::LogError("ThirdPersonController on \"" + object().name() +
                          "\": no CasterInputs to read; the character will stand still");
  return &object().AddComponent<CasterInputs>();
}

// Looked up on first use and cached. An absent child is not remembered as absent, so a force field
// added later is still found.
engine::Object* ThirdPersonController::ForceField() const {
  if (!mForceField) {
    if (engine::Transform* f = transform().Find("ForceField")) mForceField = &f->object();
  }
  return mForceField.get();
}

float ThirdPersonController::CameraHeading() const {
  return _mainCamera ? _mainCamera->transform().eulerAngles().y : 0.0f;
}

// Hashed once, so the per-frame animator calls pass integers instead of strings.
void ThirdPersonController::AssignAnimationIDs() {
  _animIDSpeed = engine::Animator::StringToHash("Speed");
  _animIDGrounded = engine::Animator::StringToHash("Grounded");
  _animIDJump = engine::Animator::StringToHash("Jump");
  _animIDFreeFall = engine::Animator::StringToHash("FreeFall");
  _animIDMotionSpeed = engine::Animator::StringToHash("MotionSpeed");
}

void ThirdPersonController::Update() {
  const float dt = object().engine().time().deltaTime();
  // The input object may have been destroyed since Start, so it is resolved again and claimed for
  // this character.
  if (!_input) {
    _input = ResolveInput();
    _input->owner = &object();
  }
  if (LevelManager::PlayStopped(_levelManager)) {
    // Paused or over: no walking, knock-back, falling or lava, and the legs stand still.
    _speed = 0;
    if (engine::Animator* a = _animator.get(); a != nullptr && _hasAnimator) {
      a->SetFloat(_animIDSpeed, 0);
    }
    return;
  }

  // Knock-back moves the character separately from walking, so it still acts during a stagger,
  // when Move is skipped. Remainders of 0.2 units per second or less are not applied.
  if (glm::length(_fire_impact) > 0.2f && _controller) _controller->Move(_fire_impact * dt);
  // Exponential decay at about 6 per second: a frame of 1/60 s removes a tenth of the impact. The
  // clamp stops a frame longer than 1/6 s from reversing its direction.
  _fire_impact += (Vec3{0} - _fire_impact) * engine::Clamp01(6 * dt);

  // Fetched again each frame, so an animator added or removed after Start is noticed before the
  // steps below use it.
  _animator = GetComponent<engine::Animator>();
  _hasAnimator = _animator.get() != nullptr;

  JumpAndGravity();
  GroundedCheck();
  LavaStep(dt);

  // A stagger whose end event never comes (the clip was cut short) must not keep the player
  // from walking for good.
  if (isStaggerAnimInProgress &&
      object().engine().time().timeAsDouble() - mStaggerStartedAt > StaggerLimit()) {
    isStaggerAnimInProgress = false;
  }
  const bool casting = m_Fighter && m_Fighter->animInProgress;
  const bool dead = _health && _health->isDead;
  if (!casting && !isStaggerAnimInProgress && !dead) Move();
}

// An explicit staggerTimeout wins. Otherwise the time is derived from the animator's data, and one
// second is the fallback when no usable clip is found.
float ThirdPersonController::StaggerLimit() const {
  if (staggerTimeout > 0) return staggerTimeout;
  // The length of the state the "stagger" trigger leads to, at its speed.
  if (const engine::Animator* a = _animator.get()) {
    if (const auto& rc = a->runtimeAnimatorController()) {
      const engine::AnimatorController& c = rc->controller();
      for (const engine::AnimatorTransition& t : c.transitions) {
        bool byStagger = false;
        for (const auto& cond : t.conditions) byStagger = byStagger || cond.parameter == "stagger";
        if (!byStagger) continue;
        for (const engine::AnimatorState& s : c.states) {
          if (s.name != t.to) continue;
          const engine::AnimationClip* clip = rc->FindClip(s.clip);
          // The magnitude gives a state played backwards a positive duration, and a speed near
          // zero counts as 1 to avoid the division. A 1.2 s clip at speed 1.5 gives a limit of 0.8
          // s.
          const float speed = std::abs(s.speed) > 1e-4f ? std::abs(s.speed) : 1.0f;
          if (clip != nullptr && clip->length > 0) return clip->length / speed;
        }
      }
    }
  }
  return 1.0f;
}

void ThirdPersonController::LavaStep(float dt) {
  // Painted lava burns on the terrain levels; elsewhere only lava objects do.
  int surfaceLayer = 0;
  if (const LevelManager* level = _levelManager.get()) {
    if (level->activeLevel == LevelType::RUINS || level->activeLevel == LevelType::OASIS) {
      surfaceLayer = TerrainSurface::GetMainTexture(transform().position());
    }
  }
  engine::RaycastHit hit;
  // Characters are not ground: the ray starts inside the character's own capsule. It starts a
  // little above the feet, since a ray that starts on a surface does not hit that surface.
  constexpr engine::LayerMask mask = engine::kDefaultRaycastLayers & ~layers::kCharactersMask;
  const engine::Vec3 down = -transform().up();
  // The length grows by the same lift as the start, so the ray still reaches exactly one unit
  // below the feet. Something must be hit even for painted lava, so a character higher up does not
  // burn.
  if (!engine::Physics::Raycast(transform().position() - down * kLavaRayLift, down,
                                1.0f + kLavaRayLift, mask, hit)) {
    return;
  }
  if (surfaceLayer != layers::kPaintedLavaTerrain && !hit.object().CompareTag(tags::kLava)) return;
  // Only time spent on lava is counted, and stepping off does not reset it: after 0.6 s on lava, a
  // pause elsewhere and a return, the next burn comes about 0.4 s later.
  timeSinceLastLavaDamage += dt;
  if (timeSinceLastLavaDamage <= 1.0f) return;
  GeneralUtils::SendLogInfo(LogInfo(std::string(telemetry::kPlayerOnLava)));
  CmdBurningEffect();
  CmdTakeDamage(5);
  // Any switch-off still pending is replaced, so the effect lasts 0.8 s from the latest burn
  // instead of ending early.
  CancelInvoke(&ThirdPersonController::CmdCancelBurningEffect);
  Invoke(&ThirdPersonController::CmdCancelBurningEffect, 0.8f);
  timeSinceLastLavaDamage = 0;
}

void ThirdPersonController::CmdTakeDamage(int /*damage*/) {
  if (Health* h = _health.get()) h->DealDamage(5, nullptr);
}

void ThirdPersonController::CmdBurningEffect() {
  if (mBurningEffect) mBurningEffect->SetActive(true);
}

void ThirdPersonController::CmdCancelBurningEffect() {
  if (mBurningEffect) mBurningEffect->SetActive(false);
}

void ThirdPersonController::UpdateAnimator(int key, float value) {
  if (_hasAnimator && _animator) _animator->SetFloat(key, value);
}

void ThirdPersonController::UpdateAnimatorBool(int key, bool value) {
  if (_hasAnimator && _animator) _animator->SetBool(key, value);
}

// Works on the Grounded value of the previous frame's check. It changes velocity and animator
// flags but moves nothing itself.
void ThirdPersonController::JumpAndGravity() {
  const float dt = object().engine().time().deltaTime();
  engine::Animator* anim = _hasAnimator ? _animator.get() : nullptr;
  if (Grounded) {
    _fallTimeoutDelta = FallTimeout;
    if (anim) {
      anim->SetBool(_animIDJump, false);
      anim->SetBool(_animIDFreeFall, false);
    }
    // A small downward speed instead of zero keeps the character pressed to the ground on slopes
    // and steps, and stops gravity from building up while it stands.
    if (_verticalVelocity < 0) _verticalVelocity = -2;
    if (_input && _input->jump && _jumpTimeoutDelta <= 0) {
      // The launch speed that just reaches JumpHeight, from v² = 2gh. With height 1.2 and gravity
      // -15 it is sqrt(36) = 6. Gravity must be negative, or the root has no real value.
      _verticalVelocity = std::sqrt(JumpHeight * -2 * Gravity);
      if (anim) anim->SetBool(_animIDJump, true);
    }
    // Counts down on the ground alone and is refilled in the air, so the delay between jumps
    // starts at landing.
    if (_jumpTimeoutDelta >= 0) _jumpTimeoutDelta -= dt;
  } else {
    _jumpTimeoutDelta = JumpTimeout;
    // Free fall shows once this delay has run out, so a short drop such as a stair does not start
    // the falling animation.
    if (_fallTimeoutDelta >= 0) {
      _fallTimeoutDelta -= dt;
    } else if (anim) {
      anim->SetBool(_animIDFreeFall, true);
    }
    // A press made in the air is discarded; otherwise it would trigger a jump after landing.
    if (_input) _input->jump = false;
  }
  if (_verticalVelocity < _terminalVelocity) _verticalVelocity += Gravity * dt;
}

void ThirdPersonController::GroundedCheck() {
  const Vec3 p = transform().position();
  // The offset is subtracted, so -0.14 puts the centre 0.14 above the origin. With radius 0.28 the
  // sphere reaches 0.14 below it. Triggers are ignored, since they are not ground to stand on.
  Grounded = engine::Physics::CheckSphere({p.x, p.y - GroundedOffset, p.z}, GroundedRadius,
                                          GroundLayers, engine::QueryTriggerInteraction::Ignore);
  if (_hasAnimator && _animator) _animator->SetBool(_animIDGrounded, Grounded);
}

void ThirdPersonController::Move() {
  if (!_controller || !_input) return;
  const float dt = object().engine().time().deltaTime();
  const CasterInputs& in = *_input;
  const bool moving = !IsZero(in.move);
  float targetSpeed = in.sprint ? SprintSpeed : MoveSpeed;
  if (!moving) targetSpeed = 0;

  // Acceleration starts from the controller's reported velocity, not from the last _speed, and
  // leaves out the vertical part so that falling does not count as walking.
  const Vec3 v = _controller->velocity();
  const float currentSpeed = glm::length(Vec3{v.x, 0, v.z});
  const float inputMagnitude = in.analogMovement ? glm::length(in.move) : 1.0f;
  const float rate = engine::Clamp01(dt * SpeedChangeRate);
  // Outside a band of 0.1 around the target the speed closes a share of the gap each frame; inside
  // it, it snaps to the target and does not creep. From 0 toward 2 with dt 0.02 and rate 10, the
  // share is 0.2 and the new speed 0.4.
  if (currentSpeed < targetSpeed - 0.1f || currentSpeed > targetSpeed + 0.1f) {
    _speed = RoundSpeed(currentSpeed + (targetSpeed * inputMagnitude - currentSpeed) * rate);
  } else {
    _speed = targetSpeed;
  }
  _animationBlend += (targetSpeed - _animationBlend) * rate;

  const Vec3 inputDirection = Normalized({in.move.x, 0, in.move.y});
  // A look input beyond 0.1 on either axis means the player is aiming, and walking then leaves the
  // body's rotation alone.
  const bool aiming =
      in.look.x > 0.1f || in.look.x < -0.1f || in.look.y > 0.1f || in.look.y < -0.1f;
  const float cameraHeading = CameraHeading();
  if (moving) {
    // Taking x before z makes heading 0 point along +z: a move of (1, 0) is 90 degrees, or 135
    // with the camera at 45.
    _targetRotation =
        glm::degrees(engine::Atan2(inputDirection.x, inputDirection.z)) + cameraHeading;
    const float current = transform().eulerAngles().y;
    const float heading =
        SmoothDampAngle(current, _targetRotation, _rotationVelocity, RotationSmoothTime, dt);
    if (!aiming) transform().SetRotation(engine::Euler(0, heading, 0));
    if (_hasAnimator && _animator) {
      // Turn-blend floats: set where the animation set has them.
      static const int kAngle = engine::Animator::StringToHash("Angle");
      static const int kAngle1 = engine::Animator::StringToHash("Angle1");
      static const int kAngle2 = engine::Animator::StringToHash("Angle2");
      const float facing = transform().eulerAngles().y;
      // Each float is tested first, because not every animation set defines these parameters.
      if (_animator->HasParameter(kAngle1)) _animator->SetFloat(kAngle1, _targetRotation);
      if (_animator->HasParameter(kAngle2)) _animator->SetFloat(kAngle2, facing);
      if (_animator->HasParameter(kAngle)) {
        _animator->SetFloat(kAngle, std::fmod(_targetRotation - facing + 360.0f, 360.0f));
      }
    }
  }

  // _targetRotation keeps its last value without input, so a character that is slowing down coasts
  // along its old heading. While aiming, the direction comes from the input itself and is zero
  // once the stick is released, which stops the walk at once.
  const Vec3 direction = aiming ? engine::Euler(0, cameraHeading, 0) * inputDirection
                                : engine::Euler(0, _targetRotation, 0) * engine::kForward;
  _controller->Move(direction * (_speed * dt) + Vec3{0, _verticalVelocity * dt, 0});
  if (_hasAnimator && _animator) {
    _animator->SetFloat(_animIDSpeed, _animationBlend);
    _animator->SetFloat(_animIDMotionSpeed, inputMagnitude);
  }
}

// Adds its share of the impact, then RpcAddFireImpact adds the same again: with force 30 and mass
// 3 that is 10 + 10 units per second. The direction passed on is already of unit length and not
// downward, so the second pass leaves it unchanged.
void ThirdPersonController::AddImpact(Vec3 dir, float force) {
  dir = Normalized(dir);
  if (dir.y < 0) dir.y = -dir.y;
  _fire_impact += dir * force / mass;
  RpcAddFireImpact(dir, force);
}

void ThirdPersonController::RpcAddFireImpact(Vec3 dir, float force) {
  if (engine::Animator* a = GetComponent<engine::Animator>()) {
    // Switching the animator off and on restarts it before the stagger trigger is set. This can
    // take it out of a cast state before the release event, which Fighter::Update detects.
    a->SetEnabled(false);
    a->SetEnabled(true);
    a->SetTrigger("stagger");
  }
  isStaggerAnimInProgress = true;
  // Update measures the stagger limit from here, so a new hit during a stagger extends it.
  mStaggerStartedAt = object().engine().time().timeAsDouble();
  dir = Normalized(dir);
  if (dir.y < 0) dir.y = -dir.y;
  _fire_impact += dir * force / mass;
}

void ThirdPersonController::OnTriggerEnter(engine::Collider& other) {
  engine::Object& o = other.object();
  // Destroyed at the end of the frame: a second contact this frame must not count again.
  if (o.name() != "LowPolySphere" || o.isDestroying()) return;
  if (LevelManager* level = _levelManager.get()) level->MovePhaseCompleted();
  engine::Destroy(o);
}

}  // namespace game
