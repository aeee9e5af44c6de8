#include "engine/platform/key_value_store.h"

namespace engine {

std::string KeyValueStore::GetString(std::string_view key, std::string_view def) const {
  auto value = Read(key);
  if (value) {
    if (auto* s = std::get_if<std::string>(&*value)) return std::move(*s);
  }
  return std::string(def);
}

int KeyValueStore::GetInt(std::string_view key, int def) const {
  auto value = Read(key);
  if (value) {
    if (auto* i = std::get_if<int>(&*value)) return *i;
  }
  return def;
}

}  // namespace engine
