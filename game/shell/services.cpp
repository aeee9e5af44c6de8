#include "game/shell/services.h"

#include "engine/core/engine.h"
#include "engine/platform/device.h"
#include "engine/platform/memory_store.h"
#include "engine/platform/notifications.h"
#include "engine/platform/sqlite_store.h"

namespace game {

void InstallServices(engine::Engine& engine, const Settings& settings) {
  engine.App<Settings>() = settings;

  std::unique_ptr<engine::KeyValueStore> store;
  if (settings.profileDir.empty()) {
    store = std::make_unique<engine::MemoryStore>();
  } else {
    store =
        std::make_unique<engine::SqliteStore>(settings.profileDir / engine::SqliteStore::kFileName);
    engine.SetService<engine::Device>(std::make_unique<engine::DesktopDevice>(settings.profileDir));
  }
  engine::KeyValueStore& storeRef = *store;
  engine.SetService<engine::KeyValueStore>(std::move(store));

  // The notification clock is the device's wall clock when there is one.
  std::function<std::chrono::system_clock::time_point()> now = [] {
    return std::chrono::system_clock::now();
  };
  if (engine.HasService<engine::Device>()) {
    engine::Device* device = &engine.Service<engine::Device>();
    now = [device] { return device->Now(); };
  }
  engine.SetService<engine::NotificationService>(
      std::make_unique<engine::DesktopNotifications>(storeRef, std::move(now)));
  engine.System<engine::NotificationPump>();
}

}  // namespace game
