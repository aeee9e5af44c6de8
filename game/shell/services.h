// Installs every service and the settings a run of the game needs: the key-value store and the
// device identifier in the profile folder, local notifications kept in that store, audio, the
// simulated advertising networks when asked, and the run's Settings as application state. The
// binary and the test worlds both install through here, with overrides for what they replace, so a
// service added here reaches the tests too. Call once, before the first scene loads.
#pragma once

#include "engine/ads/ads.h"
#include "engine/platform/audio.h"
#include "engine/platform/device.h"
#include "engine/platform/key_value_store.h"
#include "game/shell/settings.h"

#include <memory>
#include <optional>

namespace engine {
class Engine;
}

namespace game {

/// What a run installs instead of the defaults; empty members keep them.
struct ServiceOverrides {
  /// Default: SQLite in the profile folder, or memory when there is none.
  std::unique_ptr<engine::KeyValueStore> store;
  /// Default: one already installed, else the desktop device of the profile folder; none without
  /// a folder.
  std::unique_ptr<engine::Device> device;
  /// Installed as given; when empty, `sound` decides.
  std::unique_ptr<engine::AudioService> audio;
  /// None installs no audio service (SDL_mixer is one per process, so engines running side by
  /// side go without); Silent mixes into SDL's silent driver; Speakers plays.
  enum class Sound { None, Silent, Speakers } sound = Sound::Silent;
  /// Desktop pop-ups for due notifications (notify-send); tests turn them off.
  bool notificationPopUps = true;
  /// The simulated advertising networks; none when empty. Tests leave them out and install their
  /// own where they script an ad's outcome and timing.
  std::optional<engine::SimulatedAdSettings> ads;
};

/// Throws what the store or the profile folder throws when they cannot be opened (the message
/// names the path).
void InstallServices(engine::Engine& engine, const Settings& settings,
                     ServiceOverrides overrides = {});

}  // namespace game
