// Several instances behind one store and one message fabric: two arcane-server processes on a
// private PostgreSQL and a private RabbitMQ agree on the high-score list, deliver every STOMP
// message to the subscribers of both, once each and in order per sender, and lose no answered
// record when one is killed. And when the broker goes away, STOMP clients get an ERROR and a
// close, and the relay reconnects by itself.
#include "server/broker.h"

#include <gtest/gtest.h>
#include <libpq-fe.h>
#include <signal.h>

#include <atomic>
#include <map>
#include <thread>

#include "private_services.h"
#include "server_test_support.h"

namespace {

using namespace server_test;
using namespace std::chrono_literals;

// A STOMP client on `port` once the instance's relay is up: a CONNECT before that is refused
// with an ERROR, so it retries for a while.
std::unique_ptr<WsClient> ConnectedClient(unsigned short port) {
  const auto deadline = std::chrono::steady_clock::now() + 20s;
  while (std::chrono::steady_clock::now() < deadline) {
    auto client = std::make_unique<WsClient>(port);
    if (client->ConnectStomp()) return client;
    std::this_thread::sleep_for(100ms);
  }
  return nullptr;
}

// Every message `client` receives within `quiet` of the previous one (the wait that ends it
// also closes the client).
std::vector<std::string> Drain(WsClient& client, size_t expected, std::chrono::milliseconds quiet) {
  std::vector<std::string> got;
  while (auto m = client.Receive(got.size() < expected ? 10000ms : quiet)) got.push_back(*m);
  return got;
}

std::int64_t CountRows(const std::string& url) {
  PGconn* c = PQconnectdb(url.c_str());
  PGresult* r = PQexec(c, "SELECT count(*) FROM log_info");
  const std::int64_t n =
      PQresultStatus(r) == PGRES_TUPLES_OK ? std::stoll(PQgetvalue(r, 0, 0)) : -1;
  PQclear(r);
  PQfinish(c);
  return n;
}

TEST(ScaleOut, TwoInstancesShareTheStoreAndTheBroker) {
  std::string why, error;
  auto pg = PrivatePostgres::Start(why);
  if (!pg) GTEST_SKIP() << why;
  auto rabbit = PrivateRabbit::Start(why);
  if (!rabbit) GTEST_SKIP() << why;
  ASSERT_TRUE(pg->CreateDatabase("arcane", error)) << error;
  const std::string url = pg->Url("arcane");

  ServerChild a, b;
  ASSERT_TRUE(a.Start({"--store", url, "--broker", rabbit->StompUrl()}, error)) << error;
  ASSERT_TRUE(b.Start({"--store", url, "--broker", rabbit->StompUrl()}, error)) << error;

  // Subscribers on both instances; one on another destination hears none of it.
  auto a1 = ConnectedClient(a.port());
  auto a2 = ConnectedClient(a.port());
  auto b1 = ConnectedClient(b.port());
  auto b2 = ConnectedClient(b.port());
  ASSERT_TRUE(a1 && a2 && b1 && b2) << a.Output() << b.Output();
  ASSERT_TRUE(a1->Subscribe("sub-a1", "/topic"));
  ASSERT_TRUE(a2->Subscribe("sub-a2", "/topic"));
  ASSERT_TRUE(b1->Subscribe("sub-b1", "/topic"));
  ASSERT_TRUE(b2->Subscribe("sub-b2", "/topic/other"));

  constexpr int kEach = 20;
  for (int i = 0; i < kEach; ++i) {
    // The game's own frames: bare "/topic", content-length in UTF-16 units.
    ASSERT_TRUE(a1->Send(GameFrame("SEND", {{"destination", "/topic"}, {"x-spell", "fireball"}},
                                   "a" + std::to_string(i) + " \xC3\xA9t\xC3\xA9")));
    ASSERT_TRUE(b1->Send(GameFrame("SEND", {{"destination", "/topic"}, {"priority", "high"}},
                                   "b" + std::to_string(i))));
  }
  ASSERT_TRUE(b2->Send(GameFrame("SEND", {{"destination", "/topic/other"}}, "other")));

  const std::map<WsClient*, std::string> subscribers = {
      {a1.get(), "sub-a1"}, {a2.get(), "sub-a2"}, {b1.get(), "sub-b1"}};
  for (const auto& [client, id] : subscribers) {
    SCOPED_TRACE(id);
    const auto got = Drain(*client, 2 * kEach, 300ms);
    ASSERT_EQ(got.size(), 2u * kEach);
    int nextA = 0, nextB = 0;
    for (const std::string& m : got) {
      EXPECT_EQ(FrameCommand(m), "MESSAGE");
      EXPECT_EQ(FrameHeader(m, "destination"), "/topic");
      EXPECT_EQ(FrameHeader(m, "subscription"), id);
      const std::string body = FrameBody(m);
      if (body.starts_with("a")) {
        EXPECT_EQ(body, "a" + std::to_string(nextA++) + " \xC3\xA9t\xC3\xA9");
        EXPECT_EQ(FrameHeader(m, "x-spell"), "fireball");
      } else {
        EXPECT_EQ(body, "b" + std::to_string(nextB++));
        EXPECT_EQ(FrameHeader(m, "priority"), "high");  // carried, not read by the broker
      }
    }
    EXPECT_EQ(nextA, kEach);
    EXPECT_EQ(nextB, kEach);
  }
  const auto other = Drain(*b2, 1, 300ms);
  ASSERT_EQ(other.size(), 1u);
  EXPECT_EQ(FrameBody(other[0]), "other");

  // Telemetry through both instances: one high-score list.
  int answered = 0;
  for (int i = 0; i < 12; ++i) {
    const unsigned short port = i % 2 ? b.port() : a.port();
    const std::string device = "device-" + std::to_string(i % 4);
    answered += Request(port, "POST", "/api/logInfo",
                        LogInfoJson(device, "Player Kill" + std::to_string(i + 1)))
                    .status == 200;
  }
  answered += Request(b.port(), "POST", "/api/logInfo",
                      LogInfoJson("device-0", "Player ChangedName", "Zed"))
                  .status == 200;
  ASSERT_EQ(answered, 13);
  const HttpResponse fromA = Request(a.port(), "GET", "/api/highScore");
  const HttpResponse fromB = Request(b.port(), "GET", "/api/highScore");
  EXPECT_EQ(fromA.body, fromB.body);
  EXPECT_EQ(fromA.body.find("{\"id\":4,"), fromA.body.find("{\""));  // device-3: 12 kills, best
  EXPECT_NE(fromA.body.find("\"name\":\"Zed\",\"color\":null,\"playerKill\":9"), std::string::npos)
      << fromA.body;

  // Posts in flight on A when it is killed: every answered one is stored.
  std::atomic<bool> stop{false};
  std::atomic<int> answeredOnA{0};
  std::thread poster([&] {
    RawConnection c(a.port());
    for (int i = 0; i < 100000 && !stop; ++i) {
      const std::string body = LogInfoJson("killed", "Main Menu");
      if (!c.Send("POST /api/logInfo HTTP/1.1\r\nHost: x\r\nContent-Type: application/json\r\n"
                  "Content-Length: " +
                  std::to_string(body.size()) + "\r\n\r\n" + body)) {
        break;
      }
      if (c.ReadResponse(2000ms).status != 200) break;
      ++answeredOnA;
    }
  });
  const auto deadline = std::chrono::steady_clock::now() + 10s;
  while (answeredOnA < 50 && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(5ms);
  }
  a.process().Kill();
  stop = true;
  poster.join();
  ASSERT_GE(answeredOnA, 50);
  const std::int64_t rows = CountRows(url);
  EXPECT_GE(rows, answered + answeredOnA);
  EXPECT_LE(rows, answered + answeredOnA + 1);  // at most the one in flight, unanswered

  // B carries on alone (a client that waited out a receive is closed: take a new one).
  auto b3 = ConnectedClient(b.port());
  ASSERT_TRUE(b3);
  ASSERT_TRUE(b3->Subscribe("sub-b3", "/topic"));
  ASSERT_TRUE(b3->Send(GameFrame("SEND", {{"destination", "/topic"}}, "after")));
  const auto after = b3->Receive();
  ASSERT_TRUE(after) << b.Output();
  EXPECT_EQ(FrameBody(*after), "after");
  EXPECT_EQ(Request(b.port(), "POST", "/api/logInfo", LogInfoJson("d", "Main Menu")).status, 200);
}

size_t Occurrences(const std::string& text, const std::string& what) {
  size_t n = 0;
  for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
  return n;
}

TEST(ScaleOut, BrokerOutageClosesClientsWithErrorAndTheRelayReconnects) {
  std::string why, error;
  auto rabbit = PrivateRabbit::Start(why);
  if (!rabbit) GTEST_SKIP() << why;
  TempDir dir;
  server::ServerOptions options;
  options.port = 0;
  options.dbPath = dir.File("s.db");
  options.threads = 2;
  options.brokerUrl = rabbit->StompUrl();
  server::Server srv(options);
  srv.Start();

  auto client = ConnectedClient(srv.port());
  ASSERT_TRUE(client);
  ASSERT_TRUE(client->Subscribe("s", "/topic"));

  testing::internal::CaptureStderr();
  rabbit->Kill();
  const auto errorFrame = client->Receive(10000ms);
  ASSERT_TRUE(errorFrame);
  EXPECT_EQ(FrameCommand(*errorFrame), "ERROR");
  EXPECT_EQ(FrameHeader(*errorFrame, "message"), std::string(server::kBrokerUnavailable));
  EXPECT_TRUE(client->ExpectClose());
  EXPECT_EQ(client->closeCode(), 1013);  // try again later

  // While it is away a new client is refused the same way.
  WsClient refused(srv.port());
  ASSERT_TRUE(refused.Send(GameFrame("CONNECT", {{"accept-version", "1.2"}, {"host", ""}})));
  const auto refusal = refused.Receive();
  ASSERT_TRUE(refusal);
  EXPECT_EQ(FrameCommand(*refusal), "ERROR");
  EXPECT_TRUE(refused.ExpectClose());
  // HTTP is not the broker's business.
  EXPECT_EQ(Request(srv.port(), "POST", "/api/logInfo", LogInfoJson("d", "Main Menu")).status, 200);

  ASSERT_TRUE(rabbit->Restart(error)) << error;
  auto again = ConnectedClient(srv.port());
  ASSERT_TRUE(again);
  ASSERT_TRUE(again->Subscribe("s", "/topic"));
  ASSERT_TRUE(again->Send(GameFrame("SEND", {{"destination", "/topic"}}, "back")));
  const auto back = again->Receive();
  ASSERT_TRUE(back);
  EXPECT_EQ(FrameBody(*back), "back");
  const std::string log = testing::internal::GetCapturedStderr();
  EXPECT_EQ(Occurrences(log, "broker: lost"), 1u) << log;
  EXPECT_EQ(Occurrences(log, "is back after"), 1u) << log;
  // The clients go first (they are declared after the server), so its stop waits for none.
}

}  // namespace
