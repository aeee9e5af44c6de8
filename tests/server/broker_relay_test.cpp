// The relay's own rules, without a broker: which URLs it takes, how destinations become the
// broker's, and that an instance whose broker cannot be reached refuses STOMP clients with an
// ERROR while HTTP goes on.
#include "server/broker_relay.h"

#include "server/broker.h"

#include <gtest/gtest.h>

#include "private_services.h"
#include "server_test_support.h"

namespace {

using namespace server;

TEST(BrokerUrl, Table) {
  struct Case {
    const char* url;
    const char* host;  // null: refused
    unsigned short port;
    const char* vhost;
    const char* error;
  };
  const Case cases[] = {
      {"stomp://127.0.0.1:61613", "127.0.0.1", 61613, "/", ""},
      {"stomp://broker.example:1234/game", "broker.example", 1234, "game", ""},
      {"stomp://[::1]:7000", "::1", 7000, "/", ""},
      {"stomp://localhost", "localhost", 61613, "/", ""},
      {"http://127.0.0.1:61613", nullptr, 0, "", "the broker URL must start with stomp://"},
      {"stomp://guest:guest@127.0.0.1:61613", nullptr, 0, "",
       "put the broker login in ARCANE_BROKER_LOGIN and ARCANE_BROKER_PASSCODE, not in the URL"},
      {"stomp://127.0.0.1:0", nullptr, 0, "", "the broker URL has an invalid port"},
      {"stomp://127.0.0.1:99999", nullptr, 0, "", "the broker URL has an invalid port"},
      {"stomp://127.0.0.1:12x", nullptr, 0, "", "the broker URL has an invalid port"},
      {"stomp://:61613", nullptr, 0, "", "the broker URL names no host"},
      {"stomp://[::1:61613", nullptr, 0, "", "unclosed [ in the broker URL"},
  };
  for (const Case& c : cases) {
    std::string error;
    const auto o = ParseBrokerUrl(c.url, error);
    ASSERT_EQ(o.has_value(), c.host != nullptr) << c.url << ": " << error;
    EXPECT_EQ(error, c.error) << c.url;
    if (!o) continue;
    EXPECT_EQ(o->host, c.host) << c.url;
    EXPECT_EQ(o->port, c.port) << c.url;
    EXPECT_EQ(o->vhost, c.vhost) << c.url;
  }
}

TEST(BrokerDestination, EncodesEveryByteButLettersDigitsDashAndUnderscore) {
  EXPECT_EQ(BrokerDestination("/topic"), "/exchange/amq.topic/arcane.~2Ftopic");
  EXPECT_EQ(BrokerDestination("/topic/a.b*#"), "/exchange/amq.topic/arcane.~2Ftopic~2Fa~2Eb~2A~23");
  EXPECT_EQ(BrokerDestination("room_7-x"), "/exchange/amq.topic/arcane.room_7-x");
  EXPECT_EQ(BrokerDestination("\xC3\xA9~"), "/exchange/amq.topic/arcane.~C3~A9~7E");
  // Distinct destinations stay distinct: '~' itself is encoded.
  EXPECT_NE(BrokerDestination("~2F"), BrokerDestination("/"));
  // A routing key holds 255 bytes: "arcane." and 248 more.
  EXPECT_FALSE(BrokerDestination(std::string(248, 'a')).empty());
  EXPECT_TRUE(BrokerDestination(std::string(249, 'a')).empty());
  EXPECT_TRUE(BrokerDestination(std::string(83, '/')).empty());
}

TEST(BrokerRelay, UnreachableBrokerRefusesStompClientsButNotHttp) {
  server_test::TempDir dir;
  ServerOptions options;
  options.port = 0;
  options.dbPath = dir.File("s.db");
  options.threads = 2;
  options.brokerUrl = "stomp://127.0.0.1:" + std::to_string(server_test::FreeLoopbackPort());
  Server srv(options);
  srv.Start();
  EXPECT_EQ(srv.broker().Refusal("/topic"), kBrokerUnavailable);

  server_test::WsClient client(srv.port());
  ASSERT_TRUE(
      client.Send(server_test::GameFrame("CONNECT", {{"accept-version", "1.2"}, {"host", ""}})));
  const auto reply = client.Receive();
  ASSERT_TRUE(reply);
  EXPECT_EQ(server_test::FrameCommand(*reply), "ERROR");
  EXPECT_EQ(server_test::FrameHeader(*reply, "message"), std::string(kBrokerUnavailable));
  EXPECT_TRUE(client.ExpectClose());
  EXPECT_EQ(server_test::Request(srv.port(), "POST", "/api/logInfo",
                                 server_test::LogInfoJson("d", "Main Menu"))
                .status,
            200);
  const auto status = server_test::Request(srv.port(), "GET", "/");
  EXPECT_NE(status.body.find(options.brokerUrl + " (unreachable)"), std::string::npos);
}

}  // namespace
