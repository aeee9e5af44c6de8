#include "game/shell/profile_store.h"

#include "engine/core/console.h"
#include "engine/core/engine.h"
#include "engine/core/object.h"
#include "engine/core/task_pool.h"
#include "engine/ui/canvas.h"
#include "engine/ui/text.h"
#include "engine/ui/ui_rect.h"
#include "game/net/server_requests.h"
#include "game/shell/general_utils.h"

#include <fmt/format.h>

#include <map>
#include <string>
#include <variant>

namespace game {
namespace {

// Keys that failed to load this run; they are not overwritten with defaults.
struct UnreadableKeys {
  // The transparent std::less<> lets find take a string_view without building a std::string.
  std::set<std::string, std::less<>> keys;
};

UnreadableKeys& Marks() { return engine::Engine::current().App<UnreadableKeys>(); }

// Saves the store refused, newest value per key, and whether the player has been told.
struct RefusedSaves {
  std::map<std::string, std::variant<std::string, int>, std::less<>> values;
  bool told = false;
};

RefusedSaves& Refused() { return engine::Engine::current().App<RefusedSaves>(); }

// Retries the refused saves now and then while any are pending, so they reach the store once
// it has room again even when the game saves nothing new.
class RefusedSaveRetry final : public engine::EngineSystem {
 public:
  explicit RefusedSaveRetry(engine::Engine& engine) : mEngine(engine) {}
  void Animate(float dt) override {
    if (mEngine.App<RefusedSaves>().values.empty()) {
      mWaited = 0;
      return;
    }
    mWaited += dt;
    if (mWaited < ProfileStore::kRetrySeconds) return;
    mWaited = 0;
    ProfileStore::RetryPendingSaves();
  }

 private:
  engine::Engine& mEngine;
  float mWaited = 0;
};

void Write(engine::KeyValueStore& store, std::string_view key,
           const std::variant<std::string, int>& value) {
  if (const auto* text = std::get_if<std::string>(&value)) {
    store.SetString(key, *text);
  } else {
    store.SetInt(key, std::get<int>(value));
  }
}

// A line over whatever scene is up, for a few seconds: the save failed, the game goes on.
void ShowNotice(engine::Engine& e, const std::string& reason) {
  engine::Scene* scene = e.scenes().GetActiveScene();
  if (scene == nullptr) return;
  engine::Object& o = scene->CreateObject(std::string(ProfileStore::kNoticeName));
  engine::DontDestroyOnLoad(o);
  o.layer = 5;  // "UI"
  auto& canvas = o.AddComponent<engine::Canvas>();
  canvas.sortingOrder = 1000;
  canvas.matchWidthOrHeight = 0.5f;
  o.AddComponent<engine::UiRect>().Stretch();
  engine::Object& line = scene->CreateObject("Text", &o.transform());
  line.layer = 5;
  auto& rect = line.AddComponent<engine::UiRect>();
  rect.anchoredPosition = {0, 470};
  rect.sizeDelta = {1800, 80};
  auto& text = line.AddComponent<engine::Text>("Progress cannot be saved (" + reason +
                                               "). The game goes on; saving is retried.");
  text.fontSize = 30;
  text.color = {1, 0.85f, 0.3f, 1};
  text.alignment = engine::TextAnchor::MiddleCenter;
  text.raycastTarget = false;
  engine::Destroy(o, 8);
}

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
  if (IsUnreadable(key)) return false;
  Save(key, std::string(text), false);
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
  Save(key, std::string(text), true);
}

void ProfileStore::WriteChange(std::string_view key, int value) { Save(key, value, true); }

bool ProfileStore::Save(std::string_view key, Stored value, bool keepUnreadable) {
  RefusedSaves& refused = Refused();
  if (!refused.values.empty()) {
    // Earlier saves wait: this one joins them (replacing an older value of its key) and all are
    // tried again, so none is written out of turn.
    refused.values.insert_or_assign(std::string(key), std::move(value));
    return RetryPendingSaves();
  }
  try {
    if (keepUnreadable) KeepUnreadable(key);
    Write(Store(), key, value);
    return true;
  } catch (const engine::StoreError& e) {
    refused.values.insert_or_assign(std::string(key), std::move(value));
    engine::Debug::LogError(
        fmt::format("Progress cannot be saved; kept in memory and retried: {}", e.what()));
    engine::Engine& engine = engine::Engine::current();
    engine.System<RefusedSaveRetry>();
    if (!refused.told) {
      refused.told = true;
      ShowNotice(engine, "is the disk full?");
    }
    return false;
  }
}

bool ProfileStore::RetryPendingSaves() {
  RefusedSaves& refused = Refused();
  while (!refused.values.empty()) {
    auto it = refused.values.begin();
    try {
      KeepUnreadable(it->first);
      Write(Store(), it->first, it->second);
    } catch (const engine::StoreError&) {
      return false;
    }
    refused.values.erase(it);
  }
  if (refused.told) {
    engine::Debug::Log("Progress is saved again");
    // A later outage is news again.
    refused.told = false;
  }
  return true;
}

std::size_t ProfileStore::PendingSaves() { return Refused().values.size(); }

}  // namespace game
