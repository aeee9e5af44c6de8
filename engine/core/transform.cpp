/*
 * Stores only local pose and derives world values by walking up the parent chain, so moving a
 * parent needs no update of its children. World setters convert into the parent's space and go
 * through the local setters, which stamp a new version. SetParent keeps both sides of the parent
 * and child links in step and tells the owning object.
 */
#include "engine/core/transform.h"

#include "engine/core/object.h"

#include <algorithm>
#include <atomic>

namespace engine {

void Transform::SetLocalPosition(const Vec3& p) {
  mLocalPosition = p;
  Touch();
}
void Transform::SetLocalRotation(const Quat& r) {
  // Normalised so that repeated rotation products do not drift away from unit length.
  mLocalRotation = glm::normalize(r);
  Touch();
}
void Transform::SetLocalScale(const Vec3& s) {
  mLocalScale = s;
  Touch();
}

Mat4 Transform::localToWorldMatrix() const {
  // Applied right to left: scale, rotate, translate. With scale 2 and position (5,0,0), the local
  // point (1,0,0) lands at (7,0,0) when unrotated.
  Mat4 local = glm::translate(Mat4(1), mLocalPosition) * glm::mat4_cast(mLocalRotation) *
               glm::scale(Mat4(1), mLocalScale);
  return mParent ? mParent->localToWorldMatrix() * local : local;
}

Vec3 Transform::position() const {
  return mParent ? mParent->TransformPoint(mLocalPosition) : mLocalPosition;
}

Quat Transform::rotation() const {
  return mParent ? mParent->rotation() * mLocalRotation : mLocalRotation;
}

Vec3 Transform::lossyScale() const {
  return mParent ? mParent->lossyScale() * mLocalScale : mLocalScale;
}

Vec3 Transform::TransformPoint(const Vec3& p) const {
  return Vec3(localToWorldMatrix() * Vec4(p, 1));
}

Vec3 Transform::InverseTransformPoint(const Vec3& p) const {
  return Vec3(worldToLocalMatrix() * Vec4(p, 1));
}

void Transform::SetPosition(const Vec3& p) {
  SetLocalPosition(mParent ? mParent->InverseTransformPoint(p) : p);
}

void Transform::SetRotation(const Quat& r) {
  // Solves parent * local = r for the local rotation.
  SetLocalRotation(mParent ? glm::inverse(mParent->rotation()) * r : r);
}

void Transform::SetPositionAndRotation(const Vec3& p, const Quat& r) {
  SetPosition(p);
  SetRotation(r);
}

void Transform::Translate(const Vec3& delta, Space space) {
  SetPosition(position() + (space == Space::Self ? rotation() * delta : delta));
}

void Transform::Rotate(const Vec3& eulerDegrees, Space space) {
  const Quat q = Euler(eulerDegrees);
  if (space == Space::Self) {
    // Multiplying on the right turns about the transform's own axes; on the left, as below, about
    // the world's.
    SetLocalRotation(mLocalRotation * q);
  } else {
    SetRotation(q * rotation());
  }
}

void Transform::LookAt(const Vec3& target, const Vec3& worldUp) {
  const Vec3 dir = target - position();
  // A target at this position gives no direction, so the rotation is left as it is.
  if (glm::length(dir) < 1e-6f) return;
  SetRotation(LookRotation(dir, worldUp));
}

void Transform::DetachFromParent() {
  if (!mParent) return;
  auto& siblings = mParent->mChildren;
  siblings.erase(std::remove(siblings.begin(), siblings.end(), this), siblings.end());
  mParent = nullptr;
}

void Transform::SetParent(Transform* parent, bool worldPositionStays) {
  if (parent == mParent) return;
  // Refuse cycles: a transform cannot sit under its own descendant.
  for (Transform* p = parent; p; p = p->mParent) {
    if (p == this) return;
  }
  // World values must be read before detaching, because they depend on the old parent chain.
  const Vec3 worldPos = position();
  const Quat worldRot = rotation();
  const Vec3 worldScale = lossyScale();
  DetachFromParent();
  mParent = parent;
  if (parent) parent->mChildren.push_back(this);
  if (worldPositionStays) {
    SetPosition(worldPos);
    SetRotation(worldRot);
    const Vec3 ps = parent ? parent->lossyScale() : Vec3{1};
    // World scale 6 under a parent of scale 2 gives local scale 3. The floor avoids dividing by
    // zero under a parent scaled to zero.
    SetLocalScale(worldScale / glm::max(ps, Vec3{1e-6f}));
  }
  // Needed when the local pose is kept: no setter has run, yet the world pose may have changed.
  Touch();
  mOwner->OnParentChanged();
}

Transform& Transform::root() {
  Transform* t = this;
  while (t->mParent) t = t->mParent;
  return *t;
}

Transform* Transform::Find(std::string_view path) const {
  const auto slash = path.find('/');
  const std::string_view head = path.substr(0, slash);
  for (Transform* c : mChildren) {
    if (c->object().name() == head) {
      if (slash == std::string_view::npos) return c;
      // Siblings may share a name, so if the rest of the path is not under this one, the search
      // goes on to the next match.
      if (Transform* found = c->Find(path.substr(slash + 1))) return found;
    }
  }
  return nullptr;
}

bool Transform::IsChildOf(const Transform& ancestor) const {
  // The walk starts at this transform, so it counts as a child of itself.
  for (const Transform* p = this; p; p = p->mParent) {
    if (p == &ancestor) return true;
  }
  return false;
}

std::uint64_t Transform::NextVersion() {
  // Every write takes a value larger than all before it, so the largest along a chain changes
  // whenever anything on the chain (or the chain itself) changes.
  static std::atomic<std::uint64_t> counter{1};
  return counter.fetch_add(1, std::memory_order_relaxed) + 1;
}

std::uint64_t Transform::version() const {
  std::uint64_t v = mVersion;
  // With own version 7 and a parent at 12 the result is 12; a later write to either takes a number
  // above 12 and shows up here.
  for (const Transform* p = mParent; p; p = p->mParent) v = std::max(v, p->mVersion);
  return v;
}

}  // namespace engine
