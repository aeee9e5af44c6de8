/*
 * Carries CPU particles from birth to death in fixed steps. A component joins a file-local engine
 * system when enabled and leaves it when disabled; that system first runs Simulate over its list,
 * then sends the collision messages from the events those runs recorded. Play and Stop set flags
 * and clocks that Simulate reads to decide on emission, while live particles keep moving either
 * way. Rate, bursts and direct calls share one spawn routine, which enforces the particle cap.
 */
#include "engine/fx/particle_system.h"

#include "engine/core/engine.h"
#include "engine/core/object.h"
#include "engine/physics/physics_world.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace engine {
namespace {

constexpr double kSlack = 1e-6;
constexpr int kMaxCyclesPerStep = 64;
constexpr float kGravity = 9.81f;

/// Simulates every enabled ParticleSystem each fixed step, after the physics pass, and then
/// delivers the collision messages, so no message arrives while a system is mid-step.
class ParticleSystems : public EngineSystem {
 public:
  explicit ParticleSystems(Engine& engine) : mEngine(engine) {}
  int order() const override { return 10; }

  void Add(ParticleSystem& ps) {
    if (std::find(mSystems.begin(), mSystems.end(), &ps) == mSystems.end()) mSystems.push_back(&ps);
  }
  // Leaves a null instead of erasing, since a collision handler may disable a system while
  // FixedStep walks the list by index. FixedStep closes the gaps at its end.
  void Remove(ParticleSystem& ps) {
    auto it = std::find(mSystems.begin(), mSystems.end(), &ps);
    if (it != mSystems.end()) {
      *it = nullptr;
      mHoles = true;
    }
  }

  void FixedStep(float dt) override {
    const std::size_t n = mSystems.size();
    for (std::size_t i = 0; i < n; ++i) {
      if (ParticleSystem* ps = mSystems[i]; ps && ps->isActiveAndEnabled()) ps->Simulate(dt);
    }
    for (std::size_t i = 0; i < n; ++i) {
      ParticleSystem* ps = mSystems[i];
      if (ps == nullptr || ps->collisionEvents().empty() || !ps->collision.sendCollisionMessages)
        continue;
      Deliver(*ps);
    }
    if (mHoles) {
      std::erase(mSystems, nullptr);
      mHoles = false;
    }
  }

 private:
  void Deliver(ParticleSystem& ps) {
    // One message each way per hit object, in the order the objects were first hit.
    std::vector<Ref<Object>> hit;
    for (const auto& e : ps.collisionEvents()) {
      Collider* c = e.collider.get();
      if (c == nullptr) continue;
      Object* o = &c->object();
      if (std::none_of(hit.begin(), hit.end(), [o](const Ref<Object>& r) { return r.get() == o; }))
        hit.emplace_back(o);
    }
    // A handler may destroy either object, and the system with its own, so both are held as Refs
    // and tested again before each call; ps is not used after this line.
    const Ref<Object> source(ps.object());
    for (const auto& target : hit) {
      if (!source) return;
      if (Object* t = target.get()) Tell(*source.get(), *t);
      if (!source) return;
      if (Object* t = target.get()) Tell(*t, *source.get());
    }
  }
  void Tell(Object& listener, Object& other) {
    std::vector<Ref<Component>> targets;
    for (const auto& c : listener.components()) targets.emplace_back(c.get());
    const Ref<Object> otherRef(other);
    for (auto& r : targets) {
      Component* c = r.get();
      if (c == nullptr || !c->isActiveAndEnabled() || !otherRef) continue;
      mEngine.SafeCall(*c, "OnParticleCollision", [&] { c->OnParticleCollision(other); });
    }
  }

  Engine& mEngine;
  std::vector<ParticleSystem*> mSystems;  // enable order; null where one left
  bool mHoles = false;
};

}  // namespace

void ParticleSystem::Awake() {
  const std::uint32_t seed =
      randomSeed != 0 ? randomSeed : static_cast<std::uint32_t>(object().engine().random().Next());
  mRandom.Seed(seed);
}

void ParticleSystem::OnEnable() {
  object().engine().System<ParticleSystems>().Add(*this);
  if (main.playOnAwake) {
    mParticles.clear();
    // Play skips a system that is already emitting, so the flag is dropped first to force a
    // restart. Without playOnAwake, a re-enabled system resumes with the particles and clocks it
    // had.
    mPlaying = false;
    Play(false);
  }
}

void ParticleSystem::OnDisable() {
  if (auto* sys = object().engine().FindSystem<ParticleSystems>()) sys->Remove(*this);
}

std::vector<ParticleSystem*> ParticleSystem::Family(bool withChildren) const {
  if (!withChildren) return {const_cast<ParticleSystem*>(this)};
  return object().GetComponentsInChildren<ParticleSystem>(true);
}

