/*
 * Reads profile values and keeps a set of the keys whose values turned out unreadable, which the
 * write functions then consult. The read functions only throw; whoever catches UnreadableValue has
 * to pass the key to ReportUnreadable before a default is written, because WriteDefault looks at
 * nothing but that set. WriteChange goes through KeepUnreadable, which copies the old value aside
 * and clears the mark, so the key then behaves like any other.
 */
#include "game/shell/profile_store.h"

#include "engine/core/console.h"
#include "engine/core/engine.h"
#include "engine/core/task_pool.h"
#include "game/net/server_requests.h"
#include "game/shell/general_utils.h"

#include <fmt/format.h>

namespace game {
namespace {

// Keys that failed to load this run; they are not overwritten with defaults.
struct UnreadableKeys {
  // The transparent std::less<> lets find take a string_view without building a std::string.
  std::set<std::string, std::less<>> keys;
};

UnreadableKeys& Marks() { return engine::Engine::current().App<UnreadableKeys>(); }

}  // namespace

engine::KeyValueStore& ProfileStore::Store() {
  return engine::Engine::current().Service<engine::KeyValueStore>();
}

std::optional<std::string> ProfileStore::ReadText(std::string_view key) {
  auto value = Store().Lookup(key);
  if (!value) return std::nullopt;
  if (auto* text = std::get_if<std::string>(&*value)) return std::move(*text);
  throw UnreadableValue(fmt::format("{}: holds {} where text was expected", key,
                                    engine::KeyValueStore::Describe(*value)));
}

std::optional<int> ProfileStore::ReadInt(std::string_view key) {
  auto value = Store().Lookup(key);
  if (!value) return std::nullopt;
  // Nothing is converted: a value stored as the text "12" throws here rather than being read as
  // 12.
  if (auto* number = std::get_if<int>(&*value)) return *number;
  throw UnreadableValue(fmt::format("{}: holds {} where an integer was expected", key,
                                    engine::KeyValueStore::Describe(*value)));
}

void ProfileStore::ReportUnreadable(std::string_view key, std::string_view reason) {
  Marks().keys.emplace(key);
  std::string line = fmt::format(
      "Stored value \"{}\" could not be read; it is left as it is and not overwritten: {}", key,
      reason);
  // Logged first, because the line is moved into the server request below.
  engine::Debug::LogError(line);
  // The server hears of it as of a start-up failure, but in the background: the load goes on.
  ServerRequests::SendConsoleLog(engine::Engine::current().tasks(), GeneralUtils::Server(),
                                 std::move(line));
}

bool ProfileStore::IsUnreadable(std::string_view key) {
  auto& keys = Marks().keys;
  return keys.find(key) != keys.end();
}

bool ProfileStore::WriteDefault(std::string_view key, std::string_view text) {
  // Only the mark is checked, so a readable value under the key would be replaced.
  if (IsUnreadable(key)) return false;
  Store().SetString(key, text);
  return true;
}

void ProfileStore::KeepUnreadable(std::string_view key) {
  auto& keys = Marks().keys;
  auto it = keys.find(key);
  if (it == keys.end()) return;
  const std::string backup = std::string(key) + ".unreadable";
  // The store copies the value as it holds it (type and bytes), whatever program put it there.
  Store().CopyValue(key, backup);
  // Cleared only after the copy: if CopyValue throws, the mark stays and WriteChange does not
  // reach its write.
  keys.erase(it);
  engine::Debug::LogWarning(fmt::format(
      "Stored value \"{}\" is replaced; its unreadable value was kept as \"{}\"", key, backup));
}

void ProfileStore::WriteChange(std::string_view key, std::string_view text) {
  KeepUnreadable(key);
  Store().SetString(key, text);
}

void ProfileStore::WriteChange(std::string_view key, int value) {
  KeepUnreadable(key);
  Store().SetInt(key, value);
}

}  // namespace game
