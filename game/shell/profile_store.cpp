#include "game/shell/profile_store.h"

#include "engine/core/console.h"
#include "engine/core/engine.h"

#include <climits>
#include <fmt/format.h>

namespace game {
namespace {

// Keys that failed to load this run; they are not overwritten with defaults.
struct UnreadableKeys {
  std::set<std::string, std::less<>> keys;
};

UnreadableKeys& Marks() { return engine::Engine::current().App<UnreadableKeys>(); }

}  // namespace

engine::KeyValueStore& ProfileStore::Store() {
  return engine::Engine::current().Service<engine::KeyValueStore>();
}

std::optional<std::string> ProfileStore::ReadText(std::string_view key) {
  auto& store = Store();
  if (!store.HasKey(key)) return std::nullopt;
  // Two different defaults tell "holds an integer" from any stored text.
  const std::string a = store.GetString(key, "\x01");
  if (a == "\x01" && store.GetString(key, "\x02") == "\x02") {
    throw UnreadableValue(fmt::format("{}: holds an integer where text was expected", key));
  }
  return a;
}

std::optional<int> ProfileStore::ReadInt(std::string_view key) {
  auto& store = Store();
  if (!store.HasKey(key)) return std::nullopt;
  const int a = store.GetInt(key, INT_MIN);
  if (a == INT_MIN && store.GetInt(key, INT_MAX) == INT_MAX) {
    throw UnreadableValue(fmt::format("{}: holds text where an integer was expected", key));
  }
  return a;
}

void ProfileStore::ReportUnreadable(std::string_view key, std::string_view reason) {
  Marks().keys.emplace(key);
  engine::Debug::LogError(fmt::format(
      "Stored value \"{}\" could not be read; it is left as it is and not overwritten: {}", key,
      reason));
}

bool ProfileStore::IsUnreadable(std::string_view key) {
  auto& keys = Marks().keys;
  return keys.find(key) != keys.end();
}

bool ProfileStore::WriteDefault(std::string_view key, std::string_view text) {
  if (IsUnreadable(key)) return false;
  Store().SetString(key, text);
  return true;
}

void ProfileStore::KeepUnreadable(std::string_view key) {
  auto& keys = Marks().keys;
  auto it = keys.find(key);
  if (it == keys.end()) return;
  auto& store = Store();
  const std::string backup = std::string(key) + ".unreadable";
  // Copy with the type it had, so the old value stays exactly as it was.
  const std::string text = store.GetString(key, "\x01");
  if (text == "\x01" && store.GetString(key, "\x02") == "\x02") {
    store.SetInt(backup, store.GetInt(key));
  } else {
    store.SetString(backup, text);
  }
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
