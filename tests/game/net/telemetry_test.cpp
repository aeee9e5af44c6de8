// Telemetry and the HTTP helpers against a loopback endpoint, a closed port and a server that
// never answers; the start-up error report.
#include "engine/core/console.h"
#include "game/shell/constants.h"
#include "game/shell/general_utils.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "tests/game/game_world.h"
#include "tests/support/loopback_http_server.h"

using game::AutoHostClient;
using game::GeneralUtils;
using game::LogInfo;
using testing_support::GameWorld;
using testing_support::HttpTestRequest;
using testing_support::HttpTestResponse;
using testing_support::LoopbackHttpServer;

namespace {

// Keeps the texts of error lines in the order they were logged and skips other levels, so tests
// can count failures exactly.
std::vector<std::string> Errors(const engine::ConsoleCapture& console) {
  std::vector<std::string> out;
  for (const auto& l : console.Lines()) {
    if (l.level == engine::LogLevel::Error) out.push_back(l.text);
  }
  return out;
}

// A started menu whose server address is `url`; the controller is then set online by hand, as
// the loopback endpoint speaks HTTP only and the STOMP set-up fails.
class TelemetryTest : public ::testing::Test {
 protected:
  // Can be called repeatedly within one test, each time with a fresh game. Anything a test wants
  // to observe has to be set up after it, since the start itself logs errors and sends requests.
  void Start(const std::string& url) {
    game::Settings s = testing_support::ClosedPortSettings();
    s.serverUrl = url;
    game.reset();  // one engine at a time
    game = std::make_unique<GameWorld>(s);
    ASSERT_TRUE(game->StartGame());
    // Has to follow StartGame, whose link set-up fails here; while the flag is false, SendLogInfo
    // sends nothing.
    game->controller()->isOnline = true;
    // Lets the start's own background requests finish, so they do not mix with those of the test.
    game->engine().tasks().WaitIdle();
  }
  // Drains the background tasks first, so records already handed over have been dealt with before
  // the list is read. The filter is needed because the same server also receives heartbeats and
  // console reports.
  std::vector<HttpTestRequest> LogRequests() {
    game->engine().tasks().WaitIdle();
    std::vector<HttpTestRequest> out;
    for (auto& r : server.Requests()) {
      if (r.target == "/api/logInfo") out.push_back(r);
    }
    return out;
  }
  // Declared before the game and so destroyed after it: the server is still there while the game
  // shuts down.
  LoopbackHttpServer server;
  std::unique_ptr<GameWorld> game;
};

TEST_F(TelemetryTest, RecordsArePostedAsJsonWithDeviceAndRegion) {
  Start(server.BaseUrl());
  // The menu start may have sent records of its own, so only those past this count are compared.
  const auto before = LogRequests().size();
  GeneralUtils::SendLogInfo(LogInfo("Player Died"));
  GeneralUtils::SendLogInfo(LogInfo("Player Opened Level", "Tutorial"));
  const auto requests = LogRequests();
  ASSERT_EQ(requests.size(), before + 2);
  std::vector<std::string> bodies;
  for (auto i = before; i < requests.size(); ++i) {
    EXPECT_EQ(requests[i].method, "POST");
    EXPECT_EQ(requests[i].contentType, "application/json; charset=utf-8");
    bodies.push_back(requests[i].body);
  }
  // Background records may arrive in either order. Sorting makes the comparison independent of
  // that: the bodies first differ after "Player ", where "Died" sorts before "Opened".
  std::sort(bodies.begin(), bodies.end());
  EXPECT_EQ(bodies, (std::vector<std::string>{
                        R"({"deviceId":"device-1","eventType":"Player Died","eventInfo":null,)"
                        R"("region":"Germany"})",
                        R"({"deviceId":"device-1","eventType":"Player Opened Level",)"
                        R"("eventInfo":"Tutorial","region":"Germany"})"}));
}

TEST_F(TelemetryTest, OfflineOrWithoutAControllerNothingIsSent) {
  Start(server.BaseUrl());
  const auto before = LogRequests().size();
  engine::ConsoleCapture console;
  // First gate: the controller exists but is offline. The second send below has no controller at
  // all.
  game->controller()->isOnline = false;
  GeneralUtils::SendLogInfo(LogInfo("Main Menu"));
  // Destroys at once rather than at the end of a frame, so _instance() is already null on the next
  // line.
  engine::DestroyImmediate(game->controller()->object());
  ASSERT_EQ(AutoHostClient::_instance(), nullptr);
  GeneralUtils::SendLogInfo(LogInfo("Main Menu"));
  EXPECT_EQ(LogRequests().size(), before);
  // Skipping a record is silent as well: not one line of any level is logged.
  EXPECT_TRUE(console.Lines().empty());
}

TEST_F(TelemetryTest, FailuresAreLoggedAndOtherwiseIgnored) {
  struct Case {
    const char* name;
    // A function, so that the address is only asked for when its case starts.
    std::function<std::string()> url;
    const char* contains;
  };
  // Answers everything with 500, including what the menu start sends; those errors fall before the
  // capture below begins.
  auto failing = std::make_shared<LoopbackHttpServer>([](const HttpTestRequest&) {
    return HttpTestResponse{500, "no", "text/plain"};
  });
  auto silent = LoopbackHttpServer::Silent();
  const Case cases[] = {
      {"ClosedPort", [] { return testing_support::ClosedPortSettings().serverUrl; },
       "Couldn't connect"},
      {"ServerError", [&] { return failing->BaseUrl(); }, "HTTP 500"},
      {"NeverAnswers", [&] { return silent->BaseUrl(); }, "timed out"},
  };
  for (const auto& c : cases) {
    Start(c.url());
    // Created after Start, because the failed link set-up logs errors too and would spoil the
    // count of exactly one.
    engine::ConsoleCapture console;
    const auto sent = std::chrono::steady_clock::now();
    GeneralUtils::SendLogInfo(LogInfo("Main Menu"));
    // The send runs in the background, so the time measured covers it only if the tasks are idle
    // before the clock is read.
    game->engine().tasks().WaitIdle();
    const auto elapsed = std::chrono::steady_clock::now() - sent;
    if (std::string_view(c.name) == "NeverAnswers") {
      // Bounded by the telemetry time-out, not the shorter request one; the upper bound only
      // tells a bounded wait from none, with room for a loaded machine's scheduling. curl keeps
      // time in whole milliseconds and can end its wait a fraction of one early.
      const auto limit = game->engine().App<game::Settings>().telemetryTimeout;
      EXPECT_GE(elapsed, limit - std::chrono::milliseconds(5));
      EXPECT_LT(elapsed, 10 * limit);
    }
    const auto errors = Errors(console);
    // One failed record gives one error line, with no second one from a retry. The assertion also
    // guards errors[0] below.
    ASSERT_EQ(errors.size(), 1u) << c.name;
    EXPECT_TRUE(errors[0].starts_with("EXCEPTION IN SEND LOG")) << errors[0];
    EXPECT_NE(errors[0].find(c.contains), std::string::npos) << c.name << ": " << errors[0];
    // The game goes on.
    game->world.Frames(2);
  }
}

TEST_F(TelemetryTest, BlockingRequestsReturnTheBodyOrNothing) {
  // Only the high score path gets "[]"; other paths get "ok", so a GET sent to the wrong path
  // would show in the result.
  LoopbackHttpServer scores([](const HttpTestRequest& r) {
    return HttpTestResponse{200, r.target == "/api/highScore" ? "[]" : "ok", "application/json"};
  });
  Start(scores.BaseUrl());
  EXPECT_EQ(GeneralUtils::GET("highScore"), "[]");

  // Free text in a query is percent-encoded, so one value stays one value.
  GeneralUtils::sendLog("a&b=c d/é");
  bool seen = false;
  for (const auto& r : scores.Requests()) {
    // Worked through: & becomes %26, = becomes %3D, the blank %20, the slash %2F, and é its two
    // UTF-8 bytes %C3%A9. An unescaped & would have ended the data value after "a".
    seen |= r.target == "/api/logVelmor?data=a%26b%3Dc%20d%2F%C3%A9";
  }
  EXPECT_TRUE(seen);

  // Counts by the whole target, so a beat with other ids is not counted. Each comparison adds 0 or
  // 1.
  const auto beats = [&] {
    int n = 0;
    for (const auto& r : scores.Requests()) n += r.target == "/api/heartBeat?playerId=0&roomId=0";
    return n;
  };
  // Beats already under way must land in beatsBefore; otherwise they would be counted as the one
  // sent below.
  game->engine().tasks().WaitIdle();
  const int beatsBefore = beats();
  const std::size_t requestsBefore = scores.Requests().size();
  game->controller()->SendHeartBeat();
  game->engine().tasks().WaitIdle();
  EXPECT_TRUE(scores.WaitForRequests(requestsBefore + 1));
  EXPECT_EQ(beats(), beatsBefore + 1);
}

TEST_F(TelemetryTest, AnUnreachableServerGivesNullAndNamesThePath) {
  Start(testing_support::ClosedPortSettings().serverUrl);
  engine::ConsoleCapture console;
  // A failed request gives nullopt, which a caller can tell from an empty body.
  EXPECT_EQ(GeneralUtils::GET("highScore"), std::nullopt);
  GeneralUtils::sendLog("x");
  // Both calls block until they have failed, so the errors are complete here without draining
  // tasks, and they stand in call order.
  const auto errors = Errors(console);
  ASSERT_EQ(errors.size(), 2u);
  EXPECT_TRUE(errors[0].starts_with("EXCEPTION IN highScore  GET http://127.0.0.1:")) << errors[0];
  EXPECT_TRUE(errors[1].starts_with("EXCEPTION IN SEND LOGGET http://127.0.0.1:")) << errors[1];
}

// A store whose disk has gone: every read fails.
class BrokenStore final : public engine::KeyValueStore {
 protected:
  // Throws with the key in the message, which lets the tests below tell which read failed: the
  // first line they look for names "playerSpells".
  std::optional<Value> Read(std::string_view key) const override {
    throw engine::StoreError("profile.db: disk I/O error reading \"" + std::string(key) + "\"");
  }
  // Writes are swallowed without an error, so reads are the only source of failures.
  void WriteString(std::string_view, std::string_view) override {}
  void WriteInt(std::string_view, int) override {}
  bool Erase(std::string_view) override { return false; }
};

TEST(StartupErrors, AreReportedToTheServerThenLogged) {
  LoopbackHttpServer server;
  game::Settings s = testing_support::ClosedPortSettings();
  s.serverUrl = server.BaseUrl();
  GameWorld game(s);
  // Swapped in before StartGame, because the profile is read during the menu start.
  game.engine().SetService<engine::KeyValueStore>(std::make_unique<BrokenStore>());
  engine::ConsoleCapture console;
  ASSERT_TRUE(game.StartGame());
  const auto errors = Errors(console);
  ASSERT_FALSE(errors.empty());
  // Among them the server link's failure, which answers in its own time.
  EXPECT_NE(std::find(errors.begin(), errors.end(),
                      "EXCEPTION profile.db: disk I/O error reading \"playerSpells\""),
            errors.end());
  bool reported = false;
  for (const auto& r : server.Requests()) {
    // The expected target is the store's message percent-encoded: a colon is %3A, a blank %20, a
    // slash %2F and a quote %22.
    reported |=
        r.target ==
        "/api/logVelmor?data=profile.db%3A%20disk%20I%2FO%20error%20reading%20%22playerSpells%22";
  }
  EXPECT_TRUE(reported);
}

TEST(StartupErrors, AFailedReportEndsTheStartWithoutTheExceptionLine) {
  GameWorld game;  // nothing listens
  game.engine().SetService<engine::KeyValueStore>(std::make_unique<BrokenStore>());
  engine::ConsoleCapture console;
  // The start still reaches the menu although both the profile read and the report about it fail.
  ASSERT_TRUE(game.StartGame());
  const auto errors = Errors(console);
  ASSERT_FALSE(errors.empty());
  // The engine logged what escaped the start: the failed report, naming its URL.
  EXPECT_TRUE(std::any_of(errors.begin(), errors.end(), [](const std::string& e) {
    return e.find("/api/logVelmor?data=") != std::string::npos;
  }));
  // The report is sent before the "EXCEPTION" line is logged, so when the report itself throws,
  // that line is never reached.
  for (const auto& e : errors) EXPECT_FALSE(e.starts_with("EXCEPTION profile.db")) << e;
}

}  // namespace
