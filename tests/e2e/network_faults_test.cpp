// The game against servers that fail in different ways, each a fake started and stopped here:
// start-up and exit stay within the game's time-outs and exit budget, and the game plays on
// offline. Covered: a server that is down, one that refuses every request, and one that takes
// connections and never answers.
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "tests/support/loopback_http_server.h"
#include "tests/support/process.h"

namespace fs = std::filesystem;
using testing_support::LoopbackHttpServer;

namespace {

struct FaultCase {
  const char* name;
  // The fake server, or null for a port nobody listens on.
  std::function<std::unique_ptr<LoopbackHttpServer>()> start;
};

const FaultCase kFaults[] = {
    {"Down", [] { return std::unique_ptr<LoopbackHttpServer>(); }},
    {"Refusing",
     [] {
       return std::make_unique<LoopbackHttpServer>([](const testing_support::HttpTestRequest&) {
         return testing_support::HttpTestResponse{503, "busy\n"};
       });
     }},
    {"TakesConnectionsNeverAnswers", [] { return LoopbackHttpServer::Silent(); }},
};

class NetworkFault : public ::testing::TestWithParam<FaultCase> {};

TEST_P(NetworkFault, StartUpAndExitStayBoundedAndTheGamePlaysOn) {
  const fs::path dir = fs::temp_directory_path() /
                       ("arcane-netfault-" + std::to_string(::getpid()) + "-" + GetParam().name);
  fs::remove_all(dir);
  fs::create_directories(dir);
  auto server = GetParam().start();
  const std::string url =
      server ? server->BaseUrl()
             : "http://127.0.0.1:" + std::to_string(testing_support::FreeLoopbackPort());
  const auto start = std::chrono::steady_clock::now();
  const auto run = testing_support::RunProcess(
      {testing_support::BuiltBinary("app/arcane-arena").string(), "--headless", "--frames", "120",
       "--profile", (dir / "profile").string(), "--server", url},
      std::chrono::seconds(60));
  const auto took = std::chrono::steady_clock::now() - start;
  EXPECT_EQ(run.exitCode, 0) << run.output;
  EXPECT_NE(run.output.find("Menu: offline"), std::string::npos) << run.output;
  EXPECT_NE(run.output.find("Arcane Arena stopped after 120 frames"), std::string::npos)
      << run.output;
  // The WebSocket handshake and a blocking request at start-up, the exit budget at the end
  // (2 s each by default), and slack for the frames themselves.
  EXPECT_LT(took, std::chrono::seconds(2 + 2 + 2) + std::chrono::seconds(6)) << run.output;
  if (server) server->Stop();
  fs::remove_all(dir);
}

INSTANTIATE_TEST_SUITE_P(Servers, NetworkFault, ::testing::ValuesIn(kFaults),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
