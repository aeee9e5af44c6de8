// ParticleSystem: CPU particles (emission rate and bursts, lifetime, speed, size, colour, gravity)
// with an optional collision module against the collision world. Systems step once per fixed
// step after physics; then each hit object hears OnParticleCollision(system's object) and the
// system's object hears OnParticleCollision(hit object), once per step and pair, with the step's
// events in GetCollisionEvents. Main-thread only; the renderer reads particles().
#pragma once

#include "engine/core/component.h"
#include "engine/core/layers.h"
#include "engine/core/math.h"
#include "engine/core/random.h"
#include "engine/core/ref.h"

#include <cstdint>
#include <vector>

namespace engine {

class Collider;

enum class ParticleSystemSimulationSpace { Local, World };
enum class ParticleSystemStopBehavior { StopEmitting, StopEmittingAndClear };
enum class ParticleSystemShape { Cone, Sphere };

struct ParticleBurst {
  /// Seconds into each cycle of the system's duration.
  float time = 0;
  int count = 10;
};

struct Particle {
  /// In the system's space: relative to its object for Local, world for World.
  Vec3 position{0};
  Vec3 velocity{0};
  float remainingLifetime = 0;
  float startLifetime = 0;
  float size = 1;
  Color color = Color::White();
};

struct ParticleCollisionEvent {
  Vec3 intersection{0};
  Vec3 normal{0};
  /// World velocity of the particle as it hit.
  Vec3 velocity{0};
  Ref<Collider> collider;
};

class ParticleSystem : public Component {
 public:
  struct MainModule {
    /// Seconds of one cycle; emission ends after it unless `loop`.
    float duration = 5;
    bool loop = true;
    float startLifetime = 5;
    float startSpeed = 5;
    float startSize = 1;
    Color startColor = Color::White();
    /// Multiplies 9.81 units/s^2 of downward gravity.
    float gravityModifier = 0;
    int maxParticles = 1000;
    /// Plays (from the start) whenever the component is enabled.
    bool playOnAwake = true;
    ParticleSystemSimulationSpace simulationSpace = ParticleSystemSimulationSpace::Local;
  };
  struct EmissionModule {
    bool enabled = true;
    /// Particles per second.
    float rateOverTime = 10;
    std::vector<ParticleBurst> bursts{};
  };
  struct ShapeModule {
    /// Off: every particle starts at the origin heading along local +z.
    bool enabled = true;
    ParticleSystemShape shape = ParticleSystemShape::Cone;
    /// Cone: the half angle in degrees of the directions, around local +z.
    float angle = 25;
    /// Cone: radius of the disc particles start on; sphere: of the ball they start in.
    float radius = 1;
  };
  struct CollisionModule {
    bool enabled = false;
    LayerMask collidesWith = kAllLayers;
    /// Fraction of speed lost at each hit.
    float dampen = 0;
    /// Fraction of the speed into the surface that comes back out of it.
    float bounce = 1;
    /// Fraction of the start lifetime lost at each hit (1 kills).
    float lifetimeLoss = 0;
    /// Particles slower than this after a hit die.
    float minKillSpeed = 0;
    bool sendCollisionMessages = true;
  };

  MainModule main;
  EmissionModule emission;
  ShapeModule shape;
  CollisionModule collision;
  /// Seed of this system's random directions; 0 draws one from the engine's random at Awake.
  std::uint32_t randomSeed = 0;

  /// Starts (or restarts, if stopped) emitting from the start of the cycle.
  void Play(bool withChildren = true);
  /// Stops emitting; live particles finish their lives unless cleared.
  void Stop(bool withChildren = true,
            ParticleSystemStopBehavior behavior = ParticleSystemStopBehavior::StopEmitting);
  /// Removes every particle at once.
  void Clear(bool withChildren = true);
  /// Emits `count` particles now, playing or not.
  void Emit(int count);

  /// Whether it has live particles or will emit more (or any child system does).
  bool IsAlive(bool withChildren = true) const;
  /// From Play until Stop, or until a non-looping cycle ends and its last particle dies.
  bool isPlaying() const { return mPlaying; }
  bool isEmitting() const { return mEmitting; }
  bool isStopped() const { return !mPlaying && mParticles.empty(); }
  int particleCount() const { return static_cast<int>(mParticles.size()); }
  /// Seconds into the current cycle.
  float time() const { return mTime; }

  const std::vector<Particle>& particles() const { return mParticles; }
  Vec3 WorldPosition(const Particle& p) const;

  /// This step's collisions of particles with colliders of `other`, into `out` (cleared first,
  /// so one buffer serves every report); returns how many.
  int GetCollisionEvents(const Object& other, std::vector<ParticleCollisionEvent>& out) const;
  /// Every collision of this step, in the order they happened.
  const std::vector<ParticleCollisionEvent>& collisionEvents() const { return mEvents; }

  /// One step of `dt` seconds: emission, motion, collisions. The engine calls it every fixed step.
  void Simulate(float dt);

 protected:
  void Awake() override;
  void OnEnable() override;
  void OnDisable() override;

 private:
  void EmitOne();
  std::vector<ParticleSystem*> Family(bool withChildren) const;

  std::vector<Particle> mParticles;
  std::vector<ParticleCollisionEvent> mEvents;
  Random mRandom;
  float mTime = 0;
  double mBurstsUpTo = 0;  // bursts of the current run fired up to this time
  double mRunTime = 0;     // seconds since Play, over every cycle
  float mRateCarry = 0;
  bool mPlaying = false;
  bool mEmitting = false;
};

}  // namespace engine
