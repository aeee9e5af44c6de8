#include "game/shell/services.h"

#include "engine/core/engine.h"
#include "engine/platform/memory_store.h"
#include "engine/platform/notifications.h"
#include "engine/platform/sqlite_store.h"

namespace game {

void InstallServices(engine::Engine& engine, const Settings& settings, ServiceOverrides overrides) {
  engine.App<Settings>() = settings;

  std::unique_ptr<engine::KeyValueStore> store = std::move(overrides.store);
  if (!store && settings.profileDir.empty()) store = std::make_unique<engine::MemoryStore>();
  if (!store) {
    store =
        std::make_unique<engine::SqliteStore>(settings.profileDir / engine::SqliteStore::kFileName);
  }
  engine::KeyValueStore& storeRef = *store;
  engine.SetService<engine::KeyValueStore>(std::move(store));
  // Every save is safe from a crash at once; these are the moments to make the saves so far
  // safe from a power cut too (the store flushes on its own thread; closing it flushes as well).
  // Connected once per engine, and to whichever store is installed when the moment comes, as a
  // later install may replace the store.
  struct StoreFlushMoments {
    bool connected = false;
  };
  if (auto& moments = engine.App<StoreFlushMoments>(); !moments.connected) {
    moments.connected = true;
    const auto flush = [&engine] {
      if (engine.HasService<engine::KeyValueStore>()) {
        engine.Service<engine::KeyValueStore>().Flush();
      }
    };
    engine.scenes().sceneLoaded.Connect(
        [flush](engine::Scene&, engine::LoadSceneMode) { flush(); });
    engine.focusChanged.Connect([flush](bool focus) {
      if (!focus) flush();
    });
  }

  std::unique_ptr<engine::Device> device = std::move(overrides.device);
  if (!device && !engine.HasService<engine::Device>() && !settings.profileDir.empty()) {
    device = std::make_unique<engine::DesktopDevice>(settings.profileDir);
  }
  if (device) engine.SetService<engine::Device>(std::move(device));
  engine::Device* deviceRef =
      engine.HasService<engine::Device>() ? &engine.Service<engine::Device>() : nullptr;

  // The notification clock is the device's wall clock when there is one.
  std::function<std::chrono::system_clock::time_point()> now = [] {
    return std::chrono::system_clock::now();
  };
  if (deviceRef != nullptr) now = [deviceRef] { return deviceRef->Now(); };
  engine.SetService<engine::NotificationService>(std::make_unique<engine::DesktopNotifications>(
      storeRef, std::move(now), overrides.notificationPopUps));
  engine.System<engine::NotificationPump>();

  if (overrides.ads) engine::InstallSimulatedAds(engine, *overrides.ads);
  using Sound = ServiceOverrides::Sound;
  if (overrides.audio) {
    engine.SetService<engine::AudioService>(std::move(overrides.audio));
  } else if (overrides.sound != Sound::None) {
    engine::InstallAudio(engine, overrides.sound == Sound::Silent);
  }
}

}  // namespace game
