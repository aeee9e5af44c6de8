// The STOMP link over a loopback WebSocket server: the set-up's frames, dispatch of received
// MESSAGE frames to subscriptions, and a set-up that stays bounded when the server never answers.
#include "engine/core/console.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <vector>

#include "tests/game/game_world.h"
#include "tests/support/loopback_fault_server.h"
#include "tests/support/loopback_ws_server.h"

using game::AutoHostClient;
using testing_support::GameWorld;
using testing_support::LoopbackWsServer;
using namespace std::string_literals;

namespace {

// Collects callback bodies from the receive thread.
class Inbox {
 public:
  // Runs on the link's receive thread while the test thread waits, so the push happens under the
  // mutex and the notify makes a waiting WaitFor count again.
  void Put(const std::string& s) {
    std::lock_guard g(mMutex);
    mItems.push_back(s);
    mCv.notify_all();
  }
  bool WaitFor(std::size_t n) {
    std::unique_lock g(mMutex);
    // The predicate is tested before sleeping, so items that came earlier count at once. After ten
    // seconds without n items the result is false, which lets a lost message fail the test instead
    // of hanging it.
    return mCv.wait_for(g, std::chrono::seconds(10), [&] { return mItems.size() >= n; });
  }
  // Returns a copy taken under the lock, so the caller can compare it while the receive thread
  // goes on adding.
  std::vector<std::string> Items() {
    std::lock_guard g(mMutex);
    return mItems;
  }

