/*
 * Drives a bot that wanders, turns away from obstacles, burns on lava and casts on a timer. Start
 * caches the components and arms two repeating timers, checkCollision and Fire, which run beside
 * Update. Update stops early on death or halted play; otherwise it settles heading, lava, gravity
 * and ground before moving the body by knock-back or by walking. The rotation is shared:
 * wandering, obstacles, lava and aiming all overwrite it, and Move walks along whatever it then
 * is. RpcAddImpact adds to the push and starts a stagger that holds back walking until
 * StaggerFinished.
 */
#include "game/characters/bot_controller.h"

#include "engine/anim/animator.h"
#include "engine/core/engine.h"
#include "engine/core/object.h"
#include "engine/core/portable_math.h"
#include "engine/physics/character_controller.h"
#include "engine/physics/physics_world.h"
#include "game/characters/caster_inputs.h"
#include "game/characters/character_math.h"
#include "game/characters/terrain_surface.h"
#include "game/combat/combat_names.h"
#include "game/combat/fighter.h"
#include "game/combat/health.h"
#include "game/core/event_keys.h"
#include "game/core/event_manager.h"
#include "game/core/layer_names.h"
#include "game/core/spell.h"
#include "game/core/tags.h"
#include "game/level/level_manager.h"
#include "game/shell/general_utils.h"

#include <cmath>

