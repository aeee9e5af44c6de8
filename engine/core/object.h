// Scene objects: a name, tag, layer, active flag, a Transform and components. Objects are owned
// by their scene; hold a Ref<Object> (never a raw pointer) across frames. Destroy() takes effect
// at the end of the frame (or after a delay); lookups skip objects already marked for it.
// Main-thread only.
#pragma once

#include "engine/core/component.h"
#include "engine/core/transform.h"

#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace engine {

class Scene;
class Engine;
class Object;

void DontDestroyOnLoad(Object& object);

class Object : public Tracked {
 public:
  ~Object() override;

  const std::string& name() const { return mName; }
  void SetName(std::string name) { mName = std::move(name); }
  std::string tag = "Untagged";
  /// Physics layer, 0-31 (names come from the engine's layer table).
  int layer = 0;
  bool CompareTag(std::string_view t) const { return tag == t; }

  Transform& transform() { return mTransform; }
  const Transform& transform() const { return mTransform; }
  Scene& scene() const { return *mScene; }
  Engine& engine() const;

  bool activeSelf() const { return mActiveSelf; }
  bool activeInHierarchy() const;
  /// Activation reaches the children: components whose object becomes active in the hierarchy
  /// get Awake (first time) and OnEnable; those that stop being active get OnDisable.
  void SetActive(bool active);
  /// True once Destroy() has been called on it (or an ancestor).
  bool isDestroying() const { return mDestroying; }

  /// Adds a component built from `args`. It is awoken and enabled at once when the object is
  /// active (after the whole object is built, inside Instantiate and scene loads).
  template <class T, class... A>
  T& AddComponent(A&&... args) {
    static_assert(std::is_base_of_v<Component, T>, "AddComponent needs a Component");
    auto c = std::make_unique<T>(std::forward<A>(args)...);
    T& ref = *c;
    Attach(std::move(c));
    return ref;
  }
  template <class T>
  T* GetComponent() const {
    for (auto& c : mComponents) {
      if (c->mDestroyed) continue;
      if (auto* t = dynamic_cast<T*>(c.get())) return t;
    }
    return nullptr;
  }
  template <class T>
  std::vector<T*> GetComponents() const {
    std::vector<T*> out;
    for (auto& c : mComponents) {
      if (c->mDestroyed) continue;
      if (auto* t = dynamic_cast<T*>(c.get())) out.push_back(t);
    }
    return out;
  }
  /// This object first, then its descendants depth first.
  template <class T>
  T* GetComponentInChildren(bool includeInactive = false) const {
    if (!includeInactive && !activeInHierarchy()) return nullptr;
    if (T* t = GetComponent<T>()) return t;
    for (Transform* child : mTransform.children()) {
      if (T* t = child->object().GetComponentInChildren<T>(includeInactive)) return t;
    }
    return nullptr;
  }
  template <class T>
  std::vector<T*> GetComponentsInChildren(bool includeInactive = false) const {
    std::vector<T*> out;
    CollectInChildren(out, includeInactive);
    return out;
  }
  template <class T>
  T* GetComponentInParent() const {
    for (const Transform* t = &mTransform; t; t = t->parent()) {
      if (T* c = t->object().GetComponent<T>()) return c;
    }
    return nullptr;
  }
  const std::vector<std::unique_ptr<Component>>& components() const { return mComponents; }
  /// Calls `f` on this object and every descendant (children are read after `f` ran on their
  /// parent, so `f` may change the object's scene but not its children).
  template <class F>
  void ForEachInSubtree(F&& f) {
    std::vector<Object*> stack{this};
    while (!stack.empty()) {
      Object* o = stack.back();
      stack.pop_back();
      f(*o);
      for (Transform* child : o->mTransform.children()) stack.push_back(&child->object());
    }
  }

  /// The first active object with this name in the loaded scenes, or null.
  static Object* Find(std::string_view name);
  /// The first active object with this tag, or null.
  static Object* FindWithTag(std::string_view tag);
  static std::vector<Object*> FindGameObjectsWithTag(std::string_view tag);
  /// A new empty object in the active scene (or the scene being built).
  static Object& Create(std::string name);

 private:
  friend class Scene;
  friend class Engine;
  friend class Transform;
  friend class SceneManager;
  Object(Scene& scene, std::string name);

  friend void DontDestroyOnLoad(Object& object);
  void Attach(std::unique_ptr<Component> c);
  void OnParentChanged();
  void MoveSubtreeTo(Scene& target);
  template <class T>
  void CollectInChildren(std::vector<T*>& out, bool includeInactive) const {
    if (!includeInactive && !activeInHierarchy()) return;
    auto mine = GetComponents<T>();
    out.insert(out.end(), mine.begin(), mine.end());
    for (Transform* child : mTransform.children()) {
      child->object().CollectInChildren(out, includeInactive);
    }
  }

  std::string mName;
  Transform mTransform{*this};
  Scene* mScene;
  std::vector<std::unique_ptr<Component>> mComponents;
  bool mActiveSelf = true;
  bool mDestroying = false;
};

/// Marks `object` (and its children) for destruction at the end of this frame, or after
/// `delaySeconds` of game time.
void Destroy(Object& object, float delaySeconds = 0);
void Destroy(Component& component, float delaySeconds = 0);
/// Destroys now: OnDisable/OnDestroy run and every Ref reads null when this returns.
void DestroyImmediate(Object& object);
/// Keeps the object's root (and everything under it) across scene loads.
void DontDestroyOnLoad(Object& object);

template <class T>
T* Component::GetComponent() const {
  return mObject->GetComponent<T>();
}
template <class T>
T* Component::GetComponentInChildren(bool includeInactive) const {
  return mObject->GetComponentInChildren<T>(includeInactive);
}
template <class T>
T* Component::GetComponentInParent() const {
  return mObject->GetComponentInParent<T>();
}

}  // namespace engine
