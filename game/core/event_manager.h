// The game's event bus: one persistent component through which components raise the five game
// events and subscribe to them. Listeners run synchronously, on the raising thread, in
// subscription order; the list a raise walks is fixed when it begins. Main-thread only, no locks:
// background work posts to the main thread before touching the bus.
#pragma once

#include "engine/core/component.h"
#include "engine/core/ref.h"
#include "game/core/enums.h"

#include <any>
#include <array>
#include <cstring>
#include <functional>
#include <map>
#include <optional>
#include <stdexcept>
#include <string>
#include <type_traits>
#include <typeindex>
#include <vector>

namespace game {

/// What a raise carries: "spell" (game::Spell*), "attackVector" (engine::Vec2), "bonusType"
/// (BonusType). Events raised without parameters pass a null dictionary, not an empty one.
using ParamDict = std::map<std::string, std::any>;

/// The value under `key` as a T. Throws std::out_of_range naming the key when it is missing and
/// std::bad_any_cast when it holds another type, so a malformed raise fails at the raiser.
template <class T>
const T& Param(const ParamDict* params, const std::string& key) {
  if (params == nullptr) throw std::out_of_range("event parameter \"" + key + "\": no parameters");
  auto it = params->find(key);
  if (it == params->end()) throw std::out_of_range("event parameter \"" + key + "\" is missing");
  return std::any_cast<const T&>(it->second);
}

/// A subscription's callback, identified by its target object and method: two listeners made
/// separately for the same object and method compare equal, so unsubscribing needs no handle.
/// A component target is held by Ref: once it is destroyed the listener is skipped and dropped,
/// even when it never unsubscribed.
class Listener {
 public:
  using Fn = std::function<void(ParamDict*)>;

  template <class C>
  static Listener Of(C* target, void (C::*method)(ParamDict*)) {
    static_assert(sizeof(method) <= sizeof(MethodBytes), "member pointer larger than expected");
    Listener l;
    l.mTarget = target;
    l.mType = typeid(C);
    std::memcpy(l.mMethod.data(), &method, sizeof(method));
    if constexpr (std::is_base_of_v<engine::Tracked, C>) {
      engine::Ref<C> ref(target);
      l.mFn = [ref, method](ParamDict* p) {
        if (C* t = ref.get()) (t->*method)(p);
      };
      l.mAlive = [ref] { return static_cast<bool>(ref); };
    } else {
      l.mFn = [target, method](ParamDict* p) { (target->*method)(p); };
    }
    return l;
  }
  /// A callback with an explicit identity (`target`, `id`) for callers that are not methods.
  static Listener Custom(const void* target, int id, Fn fn) {
    Listener l;
    l.mTarget = target;
    l.mCustomId = id;
    l.mFn = std::move(fn);
    return l;
  }

  void operator()(ParamDict* params) const { mFn(params); }
  /// False once a component target has been destroyed.
  bool alive() const { return !mAlive || mAlive(); }
  friend bool operator==(const Listener& a, const Listener& b) {
    return a.mTarget == b.mTarget && a.mType == b.mType && a.mMethod == b.mMethod &&
           a.mCustomId == b.mCustomId;
  }

 private:
  using MethodBytes = std::array<unsigned char, 16>;
  Listener() = default;
  const void* mTarget = nullptr;
  std::type_index mType = typeid(void);
  MethodBytes mMethod{};
  int mCustomId = -1;
  Fn mFn;
  std::function<bool()> mAlive;  // empty: the target is not tracked
};

class EventManager : public engine::Component {
 public:
  /// The bus. Finds the active EventManager in the loaded scenes on first use (and again after
  /// the bus was destroyed), initialises it and keeps it across scene loads. Null, with an error
  /// on the console, when the scenes hold none.
  static EventManager* instance();

  /// Appends `listener` to the event's list; subscribing twice makes it run twice per raise.
  static void StartListening(Events eventName, Listener listener);
  /// Removes the last listener equal to `listener`. Does nothing when there is no live bus (it
  /// does not search, so shutdown order does not matter) or the listener is not there.
  static void StopListening(Events eventName, const Listener& listener);
  /// Calls every listener of the event in order with the same `params` (null for none), skipping
  /// and dropping those whose component is gone. A listener that throws stops the raise and the
  /// exception reaches the caller.
  static void TriggerEvent(Events eventName, ParamDict* params = nullptr);

  /// Creates the empty listener table unless it exists.
  void Init();

  /// Listeners per event; an entry stays (possibly empty) once created.
  std::optional<std::map<Events, std::vector<Listener>>> eventDictionary;

 private:
  static engine::Ref<EventManager>& StaticRef();
};

}  // namespace game
