// The persistent key-value store: strings and integers under string keys. A key holds the type it
// was last written with; reading it as the other type gives the caller's default, as if absent.
// Every set is committed before it returns. Implementations are safe to call from any thread.
// The store never interprets values: records are stored as JSON text by their owners.
#pragma once

#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <variant>

namespace engine {

/// A store that cannot be opened, read or written; the message names the file and the key.
class StoreError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

class KeyValueStore {
 public:
  /// What a key holds: the last value written to it, with its type. std::monostate stands for a
  /// value of a type this store never writes (put into the file by another program).
  using Value = std::variant<std::monostate, std::string, int>;

  virtual ~KeyValueStore() = default;

  /// The string under `key`; `def` when the key is absent or holds an integer.
  std::string GetString(std::string_view key, std::string_view def = {}) const;
  /// The integer under `key`; `def` when the key is absent or holds a string.
  int GetInt(std::string_view key, int def = 0) const;
  /// Whether `key` holds a value of either type (an empty string counts).
  bool HasKey(std::string_view key) const { return Read(key).has_value(); }

  /// Stores `value` under `key`, replacing whatever it held; committed when this returns.
  /// Throws StoreError naming the key when the write fails.
  void SetString(std::string_view key, std::string_view value) { WriteString(key, value); }
  void SetInt(std::string_view key, int value) { WriteInt(key, value); }
  /// Removes `key`; returns whether it held a value.
  bool DeleteKey(std::string_view key) { return Erase(key); }

 protected:
  virtual std::optional<Value> Read(std::string_view key) const = 0;
  virtual void WriteString(std::string_view key, std::string_view value) = 0;
  virtual void WriteInt(std::string_view key, int value) = 0;
  virtual bool Erase(std::string_view key) = 0;
};

}  // namespace engine
