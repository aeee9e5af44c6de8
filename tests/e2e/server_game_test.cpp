// The real game against the real server: a menu start online stores its telemetry; against a
// listener that never answers the game starts offline within its time-outs and plays on.
#include <gtest/gtest.h>
#include <unistd.h>

#include <csignal>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "tests/e2e/sqlite_rows.h"
#include "tests/support/loopback_http_server.h"
#include "tests/support/process.h"

namespace fs = std::filesystem;
using testing_support::BuiltBinary;
using testing_support::ChildProcess;
using testing_support::RunProcess;

namespace {

std::vector<std::pair<std::string, std::string>> StoredEvents(const fs::path& db) {
  return testing_support::Rows(
      db, "SELECT event_type, coalesce(event_info, '') FROM log_info ORDER BY id");
}

bool Has(const std::vector<std::pair<std::string, std::string>>& rows, const std::string& type,
         const std::string& info) {
  for (auto& [t, i] : rows) {
    if (t == type && i == info) return true;
  }
  return false;
}

TEST(ServerAndGame, MenuStartOnlineThenOfflineAgainstASilentListener) {
  const fs::path dir =
      fs::temp_directory_path() / ("arcane-e2e-server-" + std::to_string(getpid()));
  fs::remove_all(dir);
  fs::create_directories(dir);
  const int port = testing_support::FreeLoopbackPort();
  const std::string url = "http://127.0.0.1:" + std::to_string(port);
  const std::vector<std::string> game = {BuiltBinary("app/arcane-arena").string(),
                                         "--headless",
                                         "--frames",
                                         "90",
                                         "--profile",
                                         (dir / "profile").string(),
                                         "--server",
                                         url};
  {
    ChildProcess server({BuiltBinary("server/arcane-server").string(), "--bind", "127.0.0.1",
                         "--port", std::to_string(port), "--db", (dir / "server.db").string()},
                        dir / "server.log");
    ASSERT_TRUE(testing_support::WaitForPort(port, std::chrono::seconds(20)))
        << "server did not start on port " << port;

    auto online = RunProcess(game, std::chrono::seconds(60));
    ASSERT_EQ(online.exitCode, 0) << online.output;
    EXPECT_NE(online.output.find("Menu: online"), std::string::npos) << online.output;
    EXPECT_EQ(online.output.find("EXCEPTION"), std::string::npos) << online.output;

    // Records are committed before the server answers, and the game finishes its requests
    // before it exits, so they are there now.
    const auto events = StoredEvents(dir / "server.db");
    EXPECT_TRUE(Has(events, "Main Menu", "")) << "rows: " << events.size();
    EXPECT_TRUE(Has(events, "IsGamePlayable", "True")) << "rows: " << events.size();

    // Offline: the game's server address now leads to a listener that takes connections and
    // never answers (neither the WebSocket handshake nor HTTP). The run is bounded by the
    // game's own time-outs: the WebSocket handshake and one blocking request at start-up, the
    // exit budget for its telemetry at the end (2 s each by default), plus slack for the frames.
    auto silent = testing_support::LoopbackHttpServer::Silent();
    std::vector<std::string> offlineGame = game;
    offlineGame.back() = silent->BaseUrl();
    const auto start = std::chrono::steady_clock::now();
    auto offline = RunProcess(offlineGame, std::chrono::seconds(60));
    const auto took = std::chrono::steady_clock::now() - start;
    EXPECT_EQ(offline.exitCode, 0) << offline.output;
    EXPECT_NE(offline.output.find("Menu: offline"), std::string::npos) << offline.output;
    EXPECT_LT(took, std::chrono::seconds(2 + 2 + 2) + std::chrono::seconds(6)) << offline.output;
    // The server, still running, got nothing from that run.
    EXPECT_EQ(StoredEvents(dir / "server.db").size(), events.size());
    EXPECT_EQ(server.Stop(SIGTERM), 0) << "graceful stop";
  }
  fs::remove_all(dir);
}

}  // namespace
