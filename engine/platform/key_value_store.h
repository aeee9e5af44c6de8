// The persistent key-value store: strings and integers under string keys. A key holds the type it
// was last written with; reading it as the other type gives the caller's default, as if absent.
// Every set is committed before it returns and survives a crash of the process; Flush makes
// the sets durable against power loss too. Implementations are safe to call from any thread.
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
  /// A value of a type this store never writes (put into the file by another program): a REAL,
  /// a BLOB, an integer outside 32 bits. `description` says what it is, e.g. "a REAL (1.5)".
  struct Foreign {
    std::string description;
  };
  /// What a key holds: the last value written to it, with its type.
  using Value = std::variant<Foreign, std::string, int>;

  virtual ~KeyValueStore() = default;

  /// The string under `key`; `def` when the key is absent or holds an integer.
  std::string GetString(std::string_view key, std::string_view def = {}) const;
  /// The integer under `key`; `def` when the key is absent or holds a string.
  int GetInt(std::string_view key, int def = 0) const;
  /// Whether `key` holds a value of either type (an empty string counts).
  bool HasKey(std::string_view key) const { return Read(key).has_value(); }
  /// What `key` holds, with its type; nothing when absent.
  std::optional<Value> Lookup(std::string_view key) const { return Read(key); }
  /// A value's type for messages: "text", "an integer (5)", or a foreign value's description.
  static std::string Describe(const Value& value);

  /// Copies what `from` holds to `to` exactly as stored (type and bytes, also of a foreign
  /// value), replacing what `to` held; committed when this returns. False when `from` is absent.
  virtual bool CopyValue(std::string_view from, std::string_view to);

  /// Asks the store to put every set so far on disk (where it has one) in the background; sets
  /// are already safe from a crash of the process, this makes them safe from a power cut too.
  /// Returns at once; the game calls it at moments that matter (scene change, focus loss).
  virtual void Flush() {}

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
