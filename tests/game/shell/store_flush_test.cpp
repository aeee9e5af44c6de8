// The profile store flushes to disk when the scene changes and when the window loses focus: the
// WAL's saves reach the database file then, without anyone waiting for them.
#include "engine/core/engine.h"
#include "engine/platform/key_value_store.h"
#include "game/shell/services.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>

#include "tests/game/game_world.h"

using testing_support::GameWorld;

namespace {

struct FlushMoment {
  const char* name;
  std::function<void(engine::Engine&)> happen;
};

const FlushMoment kMoments[] = {
    {"FocusLost", [](engine::Engine& e) { e.SetApplicationFocus(false); }},
    {"SceneLoaded", [](engine::Engine& e) { e.scenes().LoadSceneNow("Loading"); }},
};

class StoreFlush : public ::testing::TestWithParam<FlushMoment> {
 protected:
  void SetUp() override {
    dir = std::filesystem::temp_directory_path() /
          ("arcane-flush-" + std::to_string(::getpid()) + "-" + GetParam().name);
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
  }
  void TearDown() override { std::filesystem::remove_all(dir); }
  std::filesystem::path dir;
};

TEST_P(StoreFlush, SavesReachTheDatabaseFile) {
  GameWorld game;
  game::Settings settings = game.engine().App<game::Settings>();
  settings.profileDir = dir;
  game::ServiceOverrides keep;  // the test world's device and audio stay
  keep.sound = game::ServiceOverrides::Sound::None;
  keep.notificationPopUps = false;
  game::InstallServices(game.engine(), settings, std::move(keep));
  auto& store = game.engine().Service<engine::KeyValueStore>();
  const auto db = dir / "profile.db";
  const auto before = std::filesystem::file_size(db);
  // Fewer saves than the store's own flush interval: only the moment below flushes them.
  for (int i = 0; i < 20; ++i) store.SetString("k" + std::to_string(i), std::string(1000, 'v'));
  ASSERT_LT(std::filesystem::file_size(db), before + 20 * 1000);

  GetParam().happen(game.engine());
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (std::filesystem::file_size(db) < before + 20 * 1000 &&
         std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  EXPECT_GE(std::filesystem::file_size(db), before + 20 * 1000);
}

INSTANTIATE_TEST_SUITE_P(Moments, StoreFlush, ::testing::ValuesIn(kMoments),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
