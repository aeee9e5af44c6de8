// BotController: one computer-controlled opponent. Each frame it wanders (a random heading every
// few seconds), burns on lava and walks ahead through its character controller; every 0.2 s it
// turns away from an obstacle ahead, and on its own rhythm it turns to the closest "Hitable"
// target within 12 units and casts its spell. Spell hits push it back and stagger it. All of it
// runs on the main thread (frame step, contact callback, invokes, calls from projectiles).
#pragma once

#include "engine/core/component.h"
#include "engine/core/layers.h"
#include "engine/core/math.h"
#include "engine/core/ref.h"
#include "game/core/layer_names.h"

#include <limits>
#include <memory>

namespace engine {
class Animator;
class CharacterController;
class Collider;
class Object;
}  // namespace engine

namespace game {

struct Spell;
class CasterInputs;
class Fighter;
class Health;
class LevelManager;

class BotController : public engine::Component {
 public:
  // Scene configuration.

  /// Walking speed, units per second. Projectile hits add and later remove signed modifiers, so
  /// the sum may dip below zero under stacked slows; walking then uses zero.
  float MoveSpeed = 2.0f;
  float SprintSpeed = 5.335f;
  /// Rate of speed change and of the animation blend, per second.
  float SpeedChangeRate = 10.0f;
  float JumpHeight = 1.2f;
  float Gravity = -15.0f;
  /// Seconds after landing before the next jump may start.
  float JumpTimeout = 0.5f;
  /// Seconds airborne before the free-fall animation starts.
  float FallTimeout = 0.15f;
  /// Seconds between random heading changes.
  float RotationChangeTime = 4.0f;
  /// The ground-check sphere's centre lies this far below the origin (negative: above).
  float GroundedOffset = -0.14f;
  float GroundedRadius = 0.28f;
  engine::LayerMask GroundLayers = layers::kGroundMask;
  /// Divides every knock-back force.
  float mass = 3.0f;
  /// The one spell this bot casts.
  std::shared_ptr<Spell> botSpell;
  /// Longest a stagger blocks walking when the clip's end event never arrives (a hit that
  /// restarts the animator, a missing animator); the stagger clip's length.
  float staggerMaxSeconds = 1.0f;
  engine::Ref<engine::Object> _mainCamera;
  engine::Ref<engine::Object> _spawnCenter;

  // Run-time state.

  bool Grounded = true;
  float _speed = 0;
  float _animationBlend = 0;
  float _verticalVelocity = 0;
  float _terminalVelocity = 53.0f;
  float _jumpTimeoutDelta = 0;
  float _fallTimeoutDelta = 0;
  /// Current knock-back velocity, units per second.
  engine::Vec3 _impact{0};
  /// Seconds since the last heading change of any kind but the obstacle turn.
  float timeSinceLastRotationChange = std::numeric_limits<float>::infinity();
  /// Seconds accumulated on lava since the last lava tick; kept across deaths.
  float timeSinceLastLavaDamage = std::numeric_limits<float>::infinity();
  /// From a knock-back until the stagger animation ends (or the bot is revived).
  bool isStaggerAnimInProgress = false;
  /// The drawn firing rhythm: first cast after `fireDelay` s, then every `firePeriod` s.
  float fireDelay = 0;
  float firePeriod = 0;

  engine::Ref<engine::Animator> _animator;
  bool _hasAnimator = false;
  engine::Ref<engine::CharacterController> _controller;
  /// Input state that nothing sets on a bot (so it never jumps or sprints).
  engine::Ref<CasterInputs> _input;
  engine::Ref<LevelManager> _levelManager;
  /// Read for isDead; takes the lava damage.
  engine::Ref<Health> _health;
  /// Casts botSpell; while its cast animation plays the bot does not walk.
  engine::Ref<Fighter> m_Fighter;
  engine::Ref<engine::Object> burningEffect;

  // Engine callbacks.
  void Awake() override;
  void Start() override;
  void Update() override;
  void OnControllerColliderHit(const engine::ControllerColliderHit& hit) override;

  /// Every 0.2 s: a random 90-269 degree turn when something lies within 1 unit ahead.
  void checkCollision();
  /// On the firing rhythm: face the closest target and cast `botSpell`. A dead or deactivated
  /// bot casts nothing.
  void Fire();
  /// The closest "Hitable" collider within 12 units whose squared distance is above 3 (so the
  /// bot's own collider is skipped); the first found wins a tie; null when none.
  engine::Collider* getClosestEnemy();
  /// Knock-back along `dir` made horizontal, of `force` / `mass`, and a stagger.
  void RpcAddImpact(engine::Vec3 dir, float force);
  /// The stagger clip's end event.
  void StaggerFinished();
  /// Lava damage: no damage dealer.
  void CmdTakeDamage(int damage);
  void CmdBurningEffect();
  void CmdCancelBurningEffect();
  void UpdateAnimator(int key, float value);
  void UpdateAnimatorBool(int key, bool value);

  // The frame step's parts, in the order it runs them.
  void BotLogic();
  void LavaCheck();
  void JumpAndGravity();
  void GroundedCheck();
  void Move();
  void AssignAnimationIDs();

 private:
  /// Sets the rotation to look along (x, 0, z).
  void Face(float x, float z);
  void RefreshAnimator();

  int _animIDSpeed = 0;
  int _animIDGrounded = 0;
  int _animIDJump = 0;
  int _animIDFreeFall = 0;
  int _animIDMotionSpeed = 0;
  int mAnimIDStagger = 0;
  engine::LayerMask mHitableMask = 0;
};

}  // namespace game
