// The special behaviour a spell's projectile template may carry, run once at the moment of the
// cast (the shield's force field, the blink's jump). Each cast's projectile has its own copy.
// Main-thread only.
#pragma once

#include "engine/core/component.h"

namespace engine {
class Object;
}

namespace game {

class ICustomSpellBehavior : public engine::Component {
 public:
  /// `owner` is the caster's object, `projectile` the object the cast spawned.
  virtual void doCustomSpellBehavior(engine::Object& owner, engine::Object& projectile) = 0;
};

}  // namespace game
