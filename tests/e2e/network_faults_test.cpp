// The game against servers that fail in different ways, each a fake started and stopped here:
// start-up waits for none of them, exit stays within the game's exit budget, the game plays on
// (offline when the server link cannot be set up), and no frame after start-up waits on the
// network (the game reports its longest frame by the wall clock). Covered: a server that is down,
// one that refuses every request, one that takes connections and never answers, one that answers
// one byte a second (the WebSocket upgrade, or HTTP behind a working WebSocket), one that closes
// part-way through its answers (the same two ways), one that sends an open WebSocket garbage, a
// message that never ends or broken STOMP frames, one whose WebSocket works while plain HTTP never
// answers, and that last with a WebSocket message that never ends, so the exit waits on both.
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <optional>
#include <regex>
#include <string>
#include <vector>

#include "tests/support/loopback_fault_server.h"
#include "tests/support/process.h"

namespace fs = std::filesystem;
using testing_support::LoopbackFaultServer;
using Answer = LoopbackFaultServer::Answer;
using Open = LoopbackFaultServer::Open;

namespace {

struct FaultCase {
  const char* name;
  // The fake server, or none for a port nobody listens on.
  std::optional<LoopbackFaultServer::Behaviour> server;
  // Whether the server link set-up succeeds, so that the game sends telemetry.
  bool online;
  // Frames paced by the wall clock (two seconds of them), so that what the fake sends after the
  // set-up arrives while frames run. Otherwise the clock is simulated and the frames take
  // milliseconds, but each also waits for the background work that is due.
  bool realtime = false;
};

const FaultCase kFaults[] = {
    {"Down", std::nullopt, false},
    {"Refusing", {{Answer::Refusing, Answer::Refusing}}, false},
    {"TakesConnectionsNeverAnswers", {{Answer::Silent, Answer::Silent}}, false},
    {"OneByteASecond", {{Answer::Trickle, Answer::Trickle}}, false},
    {"HttpOneByteASecond", {{Answer::Trickle, Answer::Normal}}, true},
    {"ClosesMidAnswer", {{Answer::CutShort, Answer::CutShort}}, false},
    {"HttpClosesMidAnswer", {{Answer::CutShort, Answer::Normal}}, true},
    {"GarbageOnTheWebSocket", {{Answer::Normal, Answer::Normal, Open::Garbage}}, true, true},
    {"UnfinishedFrameOnTheWebSocket",
     {{Answer::Normal, Answer::Normal, Open::Unfinished}},
     true,
     true},
    {"BrokenStompOnTheWebSocket", {{Answer::Normal, Answer::Normal, Open::BadStomp}}, true, true},
    {"WebSocketUpHttpSilent", {{Answer::Silent, Answer::Normal}}, true},
    {"HttpSilentAndAFrameThatNeverEnds",
     {{Answer::Silent, Answer::Normal, Open::Unfinished}},
     true},
};

// What a headless run reports of its wall-clock times, in ms since it was launched; -1 for
// what it did not report.
struct RunTimes {
  long startUp = -1;  // the menu had started, its server link set up or given up
  long framesDone = -1;
  long longestFrame = -1;  // of the frames after start-up
  long exited = -1;        // the engine and all it started gone
};

RunTimes ReadTimes(const std::string& output) {
  RunTimes t;
  std::smatch m;
  if (std::regex_search(output, m, std::regex("Start-up: ([0-9]+) ms"))) {
    t.startUp = std::stol(m[1]);
  }
  if (std::regex_search(output, m,
                        std::regex("Frames done at ([0-9]+) ms; longest after start-up: "
                                   "([0-9]+) ms"))) {
    t.framesDone = std::stol(m[1]);
    t.longestFrame = std::stol(m[2]);
  }
  if (std::regex_search(output, m, std::regex("Exited at ([0-9]+) ms"))) {
    t.exited = std::stol(m[1]);
  }
  return t;
}

class NetworkFault : public ::testing::TestWithParam<FaultCase> {};

TEST_P(NetworkFault, StartUpAndExitStayBoundedAndTheGamePlaysOn) {
  const FaultCase& c = GetParam();
  const fs::path dir =
      fs::temp_directory_path() / ("arcane-netfault-" + std::to_string(::getpid()) + "-" + c.name);
  fs::remove_all(dir);
  fs::create_directories(dir);
  std::unique_ptr<LoopbackFaultServer> server;
  if (c.server) server = std::make_unique<LoopbackFaultServer>(*c.server);
  const std::string url =
      server ? server->BaseUrl()
             : "http://127.0.0.1:" + std::to_string(testing_support::FreeLoopbackPort());
  const auto start = std::chrono::steady_clock::now();
  std::vector<std::string> argv = {testing_support::BuiltBinary("app/arcane-arena").string(),
                                   "--headless",
                                   "--frames",
                                   "120",
                                   "--profile",
                                   (dir / "profile").string(),
                                   "--server",
                                   url};
  if (c.realtime) argv.push_back("--realtime");
  const auto run = testing_support::RunProcess(argv, std::chrono::seconds(60));
  const auto took = std::chrono::steady_clock::now() - start;
  EXPECT_EQ(run.exitCode, 0) << run.output;
  EXPECT_NE(run.output.find(c.online ? "Menu: online" : "Menu: offline"), std::string::npos)
      << run.output;
  EXPECT_NE(run.output.find("Arcane Arena stopped after 120 frames"), std::string::npos)
      << run.output;
  // The WebSocket handshake and a blocking request at start-up, the exit budget at the end
  // (2 s each by default), and slack for the frames themselves.
  EXPECT_LT(took, std::chrono::seconds(2 + 2 + 2) + std::chrono::seconds(6)) << run.output;
  const RunTimes times = ReadTimes(run.output);
  // Measured by the game from its last frame to the end of the engine's scope: the wall clock
  // of the test would add the start of a large binary, which a loaded disk makes take seconds.
  ASSERT_GE(times.exited, 0) << run.output;
  const long exitMs = times.exited - times.framesDone;
  EXPECT_GE(times.longestFrame, 0) << run.output;
  // Start-up waits for no server: the link's set-up runs beside the frames, where it once held
  // the menu's first frame for up to the WebSocket handshake's 2 s time-out. Exit: the 2 s exit
  // budget, which the wait for an unanswered set-up, the telemetry and the WebSocket's closing
  // handshake (2 s at most) share, and slack.
  EXPECT_LT(times.startUp, 2000) << run.output;
  EXPECT_LT(exitMs, 2000 + 1500) << run.output;
  // Each fake stalls for seconds, so a frame that waited on it would take that long; the bound
  // is far above a frame's own work, even on a loaded machine.
  EXPECT_LT(times.longestFrame, 1000) << run.output;
  RecordProperty("start_up_ms", std::to_string(times.startUp));
  RecordProperty("exit_ms", std::to_string(exitMs));
  RecordProperty("longest_frame_ms", std::to_string(times.longestFrame));
  if (server) {
    server->Stop();
    // The fault was met where it was meant to be: on the upgrade, or on HTTP behind an open
    // WebSocket.
    EXPECT_GE(server->upgradeRequests(), 1u);
    if (c.online) {
      EXPECT_GE(server->subscribes(), 1u);
      EXPECT_GE(server->httpRequests(), 1u);
    }
  }
  fs::remove_all(dir);
}

INSTANTIATE_TEST_SUITE_P(Servers, NetworkFault, ::testing::ValuesIn(kFaults),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
