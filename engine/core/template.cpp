/*
 * Builds objects from templates inside an activation batch, so components wake only once the
 * object is complete, and stores templates by path.
 */
#include "engine/core/template.h"

#include "engine/core/engine.h"

#include <stdexcept>

namespace engine {
namespace {

// Closing the batch in the destructor keeps begin and end paired even when a builder throws.
struct BatchGuard {
  Engine& engine;
  explicit BatchGuard(Engine& e) : engine(e) { engine.BeginActivationBatch(); }
  ~BatchGuard() { engine.EndActivationBatch(); }
};

Object& Build(const Template& t, Transform* parent) {
  Engine& e = Engine::current();
  // A parent decides the scene, even while another scene is being built.
  Scene* scene = parent ? &parent->object().scene() : e.scenes().creationScene();
  if (scene == nullptr) {
    throw std::logic_error("Instantiate(\"" + t.name + "\"): no scene is loaded");
  }
  Object& o = scene->CreateObject(t.name, parent);
  if (t.build) t.build(o);
  return o;
}

}  // namespace

Object& Instantiate(const Template& t, const Vec3& position, const Quat& rotation,
                    Transform* parent) {
  BatchGuard batch(Engine::current());
  Object& o = Build(t, parent);
  // Set after the builder, so it overrides any root pose the template chose, yet before the batch
  // ends.
  o.transform().SetPositionAndRotation(position, rotation);
  return o;
}

Object& Instantiate(const Template& t, Transform* parent) {
  BatchGuard batch(Engine::current());
  return Build(t, parent);
}

void Resources::AddTemplate(const std::string& path, Template t) {
  mTemplates[path] = std::move(t);
}

const Template* Resources::LoadTemplate(const std::string& path) const {
  auto it = mTemplates.find(path);
  return it == mTemplates.end() ? nullptr : &it->second;
}

}  // namespace engine
