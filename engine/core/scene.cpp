/*
 * Owns a scene's objects and passes that ownership between scenes: Take removes an object from one
 * list, and Adopt appends it to another and repoints its scene.
 */
#include "engine/core/scene.h"

#include "engine/core/engine.h"

#include <algorithm>
#include <cassert>

namespace engine {

Scene::Scene(Engine& engine, std::string name) : mEngine(engine), mName(std::move(name)) {}

Scene::~Scene() {
  // SceneManager destroys objects properly (callbacks, Refs) before dropping a scene.
  assert(mObjects.empty() && "scene dropped with live objects");
}

Object& Scene::CreateObject(std::string name, Transform* parent) {
  // Object's constructor is private and open to its friends, so make_unique could not call it.
  mObjects.push_back(std::unique_ptr<Object>(new Object(*this, std::move(name))));
  Object& o = *mObjects.back();
  if (parent) o.transform().SetParent(parent, false);
  return o;
}

std::vector<Object*> Scene::GetRootGameObjects() const {
  std::vector<Object*> roots;
  for (auto& o : mObjects) {
    if (o->transform().parent() == nullptr) roots.push_back(o.get());
  }
  return roots;
}

std::unique_ptr<Object> Scene::Take(Object& o) {
  auto it =
      std::find_if(mObjects.begin(), mObjects.end(), [&](const auto& p) { return p.get() == &o; });
  assert(it != mObjects.end());
  // Moved out before the erase, which would otherwise destroy the object along with its slot.
  auto owned = std::move(*it);
  mObjects.erase(it);
  return owned;
}

void Scene::Adopt(std::unique_ptr<Object> o) {
  o->mScene = this;
  mObjects.push_back(std::move(o));
}

}  // namespace engine
