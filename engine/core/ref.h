// Weak references to objects and components. A Ref reads null once its target has been destroyed
// (at the end of the frame of a Destroy, or at once for DestroyImmediate and scene unloads), so a
// stale reference is detectable and never dangles. Reading a Ref is main-thread only.
#pragma once

#include <memory>
#include <type_traits>

namespace engine {

/// Base of everything a Ref can point at: carries the token that dies with it.
class Tracked {
 public:
  Tracked() : mLife(std::make_shared<char>(0)) {}
  Tracked(const Tracked&) = delete;
  Tracked& operator=(const Tracked&) = delete;
  virtual ~Tracked() = default;

 protected:
  /// Makes every Ref to this read null from now on, before the memory goes.
  void ReleaseRefs() { mLife.reset(); }

 private:
  template <class T>
  friend class Ref;
  std::shared_ptr<char> mLife;
};

template <class T>
class Ref {
 public:
  Ref() = default;
  Ref(std::nullptr_t) {}
  Ref(T* target) {  // NOLINT: implicit like a pointer
    if (target != nullptr) {
      const Tracked* tracked = target;
      if (tracked->mLife) {
        mTarget = target;
        mLife = tracked->mLife;
      }
    }
  }
  Ref(T& target) : Ref(&target) {}  // NOLINT
  template <class U, class = std::enable_if_t<std::is_convertible_v<U*, T*>>>
  Ref(const Ref<U>& other) : Ref(other.get()) {}  // NOLINT

  /// The target, or null once it has been destroyed.
  T* get() const { return mLife.expired() ? nullptr : mTarget; }
  T* operator->() const { return get(); }
  T& operator*() const { return *get(); }
  explicit operator bool() const { return get() != nullptr; }

  friend bool operator==(const Ref& a, const Ref& b) { return a.get() == b.get(); }
  friend bool operator==(const Ref& a, const T* b) { return a.get() == b; }

 private:
  T* mTarget = nullptr;
  std::weak_ptr<char> mLife;
};

}  // namespace engine