void ParticleSystem::Play(bool withChildren) {
  for (ParticleSystem* ps : Family(withChildren)) {
    if (ps->mPlaying && ps->mEmitting) continue;
    ps->mPlaying = true;
    ps->mEmitting = true;
    ps->mTime = 0;
    ps->mRunTime = 0;
    ps->mBurstsUpTo = -2 * kSlack;  // a burst at time 0 fires on the first step
    ps->mRateCarry = 0;
  }
}

void ParticleSystem::Stop(bool withChildren, ParticleSystemStopBehavior behavior) {
  for (ParticleSystem* ps : Family(withChildren)) {
    // Particles left alive keep moving, as the motion part of Simulate ignores both flags;
    // isStopped turns true once they are gone.
    ps->mPlaying = false;
    ps->mEmitting = false;
    if (behavior == ParticleSystemStopBehavior::StopEmittingAndClear) ps->mParticles.clear();
  }
}

void ParticleSystem::Clear(bool withChildren) {
  for (ParticleSystem* ps : Family(withChildren)) ps->mParticles.clear();
}

bool ParticleSystem::IsAlive(bool withChildren) const {
  for (const ParticleSystem* ps : Family(withChildren)) {
    if (ps->mEmitting || !ps->mParticles.empty()) return true;
  }
  return false;
}

void ParticleSystem::Emit(int count) {
  for (int i = 0; i < count; ++i) EmitOne();
}

void ParticleSystem::EmitOne() {
  if (static_cast<int>(mParticles.size()) >= main.maxParticles) return;
  Vec3 pos{0}, dir{0, 0, 1};
  if (shape.enabled && shape.shape == ParticleSystemShape::Cone) {
    // The square root spreads starts evenly over the disc's area: a draw of 0.25 gives half the
    // radius, which encloses a quarter of the area.
    const float r = shape.radius * std::sqrt(mRandom.Unit());
    const float a = 2 * std::numbers::pi_v<float> * mRandom.Unit();
    pos = {r * std::cos(a), r * std::sin(a), 0};
    const float cosMax = std::cos(glm::radians(std::clamp(shape.angle, 0.0f, 180.0f)));
    // Drawing the cosine evenly, not the angle, keeps directions from crowding around the axis.
    // With angle 60, cosMax is 0.5 and a draw of 0.5 gives cosT 0.75, about 41 degrees.
    const float cosT = 1 - mRandom.Unit() * (1 - cosMax);
    const float sinT = std::sqrt(std::max(0.0f, 1 - cosT * cosT));
    const float b = 2 * std::numbers::pi_v<float> * mRandom.Unit();
    dir = {sinT * std::cos(b), sinT * std::sin(b), cosT};
  } else if (shape.enabled) {
    const float z = 2 * mRandom.Unit() - 1;
    const float a = 2 * std::numbers::pi_v<float> * mRandom.Unit();
    const float s = std::sqrt(std::max(0.0f, 1 - z * z));
    dir = {s * std::cos(a), s * std::sin(a), z};
    // The cube root evens out the ball's volume: a draw of 0.125 gives half the radius.
    pos = dir * (shape.radius * std::cbrt(mRandom.Unit()));
  }
  Particle p;
  p.position = pos;
  p.velocity = dir * main.startSpeed;
  if (main.simulationSpace == ParticleSystemSimulationSpace::World) {
    // World particles take the object's pose at birth and then stop following it. Scale is left
    // out, as in WorldPosition.
    const Transform& t = transform();
    p.position = t.position() + t.rotation() * pos;
    p.velocity = t.rotation() * p.velocity;
  }
  p.remainingLifetime = p.startLifetime = main.startLifetime;
  p.size = main.startSize;
  p.color = main.startColor;
  mParticles.push_back(p);
}

Vec3 ParticleSystem::WorldPosition(const Particle& p) const {
  if (main.simulationSpace == ParticleSystemSimulationSpace::World) return p.position;
  const Transform& t = transform();
  return t.position() + t.rotation() * p.position;
}

int ParticleSystem::GetCollisionEvents(const Object& other,
                                       std::vector<ParticleCollisionEvent>& out) const {
  out.clear();
  for (const auto& e : mEvents) {
    if (const Collider* c = e.collider.get(); c && &c->object() == &other) out.push_back(e);
  }
  return static_cast<int>(out.size());
}

