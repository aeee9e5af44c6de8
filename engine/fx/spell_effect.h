// A procedural effect drawn around its object by the front end: glowing orbs with halos, ice
// shards, rings spreading on the ground, jagged bolts, clouds, a rock falling from the sky,
// flashes, a shimmering bubble, glints and flames. Its age counts from the first frame it is
// drawn. Presentation only: nothing in the simulation reads it. Main-thread only.
#pragma once

#include "engine/core/component.h"
#include "engine/core/math.h"
#include "engine/core/ref.h"

namespace engine {

class Object;

enum class EffectKind {
  /// A bright core with a soft halo and a flicker: bolts in flight.
  Orb,
  /// An orb with ice shards turning around it.
  Shards,
  /// A ring spreading over the ground to `radius` and fading over `seconds`.
  GroundRing,
  /// A jagged line from where the object first appeared to where it is, redrawn many times a
  /// second, with a glow at its head.
  Bolt,
  /// Soft blobs drifting around the object: a lingering cloud.
  Cloud,
  /// A rock falling from `height` above the object over `fallSeconds`, then an impact ring.
  FallingRock,
  /// A star-shaped flash where the object first appeared, and another at `target` if set.
  Flash,
  /// A shimmer on a sphere of `radius` around the object: a rim and moving highlights.
  Bubble,
  /// Small four-pointed glints appearing in turn over the object.
  Glint,
  /// Flickering flame tongues around the object's base.
  Flames,
};

class SpellEffect : public Component {
 public:
  SpellEffect() = default;
  SpellEffect(EffectKind k, Color c, float r) : kind(k), color(c), radius(r) {}

  EffectKind kind = EffectKind::Orb;
  Color color = Color::White();
  /// A second colour: halos, trails, rims.
  Color accent{1, 1, 1, 0.5f};
  /// Size of the effect in metres (an orb's core radius, a ring's final radius, ...).
  float radius = 0.3f;
  /// How long a one-off effect (ring, flash, impact) plays.
  float seconds = 0.6f;
  float height = 12;
  float fallSeconds = 0.35f;
  /// A GroundRing raises ice spikes as it passes.
  bool spikes = false;
  /// Where a Flash also shows (the far end of a blink); null for none.
  Ref<Object> target;
  bool visible = true;

  // Written by the front end on the first frame it draws the effect.
  double born = -1;
  Vec3 origin{0};
};

}  // namespace engine
