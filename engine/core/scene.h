// A scene: a named set of objects built by its registered builder. The scene owns its objects;
// unloading it destroys them all. Main-thread only.
#pragma once

#include "engine/core/object.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace engine {

class Engine;

class Scene {
 public:
  Scene(Engine& engine, std::string name);
  ~Scene();
  Scene(const Scene&) = delete;
  Scene& operator=(const Scene&) = delete;

  const std::string& name() const { return mName; }
  /// True once its objects are awake and it takes part in frames and lookups.
  bool isLoaded() const { return mLoaded; }
  Engine& engine() const { return mEngine; }

  /// A new object in this scene, optionally under `parent`.
  Object& CreateObject(std::string name, Transform* parent = nullptr);
  std::vector<Object*> GetRootGameObjects() const;
  const std::vector<std::unique_ptr<Object>>& objects() const { return mObjects; }

 private:
  friend class Engine;
  friend class SceneManager;
  friend class Object;

  std::unique_ptr<Object> Take(Object& o);
  void Adopt(std::unique_ptr<Object> o);

  Engine& mEngine;
  std::string mName;
  std::vector<std::unique_ptr<Object>> mObjects;
  bool mLoaded = false;
};

using SceneBuilder = std::function<void(Scene&)>;

}  // namespace engine
