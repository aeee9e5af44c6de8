// Templates: named builders that configure a fresh object (components, fields, children), so a
// kind of object is described once and instantiated many times. Resources maps paths to
// templates and to shared definition assets, as the game's resource folders do.
#pragma once

#include "engine/core/math.h"

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <typeindex>

namespace engine {

class Object;
class Transform;

struct Template {
  std::string name;
  std::function<void(Object&)> build;
};

/// Makes an object from `t` in the active scene at `position`/`rotation` (world), under `parent`.
/// Its components are awoken after the whole template is built.
Object& Instantiate(const Template& t, const Vec3& position, const Quat& rotation,
                    Transform* parent = nullptr);
/// Makes an object from `t` under `parent` at the template's own local pose.
Object& Instantiate(const Template& t, Transform* parent = nullptr);

class Resources {
 public:
  void AddTemplate(const std::string& path, Template t);
  /// Null when no template has that path.
  const Template* LoadTemplate(const std::string& path) const;

  template <class T>
  void AddAsset(const std::string& path, std::shared_ptr<T> asset) {
    mAssets.insert_or_assign(path, Asset{typeid(T), std::move(asset)});
  }
  /// The asset at `path` if it is a T; null when missing or of another kind.
  template <class T>
  T* Load(const std::string& path) const {
    auto it = mAssets.find(path);
    if (it == mAssets.end() || it->second.type != typeid(T)) return nullptr;
    return static_cast<T*>(it->second.ptr.get());
  }
  /// Shared ownership of the asset, for holders that outlive a scene.
  template <class T>
  std::shared_ptr<T> LoadShared(const std::string& path) const {
    auto it = mAssets.find(path);
    if (it == mAssets.end() || it->second.type != typeid(T)) return nullptr;
    return std::static_pointer_cast<T>(it->second.ptr);
  }

 private:
  struct Asset {
    std::type_index type;
    std::shared_ptr<void> ptr;
  };
  std::map<std::string, Template> mTemplates;
  std::map<std::string, Asset> mAssets;
};

}  // namespace engine
