// A value another program put under a profile key in a form the game never writes (a REAL, a
// BLOB, an integer wider than 32 bits): the load names what it found and what it expected, and
// the player's next change keeps the old value under "<key>.unreadable" exactly as it was.
#include "engine/core/console.h"
#include "engine/core/task_pool.h"
#include "engine/platform/http_client.h"
#include "engine/platform/sqlite_store.h"
#include "game/shell/auto_host_client.h"
#include "game/shell/general_utils.h"
#include "game/shell/services.h"

#include <gtest/gtest.h>
#include <sqlite3.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "tests/game/game_world.h"
#include "tests/support/loopback_http_server.h"

using game::AutoHostClient;
using testing_support::GameWorld;

namespace {

// Runs `sql` on the file with its own connection; the result's first column as text.
std::string Sql(const std::filesystem::path& file, const std::string& sql) {
  sqlite3* db = nullptr;
  std::string out;
  if (sqlite3_open(file.c_str(), &db) == SQLITE_OK) {
    sqlite3_stmt* stmt = nullptr;
    if (sqlite3_prepare_v2(db, sql.c_str(), -1, &stmt, nullptr) == SQLITE_OK &&
        sqlite3_step(stmt) == SQLITE_ROW && sqlite3_column_text(stmt, 0)) {
      out = reinterpret_cast<const char*>(sqlite3_column_text(stmt, 0));
    }
    sqlite3_finalize(stmt);
  }
  sqlite3_close(db);
  return out;
}

struct ForeignCase {
  const char* name;
  std::string literal;  // what the other program stored under "player"
  std::string found;    // how the reason names it
  std::string raw;      // typeof and quote of it, kept in "player.unreadable"
};

const ForeignCase kForeign[] = {
    {"Real", "1.5", "a REAL (1.5)", "real 1.5"},
    {"Blob", "x'7b22676f6c64223a357d'", "a BLOB of 10 bytes", "blob X'7B22676F6C64223A357D'"},
    {"Int64", "4294967296", "an integer outside 32 bits (4294967296)", "integer 4294967296"},
    {"Int32", "12", "an integer (12)", "integer 12"},
};

class ForeignProfileValue : public ::testing::TestWithParam<ForeignCase> {
 protected:
  void SetUp() override {
    dir = std::filesystem::temp_directory_path() /
          ("arcane-backup-" + std::to_string(::getpid()) + "-" + GetParam().name);
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
    file = dir / "profile.db";
  }
  void TearDown() override { std::filesystem::remove_all(dir); }
  std::filesystem::path dir, file;
};

TEST_P(ForeignProfileValue, ReasonNamesItAndTheBackupKeepsItExactly) {
  const ForeignCase& c = GetParam();
  GameWorld game;
  game::ServiceOverrides sqlite;
  sqlite.store = std::make_unique<engine::SqliteStore>(file);
  sqlite.sound = game::ServiceOverrides::Sound::None;
  sqlite.notificationPopUps = false;
  game::InstallServices(game.engine(), game.engine().App<game::Settings>(), std::move(sqlite));
  Sql(file, "INSERT INTO kv (key, value) VALUES ('player', " + c.literal + ")");

  engine::ConsoleCapture console;
  ASSERT_TRUE(game.StartGame());
  EXPECT_TRUE(
      console.Contains("Stored value \"player\" could not be read; it is left as it is "
                       "and not overwritten: player: holds " +
                       c.found + " where text was expected"));
  EXPECT_EQ(Sql(file, "SELECT typeof(value) || ' ' || quote(value) FROM kv WHERE key = 'player'"),
            c.raw);

  AutoHostClient::GamePlayer().gold = 10;
  game::GeneralUtils::UpdateStoredValue("player", AutoHostClient::GamePlayer());
  EXPECT_EQ(Sql(file,
                "SELECT typeof(value) || ' ' || quote(value) FROM kv "
                "WHERE key = 'player.unreadable'"),
            c.raw);
  EXPECT_EQ(Sql(file, "SELECT json_extract(value, '$.gold') FROM kv WHERE key = 'player'"), "10");
}

// The report reaches the server's console log as the start-up failures do, while the load goes
// on: the other keys load and nothing is written over the unreadable one.
TEST(UnreadableProfileValue, IsReportedToTheServerInTheBackground) {
  testing_support::LoopbackHttpServer server;
  game::Settings settings = testing_support::ClosedPortSettings();
  settings.serverUrl = server.BaseUrl();
  GameWorld game(settings);
  game.store->SetInt("playerSpells", 5);
  game.store->SetString("playerChars", "[0,2]");
  ASSERT_TRUE(game.StartGame());
  game.engine().tasks().WaitIdle();
  const std::string line =
      "Stored value \"playerSpells\" could not be read; it is left as it is and not overwritten: "
      "playerSpells: holds an integer (5) where text was expected";
  bool reported = false;
  for (const auto& r : server.Requests()) {
    reported |= r.target == "/api/logVelmor?data=" + engine::PercentEncode(line);
  }
  EXPECT_TRUE(reported);
  EXPECT_EQ(game.store->GetInt("playerSpells"), 5);
  EXPECT_EQ(AutoHostClient::PlayerCharacters().size(), 2u);
  EXPECT_EQ(game.store->GetString("playerLevels-1"), "[1]");
}

// An unlocked-levels list that cannot be read leaves the first level playable, as every other key
// falls back to its default; the stored value stays until the next unlock keeps it as a backup.
TEST(UnreadableProfileValue, LevelListFallsBackToTheFirstLevelAndKeepsTheValue) {
  const auto dir =
      std::filesystem::temp_directory_path() / ("arcane-levels-" + std::to_string(::getpid()));
  std::filesystem::remove_all(dir);
  std::filesystem::create_directories(dir);
  const auto file = dir / "profile.db";
  {
    GameWorld game;
    game::ServiceOverrides sqlite;
    sqlite.store = std::make_unique<engine::SqliteStore>(file);
    sqlite.sound = game::ServiceOverrides::Sound::None;
    sqlite.notificationPopUps = false;
    game::InstallServices(game.engine(), game.engine().App<game::Settings>(), std::move(sqlite));
    Sql(file, "INSERT INTO kv (key, value) VALUES ('playerLevels-1', 1099511627776)");
    ASSERT_TRUE(game.StartGame());
    EXPECT_EQ(AutoHostClient::PlayerLevels(), std::vector<game::LevelType>{game::LevelType::LAVA});
    EXPECT_EQ(Sql(file, "SELECT quote(value) FROM kv WHERE key = 'playerLevels-1'"),
              "1099511627776");
    AutoHostClient::PlayerLevels().push_back(game::LevelType::ICE);
    game::GeneralUtils::UpdateStoredValue("playerLevels-1", AutoHostClient::PlayerLevels());
  }
  EXPECT_EQ(Sql(file, "SELECT value FROM kv WHERE key = 'playerLevels-1'"), "[1,2]");
  EXPECT_EQ(Sql(file, "SELECT quote(value) FROM kv WHERE key = 'playerLevels-1.unreadable'"),
            "1099511627776");
  std::filesystem::remove_all(dir);
}

INSTANTIATE_TEST_SUITE_P(Profile, ForeignProfileValue, ::testing::ValuesIn(kForeign),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
