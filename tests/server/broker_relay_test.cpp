// The relay's own rules, without a broker: which URLs it takes, how destinations become the
// broker's, that an instance whose broker cannot be reached refuses STOMP clients with an ERROR
// while HTTP goes on, and that waiting for a slow broker holds no io thread.
#include "server/broker_relay.h"

#include "server/broker.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <thread>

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

// A stand-in for the shared broker that answers CONNECT at once and holds each SUBSCRIBE's
// receipt until Release(), as a slow broker would.
class HeldReceiptBroker {
 public:
  HeldReceiptBroker() : mPort(server_test::FreeLoopbackPort()) {
    mListen = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    const int one = 1;
    ::setsockopt(mListen, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(mPort);
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(mListen, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
    ::listen(mListen, 4);
    mThread = std::thread([this] { Serve(); });
  }
  ~HeldReceiptBroker() {
    mStop = true;
    mThread.join();
    ::close(mListen);
  }
  unsigned short port() const { return mPort; }
  bool subscribed() const { return mSubscribed; }
  bool released() const { return mReleased; }
  void Release() { mReleased = true; }

 private:
  void Serve() {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    int conn = -1;
    std::string in;
    std::vector<std::string> held;
    while (!mStop && std::chrono::steady_clock::now() < deadline) {
      pollfd p{conn < 0 ? mListen : conn, POLLIN, 0};
      if (::poll(&p, 1, 20) > 0) {
        if (conn < 0) {
          conn = ::accept4(mListen, nullptr, nullptr, SOCK_CLOEXEC);
        } else {
          char buf[4096];
          const ssize_t n = ::recv(conn, buf, sizeof buf, 0);
          if (n <= 0) break;
          in.append(buf, static_cast<size_t>(n));
        }
      }
      for (size_t end; (end = in.find('\0')) != std::string::npos; in.erase(0, end + 1)) {
        const size_t start = in.find_first_not_of("\r\n");
        const std::string frame = start < end ? in.substr(start, end - start) : std::string();
        if (frame.starts_with("CONNECT")) {
          Send(conn, "CONNECTED\nversion:1.2\nheart-beat:0,0\n\n");
        } else if (frame.starts_with("SUBSCRIBE")) {
          if (const auto receipt = server_test::FrameHeader(frame, "receipt")) {
            held.push_back(*receipt);
          }
          mSubscribed = true;
        }
      }
      if (mReleased) {
        for (const std::string& r : held) Send(conn, "RECEIPT\nreceipt-id:" + r + "\n\n");
        held.clear();
      }
    }
    if (conn >= 0) ::close(conn);
  }
  static void Send(int fd, std::string frame) {
    frame.push_back('\0');
    (void)::send(fd, frame.data(), frame.size(), MSG_NOSIGNAL);
  }
  unsigned short mPort;
  int mListen = -1;
  std::atomic<bool> mStop{false}, mSubscribed{false}, mReleased{false};
  std::thread mThread;
};

// A SUBSCRIBE that waits for the shared broker's confirmation holds no io thread: with one io
// thread, HTTP is answered meanwhile; the client's receipt comes once the broker's does, and
// what the client sent after the SUBSCRIBE is handled after it, in order.
TEST(BrokerRelay, ASubscribeWaitingForTheBrokerHoldsNoIoThread) {
  HeldReceiptBroker broker;
  server_test::TempDir dir;
  ServerOptions options;
  options.port = 0;
  options.dbPath = dir.File("s.db");
  options.threads = 1;
  options.brokerUrl = "stomp://127.0.0.1:" + std::to_string(broker.port());
  Server srv(options);
  srv.Start();
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (!srv.broker().Refusal({}).empty() && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  ASSERT_EQ(srv.broker().Refusal({}), "");

  server_test::WsClient client(srv.port());
  ASSERT_TRUE(client.ConnectStomp());
  ASSERT_TRUE(client.Send(
      server_test::GameFrame("SUBSCRIBE",
                             {{"id", "0"}, {"destination", "/topic"}, {"receipt", "r1"}}) +
      server_test::GameFrame("SUBSCRIBE",
                             {{"id", "1"}, {"destination", "/topic"}, {"receipt", "r2"}}) +
      server_test::GameFrame("SUBSCRIBE",
                             {{"id", "2"}, {"destination", "/topic/other"}, {"receipt", "r3"}})));
  while (!broker.subscribed() && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  ASSERT_TRUE(broker.subscribed());
  // The broker still holds its receipt: HTTP is answered on the one io thread meanwhile, and
  // the client has heard nothing yet.
  EXPECT_EQ(server_test::Request(srv.port(), "GET", "/api/highScore").status, 200);
  EXPECT_FALSE(broker.released());
  EXPECT_EQ(client.BytesWaiting(), 0u) << "a receipt before the broker's";
  broker.Release();
  for (const char* receipt : {"r1", "r2", "r3"}) {
    const auto reply = client.Receive();
    ASSERT_TRUE(reply);
    EXPECT_EQ(server_test::FrameCommand(*reply), "RECEIPT") << *reply;
    EXPECT_EQ(server_test::FrameHeader(*reply, "receipt-id"), receipt);
  }
}

}  // namespace
