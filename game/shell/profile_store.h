// Access to the player's profile keys in the engine's key-value store. Reads tell an absent key
// from one whose value cannot be read (wrong type or form); a key that could not be read is
// reported on the console by name and remembered, so that defaults are never written over it.
// Only a change the player makes replaces it, and the unreadable value is first kept under
// "<key>.unreadable" so that nothing stored is lost.
//
// A save the store refuses (a full disk, the profile folder removed while the game runs) never
// stops the game: the value stays in memory and is kept as pending, the player is told once on
// screen that progress cannot be saved, and the pending values are written again every few
// seconds and before each later save, until the store takes them. What the store already holds
// stays as it was. Main-thread only.
#pragma once

#include "engine/platform/json.h"
#include "engine/platform/key_value_store.h"

#include <optional>
#include <set>
#include <stdexcept>
#include <string>
#include <string_view>
#include <variant>

namespace game {

/// A stored value of the wrong type or form; the message names the key.
class UnreadableValue : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

class ProfileStore {
 public:
  /// The engine's store; throws std::logic_error when none is installed.
  static engine::KeyValueStore& Store();

  /// The text under `key`; nullopt when absent. Throws UnreadableValue when it holds an integer.
  static std::optional<std::string> ReadText(std::string_view key);
  /// The integer under `key`; nullopt when absent. Throws UnreadableValue when it holds text.
  static std::optional<int> ReadInt(std::string_view key);
  /// The JSON value under `key`; nullopt when absent or empty. Throws UnreadableValue when the
  /// text is not JSON of T's form (the message says where).
  template <class T>
  static std::optional<T> ReadJson(std::string_view key) {
    auto text = ReadText(key);
    if (!text || text->empty()) return std::nullopt;
    try {
      return engine::FromJsonText<T>(*text, key);
    } catch (const engine::JsonError& e) {
      throw UnreadableValue(e.what());
    }
  }

  /// Logs that `key` could not be read (with `reason`) and remembers it for this run.
  static void ReportUnreadable(std::string_view key, std::string_view reason);
  static bool IsUnreadable(std::string_view key);

  /// A value the game writes on its own (a default at load): skipped, and false returned, when
  /// the key holds a value that could not be read.
  static bool WriteDefault(std::string_view key, std::string_view text);
  /// A value the player changed: written in any case; an unreadable old value is kept first.
  static void WriteChange(std::string_view key, std::string_view text);
  static void WriteChange(std::string_view key, int value);

  /// Writes the saves the store refused so far; true when none is left pending.
  static bool RetryPendingSaves();
  /// Keys whose last save the store refused and that are still to be written.
  static std::size_t PendingSaves();
  /// The on-screen notice's object name.
  static constexpr std::string_view kNoticeName = "SaveFailedNotice";
  /// Seconds between retries of pending saves.
  static constexpr float kRetrySeconds = 2;

 private:
  using Stored = std::variant<std::string, int>;
  static void KeepUnreadable(std::string_view key);
  /// Writes `value` (after any pending saves); on a refusal keeps it pending and tells the
  /// player. False when it is pending.
  static bool Save(std::string_view key, Stored value, bool keepUnreadable);
};

}  // namespace game