 private:
  std::mutex mMutex;
  std::condition_variable mCv;
  std::vector<std::string> mItems;
};

// Changes only the server address and leaves the rest as the closed-port settings have it. The
// address is given as http; the link's own target, "/chat", is checked in the first test.
game::Settings SettingsFor(const LoopbackWsServer& ws) {
  game::Settings s = testing_support::ClosedPortSettings();
  s.serverUrl = "http://127.0.0.1:" + std::to_string(ws.Port());
  return s;
}

TEST(StompLink, TheMenuStartConnectsAndSubscribesToTheTopic) {
  LoopbackWsServer ws([](const std::string&) { return std::nullopt; });
  GameWorld game(SettingsFor(ws));
  ASSERT_TRUE(game.StartGame());
  EXPECT_TRUE(game.controller()->isOnline);
  // The frames arrive on the server's side in their own time, so wait for both before comparing
  // the full list.
  ASSERT_TRUE(ws.WaitForReceived(2));
  EXPECT_EQ(ws.Targets(), (std::vector<std::string>{"/chat"}));
  // The s suffix matters: it builds the string from the literal's full length. Without it the text
  // would end at the first \0, and the NUL that closes a STOMP frame would be missing from the
  // expectation.
  EXPECT_EQ(ws.Received(),
            (std::vector<std::string>{
                "CONNECT\ncontent-length:0\naccept-version:1.2\nhost:\n\n\0"s,
                "SUBSCRIBE\ncontent-length:0\nid:sub-0\ndestination:/topic\n\n\0"s}));
}

// The set-up runs beside the frames: the menu starts and plays on while it waits, and what the
// menu records meanwhile goes out once the link is up.
TEST(StompLink, TheMenuRunsWhileTheSetUpWaitsAndItsTelemetryFollowsOnceOnline) {
  testing_support::LoopbackFaultServer server({});
  game::Settings s = testing_support::ClosedPortSettings();
  s.serverUrl = server.BaseUrl();
  s.stompPause = std::chrono::milliseconds(1000);  // holds the set-up for two seconds
  GameWorld game(s);
  game.world.engine.scenes().LoadSceneNow("Loading");
  // At most 20 steps of 0.02 s, 0.4 s of engine time. The null check comes first because the
  // controller exists only once the scene has brought it up.
  for (int i = 0; i < 20 && (game.controller() == nullptr || !game.controller()->started()); ++i) {
    game.world.engine.Step(0.02f);
  }
  ASSERT_NE(game.controller(), nullptr);
  ASSERT_TRUE(game.controller()->started());
  game.world.engine.Step(0.02f);
  // Pending and not online together tell a set-up still under way from one that has already
  // failed.
  EXPECT_TRUE(game.controller()->linkPending());
  EXPECT_FALSE(game.controller()->isOnline);
  game.engine().tasks().WaitIdleInside();
  EXPECT_EQ(server.httpRequests(), 0u);  // "Main Menu" is held, not dropped

  game.SettleLink();
  EXPECT_TRUE(game.controller()->isOnline);
  // The held record goes out in the background once the link is up, so the tasks must finish
  // before requests are counted.
  game.engine().tasks().WaitIdle();
  EXPECT_GE(server.httpRequests(), 1u);
  EXPECT_EQ(server.subscribes(), 1u);
}

TEST(StompLink, MessagesReachTheirSubscriptionOnly) {
  LoopbackWsServer ws([](const std::string&) { return std::nullopt; });
  GameWorld game(SettingsFor(ws));
  ASSERT_TRUE(game.StartGame());
  ASSERT_TRUE(ws.WaitForReceived(2));

  Inbox news, scores;
  AutoHostClient::subscribeStomp("news", [&](const std::string& b) { news.Put(b); });
  AutoHostClient::subscribeStomp("scores", [&](const std::string& b) { scores.Put(b); });
  // Four frames: CONNECT and SUBSCRIBE from the set-up, then one SUBSCRIBE for each of the two
  // calls above. That is why "news" is looked up at index 2.
  ASSERT_TRUE(ws.WaitForReceived(4));
  EXPECT_EQ(ws.Received()[2],
            "SUBSCRIBE\ncontent-length:0\nid:sub-news\ndestination:/topic/news\n\n\0"s);
  // Taken destinations fail before anything is sent.
  EXPECT_THROW(AutoHostClient::subscribeStomp("news", [](const std::string&) {}),
               std::invalid_argument);

  // The first five sends must reach neither inbox: a wrong command, the bare topic, no
  // destination, an empty line, and an ERROR with a valid destination. They go out ahead of the
  // real messages, so one delivered by mistake would stand before "hello" and break the
  // comparison.
  ws.SendToAll("CONNECTED\nversion:1.2\n\n\0"s);
  ws.SendToAll("MESSAGE\ndestination:/topic\n\nto the topic itself\0"s);
  ws.SendToAll("MESSAGE\n\nno destination\0"s);
  ws.SendToAll("\n");
  ws.SendToAll("ERROR\ndestination:/topic/news\n\nnot a message\0"s);
  // Blanks around the destination and a line break after the closing NUL are both tolerated, and
  // the body still comes out as exactly "hello".
  ws.SendToAll("MESSAGE\ndestination: /topic/news \n\nhello\0\n"s);
  ws.SendToAll("MESSAGE\ndestination:/topic/scores\n\n[1,2]\0"s);
  ASSERT_TRUE(news.WaitFor(1));
  ASSERT_TRUE(scores.WaitFor(1));
  EXPECT_EQ(news.Items(), (std::vector<std::string>{"hello"}));
  EXPECT_EQ(scores.Items(), (std::vector<std::string>{"[1,2]"}));
  // Still four: the refused duplicate sent no SUBSCRIBE.
  EXPECT_EQ(ws.Received().size(), 4u);
}

TEST(StompLink, EveryMenuStartOpensANewConnectionAndReleasesTheOld) {
  LoopbackWsServer ws([](const std::string&) { return std::nullopt; });
  GameWorld game(SettingsFor(ws));
  ASSERT_TRUE(game.StartGame());
  game.world.engine.scenes().LoadScene("Loading");
  ASSERT_TRUE(game.RunUntilScene("Menu"));
  EXPECT_TRUE(ws.WaitForConnections(2));
  EXPECT_TRUE(ws.WaitForDisconnections(1));
  // Two set-up frames for each of the two connections.
  EXPECT_TRUE(ws.WaitForReceived(4));
}

TEST(StompLink, AServerThatNeverAnswersLeavesTheGameOffline) {
  auto silent = LoopbackWsServer::Silent();
  game::Settings s = SettingsFor(*silent);
  // Keeps the wait for the silent server short; this limit is what ends the set-up.
  s.connectTimeout = std::chrono::milliseconds(200);
  GameWorld game(s);
  engine::ConsoleCapture console;
  ASSERT_TRUE(game.StartGame());
  EXPECT_FALSE(game.controller()->isOnline);
  bool logged = false;
  for (const auto& l : console.Lines()) {
    // Other errors may be logged too, so one line is enough, but it has to name this server's URL.
    logged |= l.level == engine::LogLevel::Error && l.text.starts_with("EXCEPTION ") &&
              l.text.find(silent->Url()) != std::string::npos;
  }
  EXPECT_TRUE(logged);
  // The profile loaded all the same.
  EXPECT_EQ(game.store->GetString("playerChars"), "[0]");
}

TEST(StompLink, SubscribingWithoutAConnectionFailsAndLeavesTheDestinationFree) {
  GameWorld game;
  ASSERT_TRUE(game.StartGame());  // nothing listens: the set-up failed
  // Each try fails for the missing connection, never as a duplicate of the failed one.
  std::vector<std::string> errors;
  for (int attempt = 0; attempt < 2; ++attempt) {
    try {
      AutoHostClient::subscribeStomp("news", [](const std::string&) {});
      // ADD_FAILURE records the failure without throwing, so the catch below does not take it for
      // the expected error.
      ADD_FAILURE() << "subscribed without a connection";
    } catch (const std::exception& e) {
      errors.push_back(e.what());
    }
  }
  // Must hold before errors[0] and errors[1] are read.
  ASSERT_EQ(errors.size(), 2u);
  EXPECT_EQ(errors[1], errors[0]);
  EXPECT_EQ(errors[1].find("already subscribed"), std::string::npos) << errors[1];
}

}  // namespace
