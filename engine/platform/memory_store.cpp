/*
 * Each operation holds the one mutex for its whole body, so threads take turns on the map.
 */
#include "engine/platform/memory_store.h"

namespace engine {

std::optional<KeyValueStore::Value> MemoryStore::Read(std::string_view key) const {
  std::lock_guard lock(mMutex);
  auto it = mValues.find(key);
  if (it == mValues.end()) return std::nullopt;
  // The result is copied before the lock is released, so later writes cannot change it.
  return it->second;
}

void MemoryStore::WriteString(std::string_view key, std::string_view value) {
  std::lock_guard lock(mMutex);
  // Replaces the whole variant, so a key that held an integer now holds text.
  mValues.insert_or_assign(std::string(key), Value(std::string(value)));
}

void MemoryStore::WriteInt(std::string_view key, int value) {
  std::lock_guard lock(mMutex);
  mValues.insert_or_assign(std::string(key), Value(value));
}

bool MemoryStore::Erase(std::string_view key) {
  std::lock_guard lock(mMutex);
  auto it = mValues.find(key);
  if (it == mValues.end()) return false;
  mValues.erase(it);
  return true;
}

}  // namespace engine
