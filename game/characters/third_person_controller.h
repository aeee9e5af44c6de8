// The player's character controller: camera-relative walking from CasterInputs, jump, gravity and
// the ground check, spell knock-back with a stagger, lava burns, and the tutorial's movement
// target. It also sets the application's frame-rate policy when created and points the follow
// camera at the character. Runs in Update on the main thread; projectiles call AddImpact and
// write MoveSpeed on the main thread too.
#pragma once

#include "engine/core/component.h"
#include "engine/core/layers.h"
#include "engine/core/math.h"
#include "engine/core/ref.h"
#include "engine/core/signal.h"
#include "game/core/layer_names.h"

#include <cstdint>
#include <limits>

namespace engine {
class Animator;
class CharacterController;
class Object;
}  // namespace engine

namespace game {

class CasterInputs;
class Fighter;
class Health;
class LevelManager;

class ThirdPersonController : public engine::Component {
 public:
  // Scene configuration.
  /// Walking speed; projectiles add a speed modifier on hit and take it off 5 s later.
  float MoveSpeed = 2.0f;
  float SprintSpeed = 5.335f;
  /// Seconds the turn toward the walking direction takes to settle.
  float RotationSmoothTime = 0.12f;
  /// Rate of speed change and of the animation blend, per second.
  float SpeedChangeRate = 10.0f;
  float JumpHeight = 1.2f;
  float Gravity = -15.0f;
  /// Seconds after landing before the next jump; seconds airborne before free fall shows.
  float JumpTimeout = 0.5f;
  float FallTimeout = 0.15f;
  /// Ground-check sphere: centre this far below the origin (negative: above), and its radius.
  float GroundedOffset = -0.14f;
  float GroundedRadius = 0.28f;
  engine::LayerMask GroundLayers = layers::kGroundMask;
  /// Divides every knock-back force.
  float mass = 3.0f;
  /// The object whose CasterInputs becomes _input; the "LevelManager" object when unset.
  engine::Ref<engine::Object> levelManager;
  /// Seconds a stagger may last when its clip's end event never arrives; the stagger clip's
  /// length when left at 0.
  float staggerTimeout = 0;

  // Run-time state.
  bool Grounded = true;
  float _speed = 0;
  float _animationBlend = 0;
  /// Heading in degrees that walking aims at.
  float _targetRotation = 0;
  float _rotationVelocity = 0;
  float _verticalVelocity = 0;
  float _terminalVelocity = 53.0f;
  float _jumpTimeoutDelta = 0;
  float _fallTimeoutDelta = 0;
  int _animIDSpeed = 0, _animIDGrounded = 0, _animIDJump = 0, _animIDFreeFall = 0,
      _animIDMotionSpeed = 0;
  /// Knock-back velocity, units per second.
  engine::Vec3 _fire_impact{0};
  engine::Ref<engine::Animator> _animator;
  bool _hasAnimator = false;
  engine::Ref<engine::CharacterController> _controller;
  /// The player's input state (read by the aiming line and the reticle too).
  engine::Ref<CasterInputs> _input;
  engine::Ref<engine::Object> _mainCamera;
  /// Receives lava damage; a dead player does not walk.
  engine::Ref<Health> _health;
  /// Its animInProgress suspends walking during a cast.
  engine::Ref<Fighter> m_Fighter;
  /// Read for activeLevel; told when the tutorial's movement target is reached.
  engine::Ref<LevelManager> _levelManager;
  /// Seconds on lava since the last lava tick; the first frame on lava ticks at once.
  float timeSinceLastLavaDamage = std::numeric_limits<float>::infinity();
  bool isStaggerAnimInProgress = false;

  // Engine callbacks.
  void Awake() override;
  void Start() override;
  void Update() override;
  void OnDestroy() override;
  /// The tutorial's movement target ("LowPolySphere") completes the move phase once.
  void OnTriggerEnter(engine::Collider& other) override;

  /// Knock-back from a hit: a downward direction pushes up; with RpcAddFireImpact a hit adds
  /// 2 x force / mass along it and staggers.
  void AddImpact(engine::Vec3 dir, float force);
  void RpcAddFireImpact(engine::Vec3 dir, float force);
  /// The stagger clip's end event.
  void StaggerFinished() { isStaggerAnimInProgress = false; }
  /// Lava damage: always 5 points, with no damage dealer, whatever `damage` says.
  void CmdTakeDamage(int damage);
  void CmdBurningEffect();
  void CmdCancelBurningEffect();
  void UpdateAnimator(int key, float value);
  void UpdateAnimatorBool(int key, bool value);

  void JumpAndGravity();
  void GroundedCheck();
  void Move();
  void AssignAnimationIDs();

  /// The character's child "ForceField" (its shield), or null.
  engine::Object* ForceField() const;
  /// The character's child "BurningEffect", or null.
  engine::Object* BurningEffect() const { return mBurningEffect.get(); }
  /// The camera heading in degrees (0 without a camera).
  float CameraHeading() const;

 private:
  CasterInputs* ResolveInput();
  void LavaStep(float dt);
  float StaggerLimit() const;

  engine::Ref<engine::Object> mBurningEffect;
  // The input system's move, jump and sprint actions, connected while the character lives.
  engine::ScopedConnection mMoveConnection, mJumpConnection, mSprintConnection;
  mutable engine::Ref<engine::Object> mForceField;
  double mStaggerStartedAt = 0;
};

}  // namespace game
