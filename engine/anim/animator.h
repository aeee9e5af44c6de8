// Animator: a state machine of clips driven by float, int, bool and trigger parameters, with clip
// events calling handlers. Controllers are shared immutable definitions (or override sets that
// swap clips); binding resolves names once, so per-frame work is by index and id. AnimatorSystem
// advances active animators once a frame in the animate phase; events fire in time order on the
// frame their time is crossed. No skinning. Main-thread only.
#pragma once

#include "engine/core/component.h"
#include "engine/core/engine.h"
#include "engine/core/ref.h"

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace engine {

enum class AnimatorParameterType { Float, Int, Bool, Trigger };

struct AnimatorParameter {
  std::string name{};
  AnimatorParameterType type = AnimatorParameterType::Float;
  float defaultFloat = 0;
  int defaultInt = 0;
  bool defaultBool = false;
};

/// A call `time` seconds into a clip to the handler registered under `function`.
struct AnimationEvent {
  float time = 0;
  std::string function{};
  float floatParameter = 0;
  int intParameter = 0;
  std::string stringParameter{};
};

struct AnimationClip {
  std::string name{};
  /// Seconds at speed 1; a non-positive length never advances normalized time.
  float length = 1;
  bool loop = false;
  std::vector<AnimationEvent> events{};
};

enum class AnimatorConditionMode { If, IfNot, Greater, Less, Equals, NotEqual };

/// If/IfNot test a bool or trigger; the others compare a float or int with `threshold`.
struct AnimatorCondition {
  AnimatorConditionMode mode = AnimatorConditionMode::If;
  std::string parameter{};
  float threshold = 0;
};

struct AnimatorState {
  std::string name{};
  /// The clip it plays; empty for a state without one (it lasts 1 s and fires nothing).
  std::string clip{};
  float speed = 1;
  /// A float parameter that multiplies `speed`; empty for none.
  std::string speedParameter{};
};

struct AnimatorTransition {
  /// The source state; empty for a transition from any state (checked before the others).
  std::string from{};
  std::string to{};
  /// All must hold; the triggers among them are consumed when the transition fires.
  std::vector<AnimatorCondition> conditions{};
  /// When set, the transition also waits until the source reaches `exitTime` (normalized).
  bool hasExitTime = false;
  float exitTime = 1;
  /// Seconds the source keeps playing (and firing events) while the front end blends out of it;
  /// the destination is the current state from the moment the transition fires.
  float duration = 0;
  /// For transitions from any state: whether it may restart the state it leads to.
  bool canTransitionToSelf = true;
};

class AnimatorController;

/// What an Animator plays: a controller, or something standing in for one.
class RuntimeAnimatorController {
 public:
  virtual ~RuntimeAnimatorController() = default;
  std::string name;
  /// The state machine.
  virtual const AnimatorController& controller() const = 0;
  /// The clip played where the state machine names `clip`, after any overrides; null if none.
  virtual const AnimationClip* FindClip(const std::string& clip) const = 0;
};

class AnimatorController : public RuntimeAnimatorController {
 public:
  std::vector<AnimatorParameter> parameters;
  std::vector<AnimationClip> clips;
  std::vector<AnimatorState> states;
  std::vector<AnimatorTransition> transitions;
  /// The state entered on bind and on Rebind; empty for the first state.
  std::string defaultState;

  const AnimatorController& controller() const override { return *this; }
  const AnimationClip* FindClip(const std::string& clip) const override;
};

/// Another controller's state machine with some of its clips replaced (a weapon's animation set).
class AnimatorOverrideController : public RuntimeAnimatorController {
 public:
  explicit AnimatorOverrideController(std::shared_ptr<const RuntimeAnimatorController> base)
      : runtimeAnimatorController(std::move(base)) {}
  /// The controller whose clips this overrides.
  std::shared_ptr<const RuntimeAnimatorController> runtimeAnimatorController;
  /// Replacement clips, keyed by the name of the clip they replace.
  std::map<std::string, AnimationClip> overrides;

  const AnimatorController& controller() const override;
  const AnimationClip* FindClip(const std::string& clip) const override;
};

struct AnimatorStateInfo {
  std::string_view name;
  int nameHash = 0;
  /// Seconds into the state divided by its clip's length; counts loops past 1.
  float normalizedTime = 0;
  float length = 0;
  bool loop = false;
};

class Animator : public Component {
 public:
  using EventHandler = std::function<void(const AnimationEvent&)>;

  Animator();
  explicit Animator(std::shared_ptr<const RuntimeAnimatorController> controller);
  ~Animator() override;

  /// The id of a parameter or state name (stable across runs).
  static int StringToHash(std::string_view name);

  /// Binds `controller`: parameters, states and handlers are resolved now. Throws
  /// std::invalid_argument naming the controller and the unknown state, clip or parameter. A
  /// controller with the same state machine as the current one (an override set swapped in or
  /// out) keeps the state, its time and the parameter values; another starts over.
  void SetRuntimeAnimatorController(std::shared_ptr<const RuntimeAnimatorController> controller);
  const std::shared_ptr<const RuntimeAnimatorController>& runtimeAnimatorController() const {
    return mController;
  }

  // Parameters by name or by id. Unknown names and wrong types log a warning once each and change
  // nothing; getters then return 0/false.
  void SetFloat(std::string_view name, float value);
  void SetFloat(int id, float value);
  float GetFloat(std::string_view name) const;
  float GetFloat(int id) const;
  void SetInteger(std::string_view name, int value);
  void SetInteger(int id, int value);
  int GetInteger(std::string_view name) const;
  int GetInteger(int id) const;
  void SetBool(std::string_view name, bool value);
  void SetBool(int id, bool value);
  /// Reads a bool or a trigger.
  bool GetBool(std::string_view name) const;
  bool GetBool(int id) const;
  /// A trigger stays set until a transition that tests it fires, or ResetTrigger.
  void SetTrigger(std::string_view name);
  void SetTrigger(int id);
  void ResetTrigger(std::string_view name);
  void ResetTrigger(int id);
  bool HasParameter(int id) const;

  /// Registers the handler for events naming `function` (replacing an earlier one). Resolved
  /// against the bound controller now and whenever a controller is bound later.
  void AddEventHandler(const std::string& function, EventHandler handler);
  void AddEventHandler(const std::string& function, std::function<void()> handler);
  /// A component method; skipped once that component is gone.
  template <class C>
  void AddEventHandler(const std::string& function, C& component, void (C::*method)()) {
    Ref<C> target(component);
    AddEventHandler(function, [target, method](const AnimationEvent&) {
      if (C* c = target.get()) (c->*method)();
    });
  }

  /// Jumps to `state` at `normalizedTime` now, without a transition. Throws
  /// std::invalid_argument for an unknown state.
  void Play(std::string_view state, float normalizedTime = 0);
  /// Back to the default state with every parameter at its default.
  void Rebind();

  const std::string& GetCurrentStateName() const;
  AnimatorStateInfo GetCurrentAnimatorStateInfo() const;
  float normalizedTime() const { return GetCurrentAnimatorStateInfo().normalizedTime; }
  /// True while a transition's source is still blending out.
  bool IsInTransition() const { return mBlendLeft > 0; }
  /// The state blending out during a transition; empty otherwise.
  const std::string& GetPreviousStateName() const;

  /// Multiplies every state's speed.
  float speed = 1;
  /// When false (the default), disabling resets the state and parameters, as a restart.
  bool keepAnimatorStateOnDisable = false;

  /// One step of `dt` seconds: at most one transition, then time and events. The AnimatorSystem
  /// calls it; tests may call it directly.
  void Update(float dt);
  using Component::Update;

 protected:
  void OnEnable() override;
  void OnDisable() override;

 private:
  struct Compiled;
  struct Playing {
    int state = -1;
    double time = 0;
    double firedUpTo = 0;  // events up to this time have fired
  };
  std::unique_ptr<Compiled> Compile(const RuntimeAnimatorController& controller) const;
  void ResolveHandlers();
  struct Param;
  /// The parameter with `id` if it has one of the accepted types; else warns once and gives null.
  Param* Lookup(int id, std::string_view name, const char* what, bool triggerToo = false) const;
  void Enter(int state, float duration);
  bool Advance(Playing& p, float dt);  // false when a handler changed the animator
  int FindParam(int id) const;

  std::shared_ptr<const RuntimeAnimatorController> mController;
  std::unique_ptr<Compiled> mCompiled;
  std::vector<std::pair<std::string, EventHandler>> mHandlers;
  Playing mCurrent, mPrevious;
  float mBlendLeft = 0;
  std::uint64_t mGeneration = 0;  // bumped by anything that replaces the playing state
  mutable std::vector<int> mWarned;
};

/// Advances every enabled Animator once a frame, after tweens.
class AnimatorSystem : public EngineSystem {
 public:
  explicit AnimatorSystem(Engine&) {}
  void Animate(float dt) override;
  int order() const override { return 100; }

  // Used by Animator.
  void Add(Animator& a);
  void Remove(Animator& a);

 private:
  std::vector<Animator*> mAnimators;  // enable order; null where one left
  bool mHoles = false;
};

}  // namespace engine
