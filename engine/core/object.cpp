#include "engine/core/object.h"

#include "engine/core/engine.h"
#include "engine/core/scene.h"

#include <stdexcept>

namespace engine {

Object::Object(Scene& scene, std::string name) : mName(std::move(name)), mScene(&scene) {}

Object::~Object() { ReleaseRefs(); }

Engine& Object::engine() const { return mScene->engine(); }

bool Object::activeInHierarchy() const {
  for (const Transform* t = &mTransform; t; t = t->parent()) {
    if (!t->object().mActiveSelf) return false;
  }
  return true;
}

namespace {

// Visits `o` and the descendants whose active state follows it (those active themselves).
template <class F>
void ForSubtreeFollowing(Object& o, F&& f) {
  f(o);
  for (Transform* child : o.transform().children()) {
    if (child->object().activeSelf()) ForSubtreeFollowing(child->object(), f);
  }
}

}  // namespace

void Object::SetActive(bool active) {
  if (active == mActiveSelf) return;
  const bool wasActive = activeInHierarchy();
  mActiveSelf = active;
  const bool nowActive = activeInHierarchy();
  if (wasActive == nowActive) return;
  Engine& e = engine();
  ForSubtreeFollowing(*this, [&](Object& o) {
    // Index loop: a callback may add components to the object being visited.
    for (std::size_t i = 0; i < o.mComponents.size(); ++i) {
      Component& c = *o.mComponents[i];
      if (nowActive) {
        e.ActivateComponent(c);
      } else {
        e.DeactivateComponent(c);
      }
    }
  });
}

void Object::Attach(std::unique_ptr<Component> c) {
  c->mObject = this;
  Component& ref = *c;
  mComponents.push_back(std::move(c));
  Engine& e = engine();
  e.RegisterComponent(ref);
  if (!mScene->isLoaded()) return;  // the scene wakes everything when it is activated
  if (e.inActivationBatch()) {
    e.DeferActivation(ref);
  } else {
    e.ActivateComponent(ref);
  }
}

void Object::MoveSubtreeTo(Scene& target) {
  ForEachInSubtree([&target](Object& o) {
    if (o.mScene != &target) target.Adopt(o.mScene->Take(o));
  });
}

void Object::OnParentChanged() {
  // An object lives in its parent's scene: follow the new parent there, with the subtree.
  Transform* parent = mTransform.parent();
  if (parent && &parent->object().scene() != mScene) MoveSubtreeTo(parent->object().scene());
}

namespace {

// Active objects of the loaded scenes that are not on their way out and satisfy `match`, in scene
// order; stops at the first when `first` is set.
template <class Match>
std::vector<Object*> FindLoaded(Match&& match, bool first) {
  std::vector<Object*> out;
  for (Scene* s : Engine::current().scenes().loadedScenes()) {
    for (auto& o : s->objects()) {
      if (o->isDestroying() || !match(*o) || !o->activeInHierarchy()) continue;
      out.push_back(o.get());
      if (first) return out;
    }
  }
  return out;
}

Object* FirstOrNull(const std::vector<Object*>& found) {
  return found.empty() ? nullptr : found.front();
}

}  // namespace

Object* Object::Find(std::string_view name) {
  return FirstOrNull(FindLoaded([name](const Object& o) { return o.name() == name; }, true));
}

Object* Object::FindWithTag(std::string_view tag) {
  return FirstOrNull(FindLoaded([tag](const Object& o) { return o.tag == tag; }, true));
}

std::vector<Object*> Object::FindGameObjectsWithTag(std::string_view tag) {
  return FindLoaded([tag](const Object& o) { return o.tag == tag; }, false);
}

Object& Object::Create(std::string name) {
  Scene* scene = Engine::current().scenes().creationScene();
  if (scene == nullptr)
    throw std::logic_error("Object::Create(\"" + name + "\"): no scene is loaded");
  return scene->CreateObject(std::move(name));
}

void Destroy(Object& object, float delaySeconds) {
  object.engine().MarkForDestroy(object, delaySeconds);
}

void Destroy(Component& component, float delaySeconds) {
  component.object().engine().MarkForDestroy(component, delaySeconds);
}

void DestroyImmediate(Object& object) { object.engine().DestroyObjectNow(object); }

void DontDestroyOnLoad(Object& object) {
  Object& root = object.transform().root().object();
  root.MoveSubtreeTo(root.engine().scenes().persistentScene());
}

}  // namespace engine
