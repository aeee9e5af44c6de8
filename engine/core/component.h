// Components: the behaviour attached to objects. The engine calls the virtual callbacks on the
// main thread in its frame order: Awake and OnEnable when the component becomes active, Start
// before its first Update (the frame after it was made), then Update/FixedUpdate/LateUpdate/OnGUI,
// and OnDisable/OnDestroy on the way out. An exception escaping a callback is logged and the frame
// goes on. Invokes and routines belong to the component and end with it.
#pragma once

#include "engine/core/clock.h"
#include "engine/core/ref.h"
#include "engine/core/routine.h"
#include "engine/core/task_pool.h"

#include <array>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <type_traits>
#include <typeindex>

namespace engine {

class Object;
class Transform;
class Component;
class MainThreadQueue;
class Collider;
struct ControllerColliderHit;

/// Identifies a method for Invoke/CancelInvoke: its class and the bytes of its member pointer.
struct InvokeKey {
  std::type_index type = typeid(void);
  std::array<unsigned char, 16> bytes{};

  template <class C>
  static InvokeKey Of(void (C::*method)()) {
    static_assert(sizeof(method) <= 16, "member function pointer larger than expected");
    InvokeKey k;
    k.type = typeid(C);
    std::memcpy(k.bytes.data(), &method, sizeof(method));
    return k;
  }
  friend bool operator==(const InvokeKey&, const InvokeKey&) = default;
};

/// Posts work to the main thread on behalf of one component, from any thread: the work runs only
/// if the component still lives when the queue reaches it, inside the engine's exception guard.
/// Made on the main thread (Component::MakeBoundPoster); copies are cheap and thread-safe. Posts
/// after the engine has gone are dropped.
class BoundPoster {
 public:
  BoundPoster() = default;
  /// Thread-safe.
  void Post(std::function<void()> work) const;
  explicit operator bool() const { return !mQueue.expired(); }

 private:
  friend class Component;
  std::weak_ptr<MainThreadQueue> mQueue;
  Ref<Component> mTarget;
};

class Component : public Tracked {
 public:
  ~Component() override;

  Object& object() const { return *mObject; }
  Transform& transform() const;
  const std::string& name() const;

  bool enabled() const { return mEnabled; }
  /// Enabling or disabling calls OnEnable/OnDisable when the object is active.
  void SetEnabled(bool enabled);
  bool isActiveAndEnabled() const;
  /// Whether Start has run (or is running).
  bool started() const { return mStarted; }

  template <class T>
  T* GetComponent() const;
  template <class T>
  T* GetComponentInChildren(bool includeInactive = false) const;
  template <class T>
  T* GetComponentInParent() const;

  /// Calls `method` after `seconds` of game time, once.
  template <class C>
  void Invoke(void (C::*method)(), float seconds) {
    ScheduleInvoke(InvokeKey::Of(method), Bind(method), seconds, -1);
  }
  /// Calls `method` after `first` seconds, then every `every` seconds.
  template <class C>
  void InvokeRepeating(void (C::*method)(), float first, float every) {
    ScheduleInvoke(InvokeKey::Of(method), Bind(method), first, every);
  }
  template <class C>
  void CancelInvoke(void (C::*method)()) {
    const InvokeKey key = InvokeKey::Of(method);
    CancelInvokes(&key);
  }
  /// Cancels every pending invoke of this component.
  void CancelInvoke() { CancelInvokes(nullptr); }
  template <class C>
  bool IsInvoking(void (C::*method)()) const {
    const InvokeKey key = InvokeKey::Of(method);
    return HasInvokes(&key);
  }
  bool IsInvoking() const { return HasInvokes(nullptr); }

  /// Runs `routine` now until its first wait; the engine resumes it afterwards.
  RoutineHandle StartCoroutine(Routine routine);
  void StopCoroutine(RoutineHandle handle);
  void StopAllCoroutines();

  /// Main thread. Runs `work` from the main-thread queue (after this frame's Update, or the next
  /// frame's when the queue is draining) if this component still lives then; exceptions are caught
  /// and logged like any engine callback's.
  void PostBound(std::function<void()> work);
  /// Main thread. After `delay` on the engine clock (a task-pool delay), runs `work` as PostBound
  /// does. Cancelled when this component is destroyed or the returned source is cancelled; a
  /// cancellation that arrives after the delay but before the main thread runs it still holds.
  CancellationSource PostDelayed(Duration delay, std::function<void()> work);
  /// Main thread. A handle for completions that arrive on other threads (sockets, HTTP tasks).
  BoundPoster MakeBoundPoster();

  // Engine callbacks. Override what the component needs; the engine calls them, nothing else
  // should.
  virtual void Awake() {}
  virtual void OnEnable() {}
  virtual void Start() {}
  virtual void FixedUpdate() {}
  virtual void Update() {}
  virtual void LateUpdate() {}
  virtual void OnGUI() {}
  virtual void OnDisable() {}
  virtual void OnDestroy() {}
  virtual void OnApplicationFocus(bool /*hasFocus*/) {}
  virtual void OnTriggerEnter(Collider& /*other*/) {}
  virtual void OnTriggerStay(Collider& /*other*/) {}
  virtual void OnTriggerExit(Collider& /*other*/) {}
  virtual void OnControllerColliderHit(const ControllerColliderHit& /*hit*/) {}
  virtual void OnParticleCollision(Object& /*other*/) {}

 protected:
  Component() = default;

 private:
  friend class Object;
  friend class Engine;

  template <class C>
  std::function<void()> Bind(void (C::*method)()) {
    static_assert(std::is_base_of_v<Component, C>, "Invoke needs a method of a component");
    return [self = static_cast<C*>(this), method] { (self->*method)(); };
  }
  void ScheduleInvoke(const InvokeKey& key, std::function<void()> fn, float first, float every);
  void CancelInvokes(const InvokeKey* key);
  bool HasInvokes(const InvokeKey* key) const;
  /// Cancels every pending PostDelayed; the engine calls it when the component is destroyed.
  void CancelDelayedPosts();

  Object* mObject = nullptr;
  std::size_t mIndex = 0;  // slot in the engine's component list
  bool mEnabled = true;
  bool mAwoken = false;
  bool mEnableCalled = false;  // OnEnable delivered and OnDisable not yet
  bool mStarted = false;
  bool mStartQueued = false;
  bool mDestroyed = false;                        // OnDestroy delivered or on its way
  std::vector<CancellationSource> mDelayedPosts;  // not yet run, not yet cancelled
};

}  // namespace engine
