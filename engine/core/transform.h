// Position, rotation and scale of an object, relative to its parent. World values are computed
// from the parent chain on demand, so they are always current; `version()` changes on every write
// to this transform or an ancestor, which lets physics resync only what moved. Main-thread only.
#pragma once

#include "engine/core/math.h"

#include <cstdint>
#include <string_view>
#include <vector>

namespace engine {

class Object;

enum class Space { World, Self };

class Transform {
 public:
  explicit Transform(Object& owner) : mOwner(&owner) {}
  Transform(const Transform&) = delete;
  Transform& operator=(const Transform&) = delete;

  Object& object() const { return *mOwner; }

  Vec3 localPosition() const { return mLocalPosition; }
  Quat localRotation() const { return mLocalRotation; }
  Vec3 localScale() const { return mLocalScale; }
  void SetLocalPosition(const Vec3& p);
  void SetLocalRotation(const Quat& r);
  void SetLocalScale(const Vec3& s);

  Vec3 position() const;
  Quat rotation() const;
  /// World scale, ignoring any rotation between the levels (like a lossy decomposition).
  Vec3 lossyScale() const;
  void SetPosition(const Vec3& p);
  void SetRotation(const Quat& r);
  void SetPositionAndRotation(const Vec3& p, const Quat& r);

  Vec3 eulerAngles() const { return ToEuler(rotation()); }
  void SetEulerAngles(const Vec3& degrees) { SetRotation(Euler(degrees)); }
  Vec3 localEulerAngles() const { return ToEuler(mLocalRotation); }
  void SetLocalEulerAngles(const Vec3& degrees) { SetLocalRotation(Euler(degrees)); }

  Vec3 forward() const { return rotation() * kForward; }
  Vec3 right() const { return rotation() * kRight; }
  Vec3 up() const { return rotation() * kUp; }

  void Translate(const Vec3& delta, Space space = Space::Self);
  void Rotate(const Vec3& eulerDegrees, Space space = Space::Self);
  /// Turns so that forward points at `target`.
  void LookAt(const Vec3& target, const Vec3& worldUp = kUp);

  Mat4 localToWorldMatrix() const;
  Mat4 worldToLocalMatrix() const { return glm::inverse(localToWorldMatrix()); }
  Vec3 TransformPoint(const Vec3& p) const;
  Vec3 InverseTransformPoint(const Vec3& p) const;
  Vec3 TransformDirection(const Vec3& d) const { return rotation() * d; }
  Vec3 InverseTransformDirection(const Vec3& d) const { return glm::inverse(rotation()) * d; }

  Transform* parent() const { return mParent; }
  /// Reparents; with `worldPositionStays` the world pose is kept, else the local one.
  /// A parent in another scene moves this object (and its children) into that scene.
  void SetParent(Transform* parent, bool worldPositionStays = true);
  Transform& root();
  std::size_t childCount() const { return mChildren.size(); }
  Transform* GetChild(std::size_t i) const { return mChildren.at(i); }
  const std::vector<Transform*>& children() const { return mChildren; }
  /// A child by name, or a path of names separated by '/'; null when absent.
  Transform* Find(std::string_view path) const;
  bool IsChildOf(const Transform& ancestor) const;

  /// Changes whenever this transform's world pose may have changed.
  std::uint64_t version() const;

 private:
  friend class Object;
  friend class Engine;
  static std::uint64_t NextVersion();
  void Touch() { mVersion = NextVersion(); }
  void DetachFromParent();

  Object* mOwner;
  Vec3 mLocalPosition{0};
  Quat mLocalRotation = kIdentity;
  Vec3 mLocalScale{1};
  Transform* mParent = nullptr;
  std::vector<Transform*> mChildren;
  std::uint64_t mVersion = NextVersion();
};

}  // namespace engine
