// A game on a test engine with the binary's services installed through the same installer, with
// test doubles for the store (in memory), the device, audio and notification pop-ups; the game's
// content registered, and settings pointing at a server address the test chooses (a closed
// loopback port unless told otherwise).
#pragma once

#include "content/content.h"
#include "engine/platform/audio.h"
#include "engine/platform/device.h"
#include "engine/platform/memory_store.h"
#include "engine/platform/notifications.h"
#include "engine/ui/ui.h"
#include "game/shell/auto_host_client.h"
#include "game/shell/services.h"
#include "game/shell/settings.h"

#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "tests/support/process.h"
#include "tests/support/test_world.h"

namespace testing_support {

class FakeDevice final : public engine::Device {
 public:
  std::string id = "device-1";
  std::string region = "Germany";
  std::chrono::system_clock::time_point now =
      std::chrono::system_clock::time_point(std::chrono::hours(24 * 365 * 50));
  int vibrations = 0;

  std::string DeviceId() override { return id; }
  std::string RegionName() override { return region; }
  std::chrono::system_clock::time_point Now() override { return now; }
  void Vibrate() override { ++vibrations; }
};

/// Plays nothing; remembers what was started so tests can ask.
class FakeAudio final : public engine::AudioService {
 public:
  std::vector<std::string> played;  // clip names, in order
  std::vector<float> volumes;       // each voice's volume now, by voice
  int Play(const std::shared_ptr<const engine::AudioClip>& clip, bool, float volume) override {
    played.push_back(clip ? clip->name() : "");
    volumes.push_back(volume);
    mPlaying.push_back(true);
    return static_cast<int>(mPlaying.size()) - 1;
  }
  void SetVolume(int voice, float volume) override {
    if (voice >= 0 && voice < static_cast<int>(volumes.size())) volumes[voice] = volume;
  }
  void Stop(int voice) override {
    if (voice >= 0 && voice < static_cast<int>(mPlaying.size())) mPlaying[voice] = false;
  }
  bool IsPlaying(int voice) const override {
    return voice >= 0 && voice < static_cast<int>(mPlaying.size()) && mPlaying[voice];
  }

 private:
  std::vector<bool> mPlaying;
};

/// Settings whose server refuses every connection at once.
inline game::Settings ClosedPortSettings() {
  game::Settings s;
  s.serverUrl = "http://127.0.0.1:" + std::to_string(FreeLoopbackPort());
  // Distinct, so a request bounded by the wrong one shows in its timing.
  s.connectTimeout = std::chrono::milliseconds(250);
  s.requestTimeout = std::chrono::milliseconds(500);
  s.telemetryTimeout = std::chrono::milliseconds(750);
  return s;
}

class GameWorld {
 public:
  explicit GameWorld(game::Settings settings = ClosedPortSettings()) {
    game::ServiceOverrides fakes;
    auto memory = std::make_unique<engine::MemoryStore>();
    store = memory.get();
    fakes.store = std::move(memory);
    auto dev = std::make_unique<FakeDevice>();
    device = dev.get();
    fakes.device = std::move(dev);
    auto sound = std::make_unique<FakeAudio>();
    audio = sound.get();
    fakes.audio = std::move(sound);
    fakes.notificationPopUps = false;
    game::InstallServices(engine(), settings, std::move(fakes));
    notifications = dynamic_cast<engine::DesktopNotifications*>(
        &engine().Service<engine::NotificationService>());
    content::RegisterAll(engine());
  }

  engine::Engine& engine() { return world.engine; }

  /// Runs frames of `dt` until the active scene is `name` and one more frame has run (so its
  /// components have started); false after `maxFrames`.
  bool RunUntilScene(const std::string& name, int maxFrames = 20, float dt = 0.02f) {
    for (int i = 0; i < maxFrames; ++i) {
      world.engine.Step(dt);
      engine::Scene* s = world.engine.scenes().GetActiveScene();
      if (s != nullptr && s->name() == name) {
        world.engine.Step(dt);
        SettleLink();
        return true;
      }
    }
    return false;
  }

  /// Waits (by the wall clock, 10 s at most) until the menu's server link set-up has answered and
  /// runs its answer, without running a frame, so a test starts from a known online state.
  void SettleLink() {
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (controller() != nullptr && controller()->linkPending() &&
           std::chrono::steady_clock::now() < until) {
      world.engine.mainThread().Drain();
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
  }

  /// Opens the game as the binary does and runs until the menu has started.
  bool StartGame() {
    world.engine.scenes().LoadSceneNow("Loading");
    return RunUntilScene("Menu");
  }

  game::AutoHostClient* controller() { return game::AutoHostClient::_instance(); }

  /// Taps the centre of `o`'s screen rectangle, as a player's finger would.
  void Tap(const engine::Object& o) {
    engine::UiSystem::Get().input().Tap(engine::ScreenRectOf(o).center());
  }

  TestWorld world;
  engine::MemoryStore* store = nullptr;
  FakeDevice* device = nullptr;
  FakeAudio* audio = nullptr;
  engine::DesktopNotifications* notifications = nullptr;
};

}  // namespace testing_support