void ParticleSystem::Simulate(float dt) {
  mEvents.clear();
  if (mEmitting && dt > 0) {
    const double duration = std::max(main.duration, 1e-4f);
    // A step covers the times after `from` up to and including `to`, both shifted by kSlack, so
    // adjoining steps neither repeat nor miss a burst. Five steps of 0.02f sum to slightly under
    // 0.1, yet a burst at 0.1 fires on the fifth and not again on the sixth.
    const double from = mBurstsUpTo, to = mRunTime + dt;
    if (emission.enabled && !emission.bursts.empty()) {
      long first = 0, last = 0;
      if (main.loop) {
        // A step may straddle cycles: with duration 1 and a window from 0.99 to 1.01, first is 0
        // and last is 1, so a burst at time 0 of the second cycle fires.
        first = static_cast<long>(std::floor((from + kSlack) / duration));
        last = static_cast<long>(std::floor((to + kSlack) / duration));
        first = std::max(first, last - kMaxCyclesPerStep);
      }
      for (long cycle = first; cycle <= last; ++cycle) {
        for (const auto& b : emission.bursts) {
          if (b.time < 0 || b.time > duration) continue;
          const double at = static_cast<double>(cycle) * duration + b.time;
          if (at > from + kSlack && at <= to + kSlack) Emit(b.count);
        }
      }
    }
    if (emission.enabled && emission.rateOverTime > 0) {
      // A one-shot system is credited for the part of the step before its end: duration 0.05
      // leaves the third 0.02 s step 0.01 s.
      const double left = main.loop ? dt : std::clamp(duration - mRunTime, 0.0, double(dt));
      mRateCarry += emission.rateOverTime * static_cast<float>(left);
      // A whisker of slack: 50 per second over a 0.02 s step is 0.99999997 in floats.
      const int n = static_cast<int>(std::floor(mRateCarry + 1e-4f));
      // The fraction carries over, so 10 per second at 0.02 s yields a particle every fifth step.
      // It can dip just below zero after the slack rounds up, which keeps the long-run rate true.
      mRateCarry -= static_cast<float>(n);
      Emit(n);
    }
    mRunTime = to;
    mBurstsUpTo = to;
    mTime = static_cast<float>(main.loop ? std::fmod(mRunTime, duration)
                                         : std::min(mRunTime, duration));
    // Tested after emission, so a burst due exactly at the end still fires; mPlaying holds until
    // the last particle dies.
    if (!main.loop && mRunTime + kSlack >= duration) mEmitting = false;
  }

  const Transform& t = transform();
  const bool local = main.simulationSpace == ParticleSystemSimulationSpace::Local;
  const Quat rot = t.rotation();
  const Vec3 origin = t.position();
  Vec3 gravity{0, -kGravity * main.gravityModifier, 0};
  // Turned into the object's axes, so local particles still fall towards world down when the
  // object is tilted.
  if (local) gravity = glm::inverse(rot) * gravity;
  PhysicsWorld* physics = collision.enabled ? &object().engine().System<PhysicsWorld>() : nullptr;
  for (Particle& p : mParticles) {
    p.remainingLifetime -= dt;
    if (p.remainingLifetime <= 0) continue;
    p.velocity += gravity * dt;
    const Vec3 next = p.position + p.velocity * dt;
    if (physics == nullptr) {
      p.position = next;
      continue;
    }
    const Vec3 a = local ? origin + rot * p.position : p.position;
    const Vec3 b = local ? origin + rot * next : next;
    const float len = glm::length(b - a);
    RaycastHit hit;
    if (len <= 1e-7f || !physics->Raycast(a, b - a, len, collision.collidesWith, hit,
                                          QueryTriggerInteraction::Ignore)) {
      p.position = next;
      continue;
    }
    const Vec3 v = local ? rot * p.velocity : p.velocity;
    mEvents.push_back({hit.point, hit.normal, v, Ref<Collider>(hit.collider)});
    // Splits off the velocity along the normal and reverses it, scaled by bounce. For v (3, -4,
    // 0), normal (0, 1, 0), bounce 0.5 and dampen 0.1, the result is (3, 2, 0) times 0.9, or (2.7,
    // 1.8, 0).
    const Vec3 vn = hit.normal * glm::dot(v, hit.normal);
    const Vec3 bounced = (v - vn - vn * collision.bounce) * (1 - collision.dampen);
    // Lifts the particle 0.001 units off the surface, so the next ray does not start on it; the
    // step's remaining travel is dropped.
    const Vec3 at = hit.point + hit.normal * 1e-3f;
    p.position = local ? glm::inverse(rot) * (at - origin) : at;
    p.velocity = local ? glm::inverse(rot) * bounced : bounced;
    p.remainingLifetime -= collision.lifetimeLoss * p.startLifetime;
    if (glm::length(bounced) < collision.minKillSpeed) p.remainingLifetime = 0;
  }
  // Removal waits for the loop to end, as erasing inside it would invalidate the iteration. A
  // particle killed by its hit still leaves its event.
  std::erase_if(mParticles, [](const Particle& p) { return p.remainingLifetime <= 0; });
  if (mPlaying && !mEmitting && mParticles.empty()) mPlaying = false;
}

}  // namespace engine
