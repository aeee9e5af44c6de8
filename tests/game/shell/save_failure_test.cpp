// Saves the store refuses (a full disk, the profile folder removed during play): nothing throws
// into the game, the value stays in memory, the player is told once on screen, the saves are
// retried until the store takes them again, and what the store held is never lost.
#include "engine/core/engine.h"
#include "engine/platform/sqlite_store.h"
#include "engine/ui/text.h"
#include "game/shell/auto_host_client.h"
#include "game/shell/general_utils.h"
#include "game/shell/profile_store.h"
#include "game/shell/services.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "tests/game/game_world.h"
#include "tests/support/refusing_store.h"

using game::ProfileStore;
using testing_support::GameWorld;
using testing_support::RefusingStore;

namespace {

// The notices up on screen.
int Notices(engine::Engine& e) {
  int n = 0;
  for (engine::Text* t : e.FindObjectsOfType<engine::Text>()) {
    if (t->text.starts_with("Progress cannot be saved")) ++n;
  }
  return n;
}

void Install(GameWorld& game, std::unique_ptr<engine::KeyValueStore> store) {
  game::ServiceOverrides overrides;
  overrides.store = std::move(store);
  overrides.sound = game::ServiceOverrides::Sound::None;
  overrides.notificationPopUps = false;
  game::InstallServices(game.engine(), game.engine().App<game::Settings>(), std::move(overrides));
}

TEST(SaveFailure, AFullDiskKeepsTheGameGoingAndSavesOnceThereIsRoom) {
  GameWorld game;
  auto owned = std::make_unique<RefusingStore>();
  RefusingStore& store = *owned;
  Install(game, std::move(owned));
  store.SetString("player", R"({"gold":100})");
  store.SetInt("fpsEnabled-1", 0);
  ASSERT_TRUE(game.StartGame());
  engine::Engine& e = game.engine();

  store.full = true;
  game::AutoHostClient::GamePlayer().gold = 150;
  EXPECT_NO_THROW(
      game::GeneralUtils::UpdateStoredValue("player", game::AutoHostClient::GamePlayer()));
  EXPECT_EQ(game::AutoHostClient::GamePlayer().gold, 150);
  EXPECT_EQ(store.GetString("player"), R"({"gold":100})");
  EXPECT_EQ(ProfileStore::PendingSaves(), 1u);
  e.Step(0.02f);
  EXPECT_EQ(Notices(e), 1);

  // More refusals (a newer value of the same key, another key), and retries meanwhile: still
  // one notice, and only the newest value of each key waits.
  game::AutoHostClient::GamePlayer().gold = 200;
  game::GeneralUtils::UpdateStoredValue("player", game::AutoHostClient::GamePlayer());
  ProfileStore::WriteChange("fpsEnabled-1", 1);
  for (int i = 0; i < 300; ++i) e.Step(0.02f);
  EXPECT_EQ(ProfileStore::PendingSaves(), 2u);
  EXPECT_EQ(Notices(e), 1);
  EXPECT_EQ(store.GetString("player"), R"({"gold":100})");
  EXPECT_EQ(store.GetInt("fpsEnabled-1"), 0);

  // Room again: the retry writes both without another save being asked for.
  store.full = false;
  for (int i = 0; i < 150; ++i) e.Step(0.02f);
  EXPECT_EQ(ProfileStore::PendingSaves(), 0u);
  EXPECT_EQ(engine::FromJsonText<game::GamePlayer>(store.GetString("player"), "player").gold, 200);
  EXPECT_EQ(store.GetInt("fpsEnabled-1"), 1);
  EXPECT_EQ(Notices(e), 0);  // gone after its few seconds
}

// The folder removed during play: the next save writes the profile file again where it was, with
// everything it held; where the folder cannot be made again, the save waits as on a full disk.
TEST(SaveFailure, TheProfileFolderRemovedDuringPlayIsWrittenAgainWithAllItHeld) {
  const auto base =
      std::filesystem::temp_directory_path() / ("arcane-gone-" + std::to_string(::getpid()));
  std::filesystem::remove_all(base);
  const auto dir = base / "profile";
  std::filesystem::create_directories(dir);
  GameWorld game;
  Install(game, std::make_unique<engine::SqliteStore>(dir / "profile.db"));
  ASSERT_TRUE(game.StartGame());
  const std::string levels =
      game.engine().Service<engine::KeyValueStore>().GetString("playerLevels-1");
  ASSERT_EQ(levels, "[1]");

  std::filesystem::remove_all(dir);
  game::AutoHostClient::GamePlayer().gold = 75;
  game::GeneralUtils::UpdateStoredValue("player", game::AutoHostClient::GamePlayer());
  EXPECT_EQ(ProfileStore::PendingSaves(), 0u);
  {
    engine::SqliteStore reopened(dir / "profile.db");
    EXPECT_EQ(reopened.GetString("playerLevels-1"), levels);
    EXPECT_EQ(engine::FromJsonText<game::GamePlayer>(reopened.GetString("player"), "player").gold,
              75);
  }

  // Now a file where the folder was: the profile cannot be written again.
  std::filesystem::remove_all(dir);
  { std::ofstream(dir) << "x"; }
  game::AutoHostClient::GamePlayer().gold = 90;
  EXPECT_NO_THROW(
      game::GeneralUtils::UpdateStoredValue("player", game::AutoHostClient::GamePlayer()));
  EXPECT_EQ(game::AutoHostClient::GamePlayer().gold, 90);
  EXPECT_EQ(ProfileStore::PendingSaves(), 1u);
  game.engine().Step(0.02f);
  EXPECT_EQ(Notices(game.engine()), 1);

  // The folder can be made again: the retry restores the file with the waiting save.
  std::filesystem::remove(dir);
  for (int i = 0; i < 150; ++i) game.engine().Step(0.02f);
  EXPECT_EQ(ProfileStore::PendingSaves(), 0u);
  engine::SqliteStore restored(dir / "profile.db");
  EXPECT_EQ(restored.GetString("playerLevels-1"), levels);
  EXPECT_EQ(engine::FromJsonText<game::GamePlayer>(restored.GetString("player"), "player").gold,
            90);
  std::filesystem::remove_all(base);
}

}  // namespace
