// [SECTION] Controllers   [SECTION] Binding   [SECTION] Parameters   [SECTION] Playing
// [SECTION] System
#include "engine/anim/animator.h"

#include "engine/core/console.h"
#include "engine/core/object.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>

namespace engine {
namespace {

// Event times are compared with this slack, so a clip stepped in float frames still fires an
// event placed exactly on a frame boundary on that frame.
constexpr double kEventSlack = 1e-5;
// At most this many loops of a clip are replayed in one update (a huge dt).
constexpr int kMaxLoopsPerUpdate = 64;

// Name getters return a reference, so the "no state" answer needs a string that outlives the call.
const std::string kEmpty;

// Lookup compares these words with its `what` argument to check a parameter's type, so they must
// match the literals that the setters and getters pass.
const char* TypeName(AnimatorParameterType t) {
  switch (t) {
    case AnimatorParameterType::Float:
      return "float";
    case AnimatorParameterType::Int:
      return "int";
    case AnimatorParameterType::Bool:
      return "bool";
    case AnimatorParameterType::Trigger:
      return "trigger";
  }
  return "?";
}

}  // namespace

// [SECTION] Controllers

const AnimationClip* AnimatorController::FindClip(const std::string& clip) const {
  for (const auto& c : clips) {
    if (c.name == clip) return &c;
  }
  return nullptr;
}

// Follows a chain of overrides down to the real state machine. SetRuntimeAnimatorController
// compares the address this yields, so two override sets over one base count as the same machine.
const AnimatorController& AnimatorOverrideController::controller() const {
  if (!runtimeAnimatorController) {
    throw std::invalid_argument("override controller \"" + name + "\" overrides nothing");
  }
  return runtimeAnimatorController->controller();
}

// Replacements are looked up under the original clip's name, then the search falls through to the
// base, which may itself be an override set. The result points into the controller's own storage.
const AnimationClip* AnimatorOverrideController::FindClip(const std::string& clip) const {
  auto it = overrides.find(clip);
  if (it != overrides.end()) return &it->second;
  return runtimeAnimatorController ? runtimeAnimatorController->FindClip(clip) : nullptr;
}

// [SECTION] Binding

struct Animator::Param {
  int id;
  std::string name;
  AnimatorParameterType type;
  float f;
  int i;
  // Holds the value of both bools and triggers.
  bool b;
  // Points into the controller's parameter list; Rebind reads the defaults back through it.
  const AnimatorParameter* def;
};

// A controller with its names resolved to indices and pointers. The pointers lead into the
// controller's own data, so this must not outlive the controller held in mController.
struct Animator::Compiled {
  struct Event {
    const AnimationEvent* event;
    const AnimationClip* clip;
    // Index into mHandlers, or -1 while no handler has the event's function name.
    int handler = -1;
    bool warned = false;
  };
  struct State {
    const AnimatorState* def;
    int nameHash;
    const AnimationClip* clip;
    float length;
    bool loop;
    // Index into params, or -1 when the state names no speed parameter.
    int speedParam = -1;
    std::vector<Event> events;  // by time
    // Indices into Compiled::transitions, in the order of definition, which is also their
    // priority.
    std::vector<int> transitions;
  };
  struct Condition {
    AnimatorConditionMode mode;
    int param;
    float threshold;
  };
  struct Transition {
    // `from` is -1 for a transition out of any state.
    int from, to;
    std::vector<Condition> conditions;
    bool hasExitTime;
    float exitTime, duration;
    bool canTransitionToSelf;
  };
  const AnimatorController* machine = nullptr;
  std::vector<Animator::Param> params;
  std::vector<State> states;
  std::vector<Transition> transitions;
  std::vector<int> anyState;
  int defaultState = 0;
};

Animator::Animator() = default;
Animator::Animator(std::shared_ptr<const RuntimeAnimatorController> controller) {
  SetRuntimeAnimatorController(std::move(controller));
}
Animator::~Animator() = default;

int Animator::StringToHash(std::string_view name) {
  // FNV-1a: stable across runs and platforms, which is all an id needs.
  std::uint32_t h = 2166136261u;
  for (unsigned char c : name) {
    h ^= c;
    h *= 16777619u;
  }
  return static_cast<int>(h);
}

void Animator::SetRuntimeAnimatorController(
    std::shared_ptr<const RuntimeAnimatorController> controller) {
  // Unbinding leaves mCurrent as it is, so a state index means something only while mCompiled is
  // set; the other methods test for that first. Raising the generation stops an Advance whose
  // handler unbound the controller.
  if (!controller) {
    mController.reset();
    mCompiled.reset();
    ++mGeneration;
    return;
  }
  // Compile first: a bad controller throws and leaves this animator as it was.
  auto compiled = Compile(*controller);
  // Comparing addresses is sound here because the old controller is still held while the new one
  // is compiled, so the two cannot share an address by reuse.
  const AnimatorController* before = mCompiled ? mCompiled->machine : nullptr;
  auto keepParams = mCompiled ? std::move(mCompiled->params) : std::vector<Param>{};
  mController = std::move(controller);
  mCompiled = std::move(compiled);
  // Freshly compiled events all have handler -1, so the names must be matched again before
  // anything plays.
  ResolveHandlers();
  // One machine gives the same parameters and states in the same order, so values can be copied by
  // index and mCurrent stays valid. Time is kept in seconds: 0.5 s into a 1 s clip becomes
  // normalized 0.25 if the new clip lasts 2 s.
  if (before == mCompiled->machine) {
    // Same state machine: only clips changed, so the pose carries on.
    for (std::size_t i = 0; i < keepParams.size() && i < mCompiled->params.size(); ++i) {
      mCompiled->params[i].f = keepParams[i].f;
      mCompiled->params[i].i = keepParams[i].i;
      mCompiled->params[i].b = keepParams[i].b;
    }
    // A handler may have made this swap from inside Advance, whose references point into the
    // Compiled just replaced; the new generation makes it stop.
    ++mGeneration;
    return;
  }
  Rebind();
}

// Builds a complete Compiled without touching the animator. Parameters come first because states
// and transitions look them up, and states come before transitions, which are filed under their
// source state.
std::unique_ptr<Animator::Compiled> Animator::Compile(
    const RuntimeAnimatorController& controller) const {
  const AnimatorController& m = controller.controller();
  auto c = std::make_unique<Compiled>();
  c->machine = &m;
  // This throws, so the `return -1` lines after its calls are not reached; they just complete the
  // lambdas.
  auto fail = [&](const std::string& what) {
    throw std::invalid_argument("animator controller \"" + controller.name + "\": " + what);
  };
  for (const auto& p : m.parameters) {
    c->params.push_back(
        {StringToHash(p.name), p.name, p.type, p.defaultFloat, p.defaultInt, p.defaultBool, &p});
  }
  // Matches by hash, as the runtime setters do, so a name finds the same parameter here and there.
  auto paramIndex = [&](const std::string& name) {
    const int id = StringToHash(name);
    for (std::size_t i = 0; i < c->params.size(); ++i) {
      if (c->params[i].id == id) return static_cast<int>(i);
    }
    fail("unknown parameter \"" + name + "\"");
    return -1;
  };
  auto stateIndex = [&](const std::string& name) {
    for (std::size_t i = 0; i < m.states.size(); ++i) {
      if (m.states[i].name == name) return static_cast<int>(i);
    }
    fail("unknown state \"" + name + "\"");
    return -1;
  };
  if (m.states.empty()) fail("no states");
  for (const auto& s : m.states) {
    // Starts as a state without a clip: 1 s long, not looping, no events. A named clip overwrites
    // these values below.
    Compiled::State cs{&s, StringToHash(s.name), nullptr, 1, false, -1, {}, {}};
    if (!s.clip.empty()) {
      cs.clip = controller.FindClip(s.clip);
      if (cs.clip == nullptr)
        fail("state \"" + s.name + "\" plays unknown clip \"" + s.clip + "\"");
      cs.length = cs.clip->length;
      cs.loop = cs.clip->loop;
      for (const auto& e : cs.clip->events) cs.events.push_back({&e, cs.clip});
      // Advance walks events in this order. The stable sort keeps events that share a time in the
      // order the clip lists them.
      std::stable_sort(cs.events.begin(), cs.events.end(),
                       [](const auto& a, const auto& b) { return a.event->time < b.event->time; });
    }
    if (!s.speedParameter.empty()) cs.speedParam = paramIndex(s.speedParameter);
    c->states.push_back(std::move(cs));
  }
  for (const auto& t : m.transitions) {
    Compiled::Transition ct{t.from.empty() ? -1 : stateIndex(t.from),
                            stateIndex(t.to),
                            {},
                            t.hasExitTime,
                            t.exitTime,
                            std::max(0.0f, t.duration),
                            t.canTransitionToSelf};
    for (const auto& cond : t.conditions) {
      ct.conditions.push_back({cond.mode, paramIndex(cond.parameter), cond.threshold});
    }
    // Taken before the push_back below, so it is the position the transition is about to occupy.
    const int index = static_cast<int>(c->transitions.size());
    if (ct.from < 0) {
      c->anyState.push_back(index);
    } else {
      c->states[ct.from].transitions.push_back(index);
    }
    c->transitions.push_back(std::move(ct));
  }
  c->defaultState = m.defaultState.empty() ? 0 : stateIndex(m.defaultState);
  return c;
}

// Matches events to handlers by function name once, so that playing needs only an index. The
// indices stay good because mHandlers only grows at its end or has an entry replaced in place.
void Animator::ResolveHandlers() {
  if (!mCompiled) return;
  for (auto& s : mCompiled->states) {
    for (auto& e : s.events) {
      e.handler = -1;
      for (std::size_t i = 0; i < mHandlers.size(); ++i) {
        if (mHandlers[i].first == e.event->function) e.handler = static_cast<int>(i);
      }
    }
  }
}

void Animator::AddEventHandler(const std::string& function, EventHandler handler) {
  for (auto& [name, h] : mHandlers) {
    if (name == function) {
      // Replacing in place keeps the index, so events already resolved to it need no second pass.
      h = std::move(handler);
      return;
    }
  }
  mHandlers.emplace_back(function, std::move(handler));
  ResolveHandlers();
}

void Animator::AddEventHandler(const std::string& function, std::function<void()> handler) {
  AddEventHandler(function, [h = std::move(handler)](const AnimationEvent&) { h(); });
}

// [SECTION] Parameters

int Animator::FindParam(int id) const {
  if (!mCompiled) return -1;
  for (std::size_t i = 0; i < mCompiled->params.size(); ++i) {
    if (mCompiled->params[i].id == id) return static_cast<int>(i);
  }
  return -1;
}

// Shared by all the setters and getters: finds the parameter, checks its type and warns on
// failure. The warning is recorded per id, not per reason, so an id already reported as missing
// stays quiet if it later has the wrong type. Without a controller every id counts as missing.
Animator::Param* Animator::Lookup(int id, std::string_view name, const char* what,
                                  bool triggerToo) const {
  const int p = FindParam(id);
  const bool typeOk =
      p >= 0 && (TypeName(mCompiled->params[p].type) == std::string_view(what) ||
                 (triggerToo && mCompiled->params[p].type == AnimatorParameterType::Trigger));
  if (typeOk) return &mCompiled->params[p];
  if (std::find(mWarned.begin(), mWarned.end(), id) == mWarned.end()) {
    mWarned.push_back(id);
    // Appended rather than prepended: GCC 12's -Wrestrict misfires on literal + std::string.
    std::string label = name.empty() ? std::string("with id ") : std::string("\"");
    label += name.empty() ? std::to_string(id) : std::string(name) + "\"";
    if (p < 0) {
      Debug::LogWarning("Animator on " + object().name() + ": no parameter " + label + " (" + what +
                        ")");
    } else {
      Debug::LogWarning("Animator on " + object().name() + ": parameter " + label + " is a " +
                        TypeName(mCompiled->params[p].type) + ", not a " + what);
    }
  }
  return nullptr;
}

// Without a name to show, the warning falls back to the numeric id.
void Animator::SetFloat(int id, float v) {
  if (Param* p = Lookup(id, {}, "float")) p->f = v;
}
void Animator::SetFloat(std::string_view n, float v) {
  if (Param* p = Lookup(StringToHash(n), n, "float")) p->f = v;
}
float Animator::GetFloat(int id) const {
  const Param* p = Lookup(id, {}, "float");
  return p ? p->f : 0;
}
float Animator::GetFloat(std::string_view n) const {
  const Param* p = Lookup(StringToHash(n), n, "float");
  return p ? p->f : 0;
}
void Animator::SetInteger(int id, int v) {
  if (Param* p = Lookup(id, {}, "int")) p->i = v;
}
void Animator::SetInteger(std::string_view n, int v) {
  if (Param* p = Lookup(StringToHash(n), n, "int")) p->i = v;
}
int Animator::GetInteger(int id) const {
  const Param* p = Lookup(id, {}, "int");
  return p ? p->i : 0;
}
int Animator::GetInteger(std::string_view n) const {
  const Param* p = Lookup(StringToHash(n), n, "int");
  return p ? p->i : 0;
}
void Animator::SetBool(int id, bool v) {
  if (Param* p = Lookup(id, {}, "bool")) p->b = v;
}
void Animator::SetBool(std::string_view n, bool v) {
  if (Param* p = Lookup(StringToHash(n), n, "bool")) p->b = v;
}
// The extra `true` also accepts triggers. SetBool does not pass it, so a trigger can be read as a
// bool but not written as one.
bool Animator::GetBool(int id) const {
  const Param* p = Lookup(id, {}, "bool", true);
  return p && p->b;
}
bool Animator::GetBool(std::string_view n) const {
  const Param* p = Lookup(StringToHash(n), n, "bool", true);
  return p && p->b;
}
// Sets a flag that lasts across updates until Update fires a transition testing it, ResetTrigger
// clears it or Rebind restores the default.
void Animator::SetTrigger(int id) {
  if (Param* p = Lookup(id, {}, "trigger")) p->b = true;
}
void Animator::SetTrigger(std::string_view n) {
  if (Param* p = Lookup(StringToHash(n), n, "trigger")) p->b = true;
}
void Animator::ResetTrigger(int id) {
  if (Param* p = Lookup(id, {}, "trigger")) p->b = false;
}
void Animator::ResetTrigger(std::string_view n) {
  if (Param* p = Lookup(StringToHash(n), n, "trigger")) p->b = false;
}
bool Animator::HasParameter(int id) const { return FindParam(id) >= 0; }

// [SECTION] Playing

void Animator::Rebind() {
  ++mGeneration;
  mBlendLeft = 0;
  mPrevious = {};
  if (!mCompiled) return;
  for (auto& p : mCompiled->params) {
    p.f = p.def->defaultFloat;
    p.i = p.def->defaultInt;
    p.b = p.def->defaultBool;
  }
  Enter(mCompiled->defaultState, 0);
}

// Makes `state` current at time 0, keeping the old one as the blend source if there is a duration
// to blend over. There is one source slot, so a transition during a blend drops the earlier
// source.
void Animator::Enter(int state, float duration) {
  ++mGeneration;
  if (duration > 0 && mCurrent.state >= 0) {
    mPrevious = mCurrent;
    mBlendLeft = duration;
  } else {
    mPrevious = {};
    mBlendLeft = 0;
  }
  mCurrent.state = state;
  mCurrent.time = 0;
  // Advance fires events later than firedUpTo plus one slack. Starting two slacks below zero puts
  // that limit at -1e-5, so an event at 0 passes.
  mCurrent.firedUpTo = -2 * kEventSlack;  // events at time 0 fire on the first update
}

// Parameters are left alone, and an unknown state throws before anything changes.
void Animator::Play(std::string_view state, float normalizedTime) {
  if (!mCompiled)
    throw std::invalid_argument("Animator::Play(\"" + std::string(state) + "\"): no controller");
  for (std::size_t i = 0; i < mCompiled->states.size(); ++i) {
    if (mCompiled->states[i].def->name == state) {
      Enter(static_cast<int>(i), 0);
      mCurrent.time = static_cast<double>(normalizedTime) * mCompiled->states[i].length;
      // At 0.5 in a 2 s clip, time is 1 s: an event at exactly 1 s still fires on the next forward
      // step, while earlier ones count as passed.
      mCurrent.firedUpTo = mCurrent.time - 2 * kEventSlack;
      return;
    }
  }
  throw std::invalid_argument("animator controller \"" + mController->name +
                              "\": unknown state \"" + std::string(state) + "\"");
}

const std::string& Animator::GetCurrentStateName() const {
  if (!mCompiled || mCurrent.state < 0) return kEmpty;
  return mCompiled->states[mCurrent.state].def->name;
}

const std::string& Animator::GetPreviousStateName() const {
  if (!mCompiled || mBlendLeft <= 0 || mPrevious.state < 0) return kEmpty;
  return mCompiled->states[mPrevious.state].def->name;
}

// The name is a view into the controller's data, so it is good only as long as that controller
// lives. Time is not wrapped: 2.5 s into a 1 s clip reports 2.5.
AnimatorStateInfo Animator::GetCurrentAnimatorStateInfo() const {
  AnimatorStateInfo info;
  if (!mCompiled || mCurrent.state < 0) return info;
  const auto& s = mCompiled->states[mCurrent.state];
  info.name = s.def->name;
  info.nameHash = s.nameHash;
  info.length = s.length;
  info.loop = s.loop;
  info.normalizedTime = s.length > 0 ? static_cast<float>(mCurrent.time / s.length) : 0;
  return info;
}

// Transitions are tested against the time reached by the previous step. A state entered here is
// then advanced by the full dt in the same call.
void Animator::Update(float dt) {
  if (!mCompiled || mCurrent.state < 0) return;
  dt *= speed;
  Compiled& c = *mCompiled;

  // At most one transition, any-state ones first, then the current state's, in order.
  auto holds = [&](const Compiled::Transition& t) {
    if (t.from < 0 && t.to == mCurrent.state && !t.canTransitionToSelf) return false;
    // The normalized time counts whole loops, so once a looping state passes exitTime the test
    // keeps holding: with 0.75, both 0.8 and 1.2 pass. For an any-state transition it measures
    // whichever state is current.
    if (t.hasExitTime) {
      const auto& s = c.states[mCurrent.state];
      const double nt = s.length > 0 ? mCurrent.time / s.length : 0;
      if (nt + kEventSlack < t.exitTime) return false;
    }
    for (const auto& cond : t.conditions) {
      const auto& p = c.params[cond.param];
      const float v = p.type == AnimatorParameterType::Int ? static_cast<float>(p.i) : p.f;
      switch (cond.mode) {
        case AnimatorConditionMode::If:
          if (!p.b) return false;
          break;
        case AnimatorConditionMode::IfNot:
          if (p.b) return false;
          break;
        case AnimatorConditionMode::Greater:
          // Written as a negated test so that a NaN value fails the condition; Less and Equals
          // work the same way.
          if (!(v > cond.threshold)) return false;
          break;
        case AnimatorConditionMode::Less:
          if (!(v < cond.threshold)) return false;
          break;
        case AnimatorConditionMode::Equals:
          if (!(v == cond.threshold)) return false;
          break;
        case AnimatorConditionMode::NotEqual:
          if (!(v != cond.threshold)) return false;
          break;
      }
    }
    return true;
  };
  auto tryFire = [&](int index) {
    const auto& t = c.transitions[index];
    if (!holds(t)) return false;
    // Triggers are cleared only after every condition has held, so one whose transition is blocked
    // by another condition stays set for a later update.
    for (const auto& cond : t.conditions) {
      if (c.params[cond.param].type == AnimatorParameterType::Trigger)
        c.params[cond.param].b = false;
    }
    Enter(t.to, t.duration);
    return true;
  };
  bool fired = false;
  for (int i : c.anyState) {
    if ((fired = tryFire(i))) break;
  }
  if (!fired) {
    for (int i : c.states[mCurrent.state].transitions) {
      if (tryFire(i)) break;
    }
  }

  // The source advances first, so its events fire before the destination's. If one of its handlers
  // changed the animator, the rest of the step is dropped. The blend runs on dt already scaled by
  // `speed`, so speed 2 halves its real duration.
  if (mBlendLeft > 0) {
    if (!Advance(mPrevious, dt)) return;
    mBlendLeft -= dt;
    if (mBlendLeft <= 0) {
      mBlendLeft = 0;
      mPrevious = {};
    }
  }
  Advance(mCurrent, dt);
}

// Moves one state forward and fires the events it crossed. Time that stands still or runs
// backwards fires nothing, and firedUpTo then stays put, so events are not repeated until time
// passes it again.
bool Animator::Advance(Playing& p, float dt) {
  Compiled::State& s = mCompiled->states[p.state];
  float rate = s.def->speed;
  if (s.speedParam >= 0) rate *= mCompiled->params[s.speedParam].f;
  p.time += static_cast<double>(dt) * rate;
  if (s.events.empty() || s.length <= 0 || p.time <= p.firedUpTo) return true;

  // Every event whose time in some loop of the clip falls in (firedUpTo, time], in time order.
  const double from = p.firedUpTo, to = p.time;
  // Stored before any handler runs: a handler may call Play, which rewrites this same Playing, and
  // a later write would spoil it.
  p.firedUpTo = to;
  const double len = s.length;
  // A clip that does not loop has just loop 0, so its events fire once however long the state
  // lasts.
  long first = 0, last = 0;
  if (s.loop) {
    // With a 1 s clip going from 0.9 to 2.1, loops 0 to 2 are visited; an event at 0.5 fires once,
    // at 1.5, since 0.5 is too early and 2.5 too late.
    first = static_cast<long>(std::floor((from + kEventSlack) / len));
    last = static_cast<long>(std::floor((to + kEventSlack) / len));
    first = std::max(first, last - kMaxLoopsPerUpdate);
  }
  const Ref<Component> self(this);
  const std::uint64_t generation = mGeneration;
  for (long loop = first; loop <= last; ++loop) {
    for (std::size_t i = 0; i < s.events.size(); ++i) {
      auto& e = s.events[i];
      const double at = static_cast<double>(loop) * len + e.event->time;
      // The window leaves out its start and takes in its end, both shifted by the same slack, so
      // consecutive steps meet without a gap or overlap. An event at 1 fires when time reaches
      // 0.999995 and is skipped by the step that starts there.
      if (at <= from + kEventSlack || at > to + kEventSlack) continue;
      if (e.handler < 0) {
        if (!e.warned) {
          e.warned = true;
          Debug::LogError("Animator on " + object().name() + ": event \"" + e.event->function +
                          "\" of clip \"" + e.clip->name + "\" has no handler");
        }
        continue;
      }
      // Copy: the handler may add handlers (growing the table) or rebind the animator.
      EventHandler handler = mHandlers[e.handler].second;
      // Copied as well, because a handler that unbinds the controller may release the clip that
      // owns the event.
      const AnimationEvent event = *e.event;
      object().engine().SafeCall(*this, "animation event", [&] { handler(event); });
      // `self` is tested first, since a destroyed animator's members cannot be read. After any of
      // these changes `s` and `p` may no longer describe what is playing, so the loop must not go
      // on.
      if (!self || mGeneration != generation || !mCompiled) return false;
    }
  }
  return true;
}

void Animator::OnEnable() {
  // The reset happens on enabling, not on disabling, so a disabled animator still reports its last
  // state.
  if (!keepAnimatorStateOnDisable || mCurrent.state < 0) Rebind();
  object().engine().System<AnimatorSystem>().Add(*this);
}

void Animator::OnDisable() {
  if (auto* sys = object().engine().FindSystem<AnimatorSystem>()) sys->Remove(*this);
  // Stops an Advance in progress when one of its handlers disabled this animator.
  ++mGeneration;
}

// [SECTION] System

void AnimatorSystem::Add(Animator& a) {
  // Adding twice is harmless. An animator that leaves and returns within a frame gets a new slot
  // at the end, as its old one is already null.
  if (std::find(mAnimators.begin(), mAnimators.end(), &a) == mAnimators.end())
    mAnimators.push_back(&a);
}

// Blanks the slot instead of erasing it, because Animate may be walking the list by index and an
// erase would shift the animators after it.
void AnimatorSystem::Remove(Animator& a) {
  auto it = std::find(mAnimators.begin(), mAnimators.end(), &a);
  if (it != mAnimators.end()) {
    *it = nullptr;
    mHoles = true;
  }
}

void AnimatorSystem::Animate(float dt) {
  // Animators enabled by an event this frame wait for the next one.
  const std::size_t n = mAnimators.size();
  // Indexed because an event may enable an animator and grow the vector, which would invalidate
  // iterators.
  for (std::size_t i = 0; i < n; ++i) {
    if (Animator* a = mAnimators[i]) {
      if (a->isActiveAndEnabled()) a->Update(dt);
    }
  }
  // Holes are closed once the walk is over, which keeps the remaining animators in order.
  if (mHoles) {
    std::erase(mAnimators, nullptr);
    mHoles = false;
  }
}

}  // namespace engine
