// A key-value store whose writes can be refused as a full disk refuses them: the store's own
// StoreError with SQLite's reason, and what it held before left as it was.
#pragma once

#include "engine/platform/key_value_store.h"
#include "engine/platform/memory_store.h"

#include <atomic>
#include <string>

namespace testing_support {

class RefusingStore final : public engine::KeyValueStore {
 public:
  /// While true every write and delete fails.
  std::atomic<bool> full{false};
  /// Writes refused so far.
  std::atomic<int> refused{0};

  bool CopyValue(std::string_view from, std::string_view to) override {
    Check(from);
    return mValues.CopyValue(from, to);
  }

 protected:
  std::optional<Value> Read(std::string_view key) const override { return mValues.Lookup(key); }
  void WriteString(std::string_view key, std::string_view value) override {
    Check(key);
    mValues.SetString(key, value);
  }
  void WriteInt(std::string_view key, int value) override {
    Check(key);
    mValues.SetInt(key, value);
  }
  bool Erase(std::string_view key) override {
    Check(key);
    return mValues.DeleteKey(key);
  }

 private:
  void Check(std::string_view key) {
    if (!full) return;
    ++refused;
    throw engine::StoreError("cannot write key \"" + std::string(key) +
                             "\" in the key-value store \"profile.db\": database or disk is full");
  }

  engine::MemoryStore mValues;
};

}  // namespace testing_support
