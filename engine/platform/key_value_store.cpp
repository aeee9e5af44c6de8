/*
 * Typed reads and a generic copy, built on the virtual Read, WriteString and WriteInt that each
 * store supplies.
 */
#include "engine/platform/key_value_store.h"

namespace engine {

std::string KeyValueStore::GetString(std::string_view key, std::string_view def) const {
  auto value = Read(key);
  if (value) {
    // Moves from the local result of Read, not from the store's value.
    if (auto* s = std::get_if<std::string>(&*value)) return std::move(*s);
  }
  return std::string(def);
}

int KeyValueStore::GetInt(std::string_view key, int def) const {
  auto value = Read(key);
  if (value) {
    // Types are not converted: a key holding the text "5" gives `def`, not 5.
    if (auto* i = std::get_if<int>(&*value)) return *i;
  }
  return def;
}

std::string KeyValueStore::Describe(const Value& value) {
  if (const auto* f = std::get_if<Foreign>(&value)) return f->description;
  if (const auto* i = std::get_if<int>(&value)) return "an integer (" + std::to_string(*i) + ")";
  return "text";
}

// The value is held locally before the write, so copying a key onto itself rewrites the same
// value.
bool KeyValueStore::CopyValue(std::string_view from, std::string_view to) {
  auto value = Read(from);
  if (!value) return false;
  if (const auto* s = std::get_if<std::string>(&*value)) {
    WriteString(to, *s);
  } else if (const auto* i = std::get_if<int>(&*value)) {
    WriteInt(to, *i);
  } else {
    // Only a store that can hold foreign values has them; it overrides this with an exact copy.
    throw StoreError("cannot copy \"" + std::string(from) + "\": it holds " + Describe(*value));
  }
  return true;
}

}  // namespace engine
