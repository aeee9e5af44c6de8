// StateLog writes, every `periodSeconds` of wall time (paused or not), one console line that
// lets a watcher outside the process follow a session in the window: the scene, whether the
// level is paused and its in-level menu open, whether the tutorial is offered, where an
// advertisement's close button is, where the player stands, how many spells the player has cast and
// how far off the nearest bot the last one flew, and where the player and the nearest living bot
// show on the screen. Lives on an object kept across scene loads; main-thread only. Changes nothing
// it reads.
#pragma once

#include "engine/core/component.h"
#include "engine/core/math.h"

#include <chrono>
#include <string>
#include <vector>

namespace engine {
class Engine;
class Object;
}  // namespace engine

namespace game {

class Projectile;

class StateLog : public engine::Component {
 public:
  /// Makes the persistent log in the active scene.
  static StateLog& Install(engine::Engine& engine);

  float periodSeconds = 0.25f;

  void Update() override;
  /// "State: scene Lava, paused 0, menu 0, offer 0, ad -, player 1.20 0.10 -9.80, casts 2, last
  /// cast off bot 12, player on screen 640 470, bot on screen 300 200": screen pixels from the top
  /// left;
  /// "-" for what is not there; "ad close X Y" while an advertisement can be closed there; the
  /// last cast's heading off the nearest living bot in degrees, taken in the frame of the cast.
  std::string Line();

 private:
  void CountCasts();
  const engine::Object* NearestBot(const engine::Vec3& at) const;

  std::chrono::steady_clock::time_point mNext{};
  int mCasts = 0;
  float mCastOffBot = -1;
  std::vector<const Projectile*> mSeen;
};

}  // namespace game
