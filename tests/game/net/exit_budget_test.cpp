// The exit waits for background requests (telemetry, heartbeats, console reports) within one
// budget: requests a server answers are all delivered before the exit returns, and against a
// server that never answers the exit ends on time, cutting off what was still going and
// counting what was dropped in one log line.
#include "engine/core/console.h"
#include "engine/core/engine.h"
#include "game/net/log_info.h"
#include "game/net/server_requests.h"

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>

#include "tests/support/loopback_http_server.h"
#include "tests/support/test_world.h"

using namespace std::chrono_literals;
using testing_support::LoopbackHttpServer;

namespace {

game::ServerEndpoint Endpoint(const std::string& url) {
  game::ServerEndpoint e;
  e.baseUrl = url;
  e.blocking.connectTimeout = 2000ms;
  e.blocking.totalTimeout = 5000ms;
  e.background = e.blocking;  // the game's own telemetry time-outs
  return e;
}

// Hands `records` telemetry records, a heartbeat and a console report to the background.
void SendMany(engine::Engine& engine, const game::ServerEndpoint& server, int records) {
  for (int i = 0; i < records; ++i) {
    game::ServerRequests::SendLogInfo(engine.tasks(), server,
                                      game::LogInfo("Player Kill" + std::to_string(i + 1)),
                                      "device", "Region");
  }
  game::ServerRequests::SendHeartBeat(engine.tasks(), server, "0", "0");
  game::ServerRequests::SendConsoleLog(engine.tasks(), server, "console line");
}

struct ExitCase {
  const char* name;
  bool silent;              // the server never answers
  int records;              // telemetry records handed over just before the exit
  std::string droppedLine;  // the one warning, or empty when everything was sent
};

const ExitCase kCases[] = {
    {"AnsweringServerGetsEverything", false, 6, ""},
    {"SilentServerCostsTheBudgetOnly", true, 6,
     "Telemetry: 8 background requests not sent within the exit budget of 1000 ms; dropped"},
};

class ExitBudget : public ::testing::TestWithParam<ExitCase> {};

TEST_P(ExitBudget, BoundsTheExitAndDeliversWhatItCan) {
  const ExitCase& c = GetParam();
  auto server = c.silent ? LoopbackHttpServer::Silent() : std::make_unique<LoopbackHttpServer>();
  engine::ConsoleCapture console;
  const auto start = std::chrono::steady_clock::now();
  {
    testing_support::TestWorld world;
    SendMany(world.engine, Endpoint(server->BaseUrl()), c.records);
    game::ServerRequests::FinishBackground(1000ms);
  }  // the engine's task pool ends here: nothing may be left for it to wait on
  const auto took = std::chrono::steady_clock::now() - start;
  EXPECT_LT(took, 1000ms + 500ms) << "the exit outlasted its budget";
  if (c.silent) {
    EXPECT_TRUE(console.Contains(c.droppedLine));
  } else {
    EXPECT_EQ(server->Requests().size(), static_cast<size_t>(c.records + 2));
    EXPECT_FALSE(console.Contains("Telemetry:"));
    EXPECT_FALSE(console.Contains("EXCEPTION"));
  }
  // The next run's requests are sent again: the cut-off belonged to that exit only.
  auto later = std::make_unique<LoopbackHttpServer>();
  {
    testing_support::TestWorld world;
    SendMany(world.engine, Endpoint(later->BaseUrl()), 1);
    game::ServerRequests::FinishBackground(1000ms);
  }
  EXPECT_EQ(later->Requests().size(), 3u);
}

INSTANTIATE_TEST_SUITE_P(Exit, ExitBudget, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
