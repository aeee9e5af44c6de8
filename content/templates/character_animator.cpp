// The characters' shared animator: clip lengths and release moments are what a designer tunes.
#include "content/templates/characters.h"
#include "engine/anim/animator.h"

#include <string>

namespace content {
namespace {

using Mode = engine::AnimatorConditionMode;
using Type = engine::AnimatorParameterType;

constexpr const char* kReleaseEvent = "SpellFireAnimFinished";
constexpr const char* kStaggerEvent = "StaggerFinished";

std::shared_ptr<engine::AnimatorController> Build() {
  auto c = std::make_shared<engine::AnimatorController>();
  c->name = "Character";
  c->parameters = {
      {"Speed", Type::Float},
      {"MotionSpeed", Type::Float, 1},
      {"Grounded", Type::Bool, 0, 0, true},
      {"Jump", Type::Bool},
      {"FreeFall", Type::Bool},
      {"stagger", Type::Trigger},
      {"attack", Type::Trigger},
      {"stopAttack", Type::Trigger},
      {"blast", Type::Trigger},
      {"die", Type::Trigger},
      {"resurrect", Type::Trigger},
  };
  // Release moments sit where the hand comes forward; the stagger's end event just before its
  // clip ends, so it fires before the state is left.
  c->clips = {
      {"locomotion", 1.0f, true, {}},
      {"jump", 0.35f, false, {}},
      {"fall", 1.0f, true, {}},
      {"cast", 0.6f, false, {{0.3f, kReleaseEvent}}},
      {"blast", 0.8f, false, {{0.45f, kReleaseEvent}}},
      {"stagger", kStaggerSeconds, false, {{kStaggerSeconds - 0.02f, kStaggerEvent}}},
      {"die", 1.2f, false, {}},
  };
  c->states = {
      {"Locomotion", "locomotion", 1, "MotionSpeed"},
      {"Jump", "jump"},
      {"InAir", "fall"},
      {"Attack", "cast"},
      {"Blast", "blast"},
      {"Stagger", "stagger"},
      {"Die", "die"},
  };
  c->defaultState = "Locomotion";
  const auto trigger = [](const char* name) {
    return std::vector<engine::AnimatorCondition>{{Mode::If, name}};
  };
  // Death wins over everything; a dead character only leaves through resurrection (a revived
  // bot is also switched off and on again, which restarts the animator).
  c->transitions.push_back({"", "Die", trigger("die"), false, 1, 0, false});
  c->transitions.push_back({"Die", "Locomotion", trigger("resurrect")});
  // A hit staggers from any living state, restarting a stagger already playing.
  for (const char* from : {"Locomotion", "Jump", "InAir", "Attack", "Blast", "Stagger"}) {
    c->transitions.push_back({from, "Stagger", trigger("stagger")});
  }
  // Casts start from the feet or the air; a trigger set during a stagger waits for its end.
  for (const char* from : {"Locomotion", "Jump", "InAir"}) {
    c->transitions.push_back({from, "Attack", trigger("attack")});
    c->transitions.push_back({from, "Blast", trigger("blast")});
  }
  c->transitions.push_back({"Attack", "Locomotion", trigger("stopAttack")});
  c->transitions.push_back({"Locomotion", "Jump", {{Mode::If, "Jump"}}});
  c->transitions.push_back({"Locomotion", "InAir", {{Mode::If, "FreeFall"}}});
  c->transitions.push_back({"Jump", "InAir", {}, true, 1});
  c->transitions.push_back({"InAir", "Locomotion", {{Mode::If, "Grounded"}}});
  for (const char* from : {"Attack", "Blast", "Stagger"}) {
    c->transitions.push_back({from, "Locomotion", {}, true, 1, 0.1f});
  }
  return c;
}

}  // namespace

std::shared_ptr<const engine::AnimatorController> CharacterAnimator() {
  static const std::shared_ptr<const engine::AnimatorController> controller = Build();
  return controller;
}

}  // namespace content