namespace game {

namespace {

constexpr std::string_view kBurningEffectChild = "BurningEffect";
constexpr std::string_view kStaggerFinishedEvent = "StaggerFinished";

constexpr float kObstacleCheckPeriod = 0.2f;
constexpr float kObstacleRayHeight = 0.5f;
constexpr float kObstacleRayLength = 1.0f;
constexpr float kLavaRayLength = 1.0f;
constexpr float kLavaTickSeconds = 0.4f;
constexpr int kLavaDamage = 3;
// Longer than the 0.4 seconds between lava ticks, so on steady lava the next tick re-arms the
// timer before the effect goes out.
constexpr float kBurningAfterTickSeconds = 0.8f;
constexpr float kTargetRange = 12.0f;
// Squared distances up to this are the bot itself (or something on top of it).
constexpr float kMinTargetSqrDistance = 3.0f;
// Once the push is no faster than this, it stops moving the bot and walking may resume.
constexpr float kImpactMoveThreshold = 0.2f;

}  // namespace

void BotController::Awake() {
  if (!_mainCamera) {
    _mainCamera = engine::Object::FindWithTag(tags::kMainCamera);
    _spawnCenter = engine::Object::FindWithTag(tags::kSpawnCenter);
  }
}

void BotController::Start() {
  RefreshAnimator();
  _health = GetComponent<Health>();
  _input = GetComponent<CasterInputs>();
  _controller = GetComponent<engine::CharacterController>();
  m_Fighter = GetComponent<Fighter>();
  AssignAnimationIDs();
  // The animation event ends a stagger as soon as the clip says so; the timer in RpcAddImpact
  // covers the case where it does not arrive.
  if (_hasAnimator) {
    _animator->AddEventHandler(std::string(kStaggerFinishedEvent), *this,
                               &BotController::StaggerFinished);
  }
  if (engine::Transform* fx = transform().Find(kBurningEffectChild)) burningEffect = fx->object();
  if (engine::Object* level = engine::Object::FindWithTag(tags::kLevelManager)) {
    _levelManager = level->GetComponent<LevelManager>();
  }
  _jumpTimeoutDelta = JumpTimeout;
  _fallTimeoutDelta = FallTimeout;
  mHitableMask = layers::Bit(layers::kHitable);

  InvokeRepeating(&BotController::checkCollision, kObstacleCheckPeriod, kObstacleCheckPeriod);
  engine::Random& random = object().engine().random();
  // Each bot draws its own first delay and period, so bots started together do not cast in step.
  fireDelay = random.Range(2.0f, 4.0f);
  firePeriod = random.Range(4.0f, 5.0f);
  InvokeRepeating(&BotController::Fire, fireDelay, firePeriod);
}

void BotController::Update() {
  RefreshAnimator();
  if (_health && _health->isDead) {
    // Dead: no walking, wandering, burning or pushing; the timers may still turn it.
    _impact = engine::Vec3{0};
    return;
  }
  if (LevelManager::PlayStopped(_levelManager)) {
    // Paused or over: the bot stands where it is.
    _speed = 0;
    // Move is not reached on this path, so the parameter is zeroed here; otherwise the walk
    // animation would go on at its last speed.
    if (engine::Animator* a = _animator.get()) a->SetFloat(_animIDSpeed, 0);
    return;
  }
  // The order matters: LavaCheck may overrule the heading BotLogic picked, and Move then uses both
  // that heading and the vertical speed from JumpAndGravity. JumpAndGravity still works with the
  // Grounded value of the previous frame.
  BotLogic();
  LavaCheck();
  JumpAndGravity();
  GroundedCheck();
  const float dt = object().engine().time().deltaTime();
  // A strong push replaces walking. Move is also what applies _verticalVelocity, so neither
  // gravity nor a jump shifts the bot during a push, a cast animation or a stagger.
  if (glm::length(_impact) > kImpactMoveThreshold) {
    if (_controller) _controller->Move(_impact * dt);
  } else if (!(m_Fighter && m_Fighter->animInProgress) && !isStaggerAnimInProgress) {
    Move();
  }
  _impact = DecayImpact(_impact, dt);
}

void BotController::BotLogic() {
  timeSinceLastRotationChange += object().engine().time().deltaTime();
  if (timeSinceLastRotationChange > RotationChangeTime) {
    engine::Random& random = object().engine().random();
    const float x = random.Range(-1.0f, 1.0f);
    const float z = random.Range(-1.0f, 1.0f);
    Face(x, z);
    timeSinceLastRotationChange = 0;
  }
}

void BotController::checkCollision() {
  engine::Transform& t = transform();
  const engine::Vec3 origin = t.position() + engine::Vec3{0, kObstacleRayHeight, 0};
  if (!engine::Physics::Raycast(origin, t.forward(), kObstacleRayLength)) {
    return;
  }
  // A turn of 90 to 270 degrees from the present heading points sideways or backwards, never
  // further into the obstacle. The wander timer is left running.
  const int degrees = object().engine().random().Range(90, 270);
  t.SetRotation(t.rotation() *
                engine::AngleAxis(glm::radians(static_cast<float>(degrees)), engine::kUp));
}

void BotController::OnControllerColliderHit(const engine::ControllerColliderHit& hit) {
  engine::Object& other = hit.object();
  // A walking controller keeps touching the floor, and reacting to that would turn the bot all the
  // time.
  if (other.CompareTag(tags::kGround) || other.CompareTag(tags::kLava)) return;
  const engine::Vec3 d = NormalizedOrZero(other.transform().position() - transform().position());
  // Heads away from the other object's position, not from the contact point. Resetting the timer
  // below keeps that heading for a full wander interval.
  Face(-d.x, -d.z);
  timeSinceLastRotationChange = 0;
}

void BotController::LavaCheck() {
  engine::Transform& t = transform();
  engine::RaycastHit hit;
  // With nothing within one unit below, as high in a jump, the bot takes no lava damage.
  if (!engine::Physics::Raycast(t.position(), -t.up(), kLavaRayLength,
                                engine::kDefaultRaycastLayers, hit)) {
    return;
  }

  // On these two levels lava can also be painted on the terrain, so the main texture under the bot
  // is checked; an object with the lava tag counts on every level.
  int surfaceLayer = 0;
  if (_levelManager && (_levelManager->activeLevel == LevelType::RUINS ||
                        _levelManager->activeLevel == LevelType::OASIS)) {
    surfaceLayer = TerrainSurface::GetMainTexture(t.position());
  }
  if (surfaceLayer != layers::kPaintedLavaTerrain && !hit.object().CompareTag(tags::kLava)) return;

  // The time is kept when the bot steps off, so short contacts add up: 0.3 seconds now and 0.15
  // later make a tick.
  timeSinceLastLavaDamage += object().engine().time().deltaTime();
  if (timeSinceLastLavaDamage <= kLavaTickSeconds) return;
  CmdBurningEffect();
  CmdTakeDamage(kLavaDamage);
  timeSinceLastLavaDamage = 0;
  // Re-armed at every tick: the effect stays while ticks go on and ends after the last one.
  CancelInvoke(&BotController::CmdCancelBurningEffect);
  Invoke(&BotController::CmdCancelBurningEffect, kBurningAfterTickSeconds);

  // Each tick turns the bot towards the spawn centre, and the timer reset below keeps wandering
  // from turning it back at once.
  if (_spawnCenter) {
    const engine::Vec3 d = NormalizedOrZero(_spawnCenter->transform().position() - t.position());
    Face(d.x, d.z);
  }
  timeSinceLastRotationChange = 0;
}

void BotController::JumpAndGravity() {
  const float dt = object().engine().time().deltaTime();
  if (Grounded) {
    _fallTimeoutDelta = FallTimeout;
    if (_hasAnimator) {
      _animator->SetBool(_animIDJump, false);
      _animator->SetBool(_animIDFreeFall, false);
    }
    // A small constant downward speed holds the bot to the ground; without this reset, gravity
    // would pile up while it stands.
    if (_verticalVelocity < 0) _verticalVelocity = -2.0f;
    if (_input && _input->jump && _jumpTimeoutDelta <= 0) {
      // The take-off speed that just reaches JumpHeight, with Gravity negative: a height of 1.2
      // and gravity of -15 give the root of 36, or 6.
      _verticalVelocity = std::sqrt(JumpHeight * -2.0f * Gravity);
      if (_hasAnimator) _animator->SetBool(_animIDJump, true);
    }
    if (_jumpTimeoutDelta >= 0) _jumpTimeoutDelta -= dt;
  } else {
    _jumpTimeoutDelta = JumpTimeout;
    // The free-fall animation waits until FallTimeout has run out, so a small drop does not set it
    // off.
    if (_fallTimeoutDelta >= 0) {
      _fallTimeoutDelta -= dt;
    } else if (_hasAnimator) {
      _animator->SetBool(_animIDFreeFall, true);
    }
    // A jump asked for in the air is dropped, not saved for the landing.
    if (_input) _input->jump = false;
  }
  if (_verticalVelocity < _terminalVelocity) _verticalVelocity += Gravity * dt;
}

void BotController::GroundedCheck() {
  const engine::Vec3 p = transform().position();
  // Triggers are ignored so that standing inside a trigger volume does not count as ground.
  Grounded = engine::Physics::CheckSphere({p.x, p.y - GroundedOffset, p.z}, GroundedRadius,
                                          GroundLayers, engine::QueryTriggerInteraction::Ignore);
  if (_hasAnimator) _animator->SetBool(_animIDGrounded, Grounded);
}

void BotController::Move() {
  const float dt = object().engine().time().deltaTime();
  // Stacked slows can take MoveSpeed below zero; a bot never walks backwards.
  const float targetSpeed = std::max(0.0f, _input && _input->sprint ? SprintSpeed : MoveSpeed);
  float currentSpeed = 0;
  if (_controller) {
    // Starts from the speed the controller really reached, so a bot held up by a wall speeds up
    // again from there.
    const engine::Vec3 v = _controller->velocity();
    currentSpeed = glm::length(engine::Vec3{v.x, 0, v.z});
  }
  const float offset = 0.1f;
  // The share of the gap closed this frame: a rate of 10 and a frame of 0.02 seconds give 0.2,
  // taking the speed from 0 to 0.4 on the way to 2. The clamp stops a long frame from
  // overshooting.
  const float blend = engine::Clamp01(dt * SpeedChangeRate);
  // Within 0.1 of the target the speed snaps to it, as easing alone would come ever closer without
  // arriving.
  if (currentSpeed < targetSpeed - offset || currentSpeed > targetSpeed + offset) {
    _speed = currentSpeed + (targetSpeed - currentSpeed) * blend;
    // nearbyint rounds halves to even under the default rounding mode.
    _speed = std::nearbyint(_speed * 1000.0f) / 1000.0f;
  } else {
    _speed = targetSpeed;
  }
  _animationBlend += (targetSpeed - _animationBlend) * blend;

  const engine::Vec3 forward = NormalizedOrZero(transform().forward());
  if (_controller) {
    _controller->Move(forward * (_speed * dt) + engine::Vec3{0, _verticalVelocity * dt, 0});
  }
  if (_hasAnimator) {
    _animator->SetFloat(_animIDSpeed, _animationBlend);
    _animator->SetFloat(_animIDMotionSpeed, 1.0f);
  }
}

engine::Collider* BotController::getClosestEnemy() {
  const engine::Vec3 p = transform().position();
  engine::Collider* closest = nullptr;
  float best = std::numeric_limits<float>::infinity();
  for (engine::Collider* c : engine::Physics::OverlapSphere(p, kTargetRange, mHitableMask)) {
    const engine::Vec3 d = c->object().transform().position() - p;
    const float sqr = glm::dot(d, d);
    // The lower limit skips the bot's own collider along with anything else within about 1.73
    // units, the root of 3. If nothing qualifies, the result is null.
    if (sqr > kMinTargetSqrDistance && sqr < best) {
      best = sqr;
      closest = c;
    }
  }
  return closest;
}

void BotController::Fire() {
  // A dead bot lies still until it is switched off; neither casts what nobody would see.
  if (!object().activeInHierarchy() || (_health && _health->isDead)) return;
  // This runs from a repeating timer, so the same check in Update does not cover it.
  if (LevelManager::PlayStopped(_levelManager)) return;
  if (engine::Collider* target = getClosestEnemy()) {
    GeneralUtils::LookAt(target->object().transform(), transform());
  }
  if (!m_Fighter) return;
  // A zero aim casts along the facing just set: at the target, or straight ahead.
  ParamDict parameters{{event_keys::kSpell, botSpell.get()},
                       {event_keys::kAttackVector, engine::Vec2{0, 0}}};
  // The dictionary is a local, so the pointer is good for the length of this call.
  m_Fighter->onSpellFired(&parameters);
}

void BotController::RpcAddImpact(engine::Vec3 dir, float force) {
  if (_hasAnimator) _animator->SetTrigger(mAnimIDStagger);
  isStaggerAnimInProgress = true;
  // A new hit restarts the full stagger time; a timer left from the previous hit would cut it
  // short.
  CancelInvoke(&BotController::StaggerFinished);
  Invoke(&BotController::StaggerFinished, staggerMaxSeconds);
  engine::Vec3 h = NormalizedOrZero(dir);
  // Normalized again after dropping the height, so a sloped push keeps its full strength: (3, 4,
  // 0) becomes (0.6, 0.8, 0), then (1, 0, 0), and a force of 30 at mass 3 adds 10 units per
  // second. Pushes from several hits add up.
  h = NormalizedOrZero({h.x, 0, h.z});
  _impact += h * force / mass;
}

void BotController::StaggerFinished() {
  isStaggerAnimInProgress = false;
  // Whether the event or the timer came first, the pending timer goes, so it cannot end a later
  // stagger early.
  CancelInvoke(&BotController::StaggerFinished);
}

void BotController::CmdTakeDamage(int damage) {
  if (_health) _health->DealDamage(damage, nullptr);
}

void BotController::CmdBurningEffect() {
  if (burningEffect) burningEffect->SetActive(true);
}

void BotController::CmdCancelBurningEffect() {
  if (burningEffect) burningEffect->SetActive(false);
}

void BotController::UpdateAnimator(int key, float value) {
  if (_hasAnimator) _animator->SetFloat(key, value);
}

void BotController::UpdateAnimatorBool(int key, bool value) {
  if (_hasAnimator) _animator->SetBool(key, value);
}

void BotController::AssignAnimationIDs() {
  // Hashed once here so the per-frame calls pass integers; the strings must match the parameter
  // names in the animator's controller.
  _animIDSpeed = engine::Animator::StringToHash("Speed");
  _animIDGrounded = engine::Animator::StringToHash("Grounded");
  _animIDJump = engine::Animator::StringToHash("Jump");
  _animIDFreeFall = engine::Animator::StringToHash("FreeFall");
  _animIDMotionSpeed = engine::Animator::StringToHash("MotionSpeed");
  mAnimIDStagger = engine::Animator::StringToHash(combat_names::kStaggerTrigger);
}

void BotController::Face(float x, float z) {
  // With the height left at zero the bot stays upright whatever direction it is given.
  transform().SetRotation(engine::LookRotation({x, 0, z}));
}

void BotController::RefreshAnimator() {
  // Fetched anew each frame by Update, so _hasAnimator follows an Animator that is added or
  // removed while the bot lives.
  _animator = GetComponent<engine::Animator>();
  _hasAnimator = static_cast<bool>(_animator);
}

}  // namespace game
