// An in-memory key-value store for tests and runs that keep nothing on disk. Same semantics as the
// SQLite store (type per key, defaults on mismatch); contents end with the object. Thread-safe.
#pragma once

#include "engine/platform/key_value_store.h"

#include <map>
#include <mutex>

namespace engine {

class MemoryStore final : public KeyValueStore {
 public:
  MemoryStore() = default;

 protected:
  std::optional<Value> Read(std::string_view key) const override;
  void WriteString(std::string_view key, std::string_view value) override;
  void WriteInt(std::string_view key, int value) override;
  bool Erase(std::string_view key) override;

 private:
  mutable std::mutex mMutex;  // guards mValues
  std::map<std::string, Value, std::less<>> mValues;
};

}  // namespace engine
