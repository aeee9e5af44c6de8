// STOMP over a real WebSocket on "/chat": the game's own frames, standard clients, fan-out of
// SEND to every subscriber, UNSUBSCRIBE, receipts, DISCONNECT, and a table of malformed frames
// each answered by one ERROR frame and a close.
#include "server/stomp_connection.h"

#include <boost/beast/websocket.hpp>
#include <gtest/gtest.h>

#include <thread>

#include "server_test_support.h"

namespace {

using namespace server_test;
using namespace std::string_literals;
namespace websocket = boost::beast::websocket;

// The s suffix matters here: it keeps the closing NUL, which a plain literal would lose on
// conversion to std::string. Replies are compared with this whole text, so an added, dropped or
// reordered header fails the tests that use it.
const std::string kConnected =
    "CONNECTED\nversion:1.2\nheart-beat:0,0\nserver:arcane-server/0.1\n\n\0"s;

class StompTest : public testing::Test {
 protected:
  // gtest builds a new fixture for each test, so each one has its own server and broker. The
  // message ids and subscription counts expected below rely on that fresh start.
  TestServer server_;
};

TEST_F(StompTest, GameSetUpGetsConnected) {
  WsClient game(server_.port());
  // The server must not name a subprotocol to a client that did not settle on one. The next test
  // offers a list and expects an answer.
  EXPECT_EQ(game.acceptedSubprotocol(), "");
  // Exactly what the game sends at menu start, without waiting in between.
  ASSERT_TRUE(game.Send("CONNECT\ncontent-length:0\naccept-version:1.2\nhost:\n\n\0"s));
  ASSERT_TRUE(game.Send("SUBSCRIBE\ncontent-length:0\nid:sub-0\ndestination:/topic\n\n\0"s));
  // Receive gives an optional, so a missing reply compares unequal to the text and fails the check
  // without being dereferenced.
  EXPECT_EQ(game.Receive(), kConnected);
  // Nothing else is sent for the subscription.
  EXPECT_FALSE(game.Receive(std::chrono::milliseconds(200)));
}

TEST_F(StompTest, StandardClientGetsTheStompSubprotocol) {
  // The wanted version stands last in the offer, so a server that simply took the first entry
  // would answer v10.stomp and fail.
  WsClient client(server_.port(), "/chat", "v10.stomp, v11.stomp, v12.stomp");
  EXPECT_EQ(client.acceptedSubprotocol(), "v12.stomp");
  // This takes the other route through the handshake: STOMP in place of CONNECT, CRLF line ends, a
  // list of versions and a heart-beat request. The reply must still be kConnected byte for byte,
  // with LF line ends, version 1.2 and heart-beat 0,0 whatever the client proposed.
  ASSERT_TRUE(client.Send(
      "STOMP\r\naccept-version:1.1,1.2\r\nhost:arcane\r\nheart-beat:10000,10000\r\n\r\n\0"s));
  EXPECT_EQ(client.Receive(), kConnected);
}

TEST_F(StompTest, SendFansOutToEverySubscriberOfTheDestination) {
  // Four connections share one server: two that listen on /topic, one that listens below it and
  // one that sends without subscribing, so the sender's receipt is the first frame it gets after
  // connecting.
  WsClient game(server_.port()), other(server_.port()), elsewhere(server_.port()),
      sender(server_.port());
  for (WsClient* c : {&game, &other, &elsewhere, &sender}) ASSERT_TRUE(c->ConnectStomp());
  ASSERT_TRUE(game.Subscribe("sub-0", "/topic"));
  ASSERT_TRUE(other.Subscribe("a", "/topic"));
  ASSERT_TRUE(other.Subscribe("b", "/topic"));  // a second subscription gets its own copy
  // "/topic/news" begins with "/topic", so matching by prefix would wrongly deliver the first
  // message here. The id sub-0 is also held by the game's connection, which shows that ids need to
  // be unique within one connection and not across the server.
  ASSERT_TRUE(elsewhere.Subscribe("sub-0", "/topic/news"));

  // The game's dialect: content-length in characters ("héllo ✓" is 7 of them, 10 octets).
  ASSERT_TRUE(sender.Send(GameFrame(
      "SEND", {{"destination", "/topic"}, {"content-type", "text/plain"}, {"receipt", "r-1"}},
      "h\xC3\xA9llo \xE2\x9C\x93")));
  EXPECT_EQ(sender.Receive(), "RECEIPT\nreceipt-id:r-1\n\n\0"s);

  const auto m = game.Receive();
  ASSERT_TRUE(m);
  // The server writes its own content-length in octets: h is 1, é 2, "llo" 3, the space 1 and ✓ 3,
  // which makes 10 where the game's frame said 7. The content-type is passed on, while the receipt
  // header stays between the sender and the server.
  EXPECT_EQ(*m,
            "MESSAGE\ndestination:/topic\nmessage-id:1\nsubscription:sub-0\n"
            "content-type:text/plain\ncontent-length:10\n\nh\xC3\xA9llo \xE2\x9C\x93\0"s);
  const auto a = other.Receive();
  const auto b = other.Receive();
  ASSERT_TRUE(a && b);
  EXPECT_EQ(FrameHeader(*a, "message-id"), "1");
  // Both copies carry id 1 because the id belongs to the SEND and not to the delivery. A client
  // tells the copies apart by the subscription header.
  EXPECT_EQ(FrameHeader(*b, "message-id"), "1");
  // The two ids are compared as a set, so the test does not depend on which subscription is served
  // first.
  std::set<std::string> subs{*FrameHeader(*a, "subscription"), *FrameHeader(*b, "subscription")};
  EXPECT_EQ(subs, (std::set<std::string>{"a", "b"}));

  // The next frame "elsewhere" sees is its own topic's: nothing of /topic reached it.
  ASSERT_TRUE(sender.Send(GameFrame("SEND", {{"destination", "/topic/news"}}, "n")));
  const auto n = elsewhere.Receive();
  ASSERT_TRUE(n);
  EXPECT_EQ(FrameHeader(*n, "destination"), "/topic/news");
  // The first SEND made three deliveries yet used up one id, and the numbering goes on across
  // destinations, so this second SEND is number 2.
  EXPECT_EQ(FrameHeader(*n, "message-id"), "2");
  EXPECT_EQ(FrameBody(*n), "n");
}

TEST_F(StompTest, UnsubscribeStopsDelivery) {
  WsClient sub(server_.port()), sender(server_.port());
  ASSERT_TRUE(sub.ConnectStomp());
  ASSERT_TRUE(sender.ConnectStomp());
  ASSERT_TRUE(sub.Subscribe("s1", "/topic/a"));
  ASSERT_TRUE(sub.Subscribe("s2", "/topic/b"));
  ASSERT_TRUE(sub.Send("UNSUBSCRIBE\nid:s1\nreceipt:u\n\n\0"s));
  // Waiting for this receipt is what makes the test sound. The SENDs below come over another
  // connection, and without the receipt they could reach the broker before the UNSUBSCRIBE did.
  EXPECT_EQ(sub.Receive(), "RECEIPT\nreceipt-id:u\n\n\0"s);
  // The message that must not arrive is sent first. Were s1 still active, "gone" would come ahead
  // of "kept" and the single Receive below would return it, so no waiting for silence is needed.
  ASSERT_TRUE(sender.Send(GameFrame("SEND", {{"destination", "/topic/a"}}, "gone")));
  ASSERT_TRUE(sender.Send(GameFrame("SEND", {{"destination", "/topic/b"}}, "kept")));
  const auto m = sub.Receive();
  ASSERT_TRUE(m);
  EXPECT_EQ(FrameBody(*m), "kept");
}

TEST_F(StompTest, SenderSubscribedToItsDestinationGetsItsOwnMessage) {
  WsClient c(server_.port());
  ASSERT_TRUE(c.ConnectStomp());
  ASSERT_TRUE(c.Subscribe("me", "/topic/echo"));
  // The body is three octets with a NUL in the middle, which can be sent because content-length
  // gives its size. Without that header the body would end at the first NUL, after "a". The last
  // NUL in the literal ends the frame.
  ASSERT_TRUE(c.Send("SEND\ndestination:/topic/echo\ncontent-length:3\n\na\0b\0"s));
  const auto m = c.Receive();
  ASSERT_TRUE(m);
  EXPECT_EQ(FrameBody(*m), "a\0b"s);
  EXPECT_EQ(FrameHeader(*m, "content-length"), "3");
}

TEST_F(StompTest, DisconnectWithReceipt) {
  WsClient c(server_.port());
  ASSERT_TRUE(c.ConnectStomp());
  ASSERT_TRUE(c.Subscribe("x", "/topic"));
  ASSERT_TRUE(c.Send("DISCONNECT\nreceipt:bye-77\n\n\0"s));
  EXPECT_EQ(c.Receive(), "RECEIPT\nreceipt-id:bye-77\n\n\0"s);
  EXPECT_TRUE(c.ExpectClose());
  // A requested DISCONNECT ends with the normal close code, after the receipt. The malformed
  // frames further down end with protocol_error.
  EXPECT_EQ(c.closeCode(), static_cast<int>(websocket::close_code::normal));
  // The subscription left with the connection.
  EXPECT_EQ(server_.server().broker().SubscriptionCount(), 0u);
}

TEST_F(StompTest, HeartBeatLineEndsAreIgnored) {
  WsClient c(server_.port());
  ASSERT_TRUE(c.ConnectStomp());
  // A line end alone is legal between frames and gets no reply. If either of these two were parsed
  // as a frame, the ERROR would take the place of the receipt expected below.
  ASSERT_TRUE(c.Send("\n"));
  ASSERT_TRUE(c.Send("\r\n"));
  ASSERT_TRUE(c.Send("SUBSCRIBE\nid:1\ndestination:/t\nreceipt:ok\n\n\0"s));
  EXPECT_EQ(c.Receive(), "RECEIPT\nreceipt-id:ok\n\n\0"s);
}

// One row of the table: what is sent and the one ERROR text it must produce. The test below does
// the escaping and framing, so a row holds the plain message.
struct BadFrame {
  const char* name;
  bool connectFirst;  // send a good CONNECT before the bad frame
  // This is a std::string and not a char pointer because frames contain NULs. It goes out as one
  // WebSocket message and may hold several STOMP frames, as in subscribe_same_id_twice, where the
  // first is accepted silently and the second is refused.
  std::string frame;
  std::string message;  // the ERROR frame's message
  // Null means that the ERROR must have no receipt-id header. A row sets it when its bad frame
  // asked for a receipt, since the refusal still has to name that request.
  const char* receipt = nullptr;
};

// Rows with connectFirst false test what may open a connection, the others what may follow a good
// CONNECT. The two overlong destinations are "/" plus 1024 letters, 1025 bytes, which is one past
// the limit. In bad_escape the C++ literal "\\q" puts a single backslash and q on the wire.
const BadFrame kBadFrames[] = {
    {"send_before_connect", false, "SEND\ndestination:/topic\n\nhi\0"s,
     "expected CONNECT or STOMP as the first frame, got SEND"},
    {"unknown_command", false, "HELLO\n\n\0"s, "unknown command 'HELLO'"},
    {"not_stomp_at_all", false, "{\"json\":true}"s, "frame ends inside its command line"},
    {"connect_without_version", false, "CONNECT\nhost:x\n\n\0"s,
     "CONNECT has no accept-version header; this server speaks STOMP 1.2"},
    {"connect_old_version", false, "CONNECT\naccept-version:1.0,1.1\n\n\0"s,
     "unsupported STOMP version '1.0,1.1'; this server speaks 1.2"},
    {"connect_no_blank_line", false, "CONNECT\naccept-version:1.2\n"s,
     "CONNECT frame ends inside its headers (no blank line)"},
    {"connect_no_nul", false, "CONNECT\naccept-version:1.2\n\n"s,
     "CONNECT frame is not terminated by a NUL octet"},
    {"connect_twice", true, "CONNECT\naccept-version:1.2\n\n\0"s, "already connected"},
    {"subscribe_without_id", true, "SUBSCRIBE\ndestination:/topic\n\n\0"s,
     "SUBSCRIBE needs an id header"},
    {"subscribe_without_destination", true, "SUBSCRIBE\nid:1\n\n\0"s,
     "SUBSCRIBE needs a destination header"},
    {"subscribe_bad_ack", true, "SUBSCRIBE\nid:1\ndestination:/t\nack:sometimes\n\n\0"s,
     "SUBSCRIBE ack must be auto, client or client-individual"},
    {"subscribe_same_id_twice", true,
     "SUBSCRIBE\nid:1\ndestination:/a\n\n\0SUBSCRIBE\nid:1\ndestination:/b\n\n\0"s,
     "subscription id '1' is already in use"},
    {"unsubscribe_unknown_id", true, "UNSUBSCRIBE\nid:9\n\n\0"s, "no subscription with id '9'"},
    {"unsubscribe_without_id", true, "UNSUBSCRIBE\n\n\0"s, "UNSUBSCRIBE needs an id header"},
    {"send_without_destination", true, "SEND\n\nhi\0"s, "SEND needs a destination header"},
    {"send_in_transaction", true, "SEND\ndestination:/t\ntransaction:tx1\n\n\0"s,
     "transactions are not supported"},
    {"begin", true, "BEGIN\ntransaction:tx1\n\n\0"s, "transactions are not supported"},
    {"ack_without_id", true, "ACK\n\n\0"s, "ACK needs an id header"},
    {"content_length_mismatch", true, "SEND\ndestination:/t\ncontent-length:5\n\nhi\0"s,
     "content-length 5 does not match the body (no NUL after it)"},
    {"content_length_not_a_number", true, "SEND\ndestination:/t\ncontent-length:x\n\nhi\0"s,
     "content-length 'x' is not a non-negative integer"},
    {"header_without_colon", true, "SEND\ndestination /t\n\nhi\0"s,
     "header line 'destination /t' has no ':'"},
    {"bad_escape", true, "SEND\ndestination:/a\\qb\n\n\0"s,
     "invalid escape sequence '\\q' in a header"},
    {"error_carries_receipt_id", true, "SUBSCRIBE\nreceipt:r-9\n\n\0"s,
     "SUBSCRIBE needs an id header", "r-9"},
    {"subscribe_destination_too_long", true,
     "SUBSCRIBE\nid:1\ndestination:/"s + std::string(1024, 'd') + "\n\n\0"s,
     "destination is longer than 1024 bytes"},
    {"send_destination_too_long", true,
     "SEND\ndestination:/"s + std::string(1024, 'd') + "\n\nhi\0"s,
     "destination is longer than 1024 bytes"},
};

class StompBadFrameTest : public testing::TestWithParam<BadFrame> {
 protected:
  // Each row gets its own server, so the subscription ids and the closed connection of one row
  // cannot affect another.
  TestServer server_;
};

TEST_P(StompBadFrameTest, AnswersErrorThenCloses) {
  const BadFrame& c = GetParam();
  WsClient client(server_.port());
  if (c.connectFirst) {
    ASSERT_TRUE(client.ConnectStomp());
  }
  ASSERT_TRUE(client.Send(c.frame));
  const auto error = client.Receive();
  ASSERT_TRUE(error) << "no ERROR frame";
  // Written out here rather than with the server's own ErrorFrame, so a header it drops shows.
  std::string escaped;
  // STOMP 1.2 header values write a backslash as two and a colon as backslash c. For
  // header_without_colon the header therefore ends in '\c' while the body keeps the plain ':'. No
  // message in the table holds a line end, so those escapes are not needed here.
  for (char ch : c.message) {
    if (ch == '\\')
      escaped += "\\\\";
    else if (ch == ':')
      escaped += "\\c";
    else
      escaped += ch;
  }
  // The body is the unescaped message plus a newline, hence the + 1: "already connected" has 17
  // characters and gives content-length 18. The NUL is appended as a char because a plain literal
  // would lose it.
  const std::string expected =
      "ERROR\nmessage:" + escaped + (c.receipt ? "\nreceipt-id:"s + c.receipt : ""s) +
      "\ncontent-type:text/plain\ncontent-length:" + std::to_string(c.message.size() + 1) + "\n\n" +
      c.message + "\n" + '\0';
  EXPECT_EQ(*error, expected);
  EXPECT_EQ(FrameCommand(*error), "ERROR");
  EXPECT_EQ(FrameBody(*error), c.message + "\n");
  EXPECT_TRUE(client.ExpectClose());
  EXPECT_EQ(client.closeCode(), static_cast<int>(websocket::close_code::protocol_error));
}

// The row's name becomes part of the test's name, so it has to be unique and made of letters,
// digits and underscores.
INSTANTIATE_TEST_SUITE_P(Stomp, StompBadFrameTest, testing::ValuesIn(kBadFrames),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(StompTest, ErrorFrameHasTheStandardHeaders) {
  WsClient client(server_.port());
  ASSERT_TRUE(client.Send("SEND\ndestination:/t\n\n\0"s));
  const std::string message = "expected CONNECT or STOMP as the first frame, got SEND";
  // This message holds neither a colon nor a backslash, so the header and the body show the same
  // text. The SEND asked for no receipt, so no receipt-id header may appear.
  EXPECT_EQ(client.Receive(),
            "ERROR\nmessage:" + message + "\ncontent-type:text/plain\ncontent-length:" +
                std::to_string(message.size() + 1) + "\n\n" + message + "\n" + '\0');
}

TEST(StompLimits, OversizedMessageClosesWithTooBig) {
  server::Limits limits;
  // The limit is low enough for the 2000-byte body alone to pass it, yet leaves room for the
  // CONNECT frame that has to succeed first.
  limits.wsMessage = 1024;
  TestServer server(limits);
  WsClient client(server.port());
  ASSERT_TRUE(client.ConnectStomp());
  // Send succeeding says nothing about acceptance. The refusal shows up as a close with too_big,
  // not the protocol_error used for malformed frames.
  ASSERT_TRUE(client.Send(GameFrame("SEND", {{"destination", "/t"}}, std::string(2000, 'x'))));
  EXPECT_TRUE(client.ExpectClose());
  EXPECT_EQ(client.closeCode(), static_cast<int>(websocket::close_code::too_big));
}

TEST(StompLimits, UpgradeOnAnotherPathIsNotFound) {
  TestServer server;
  EXPECT_THROW(WsClient(server.port(), "/elsewhere"), std::runtime_error);
  // WsClient reports a refused handshake just by throwing, so the same upgrade is written by hand
  // to read the status. The upgrade headers are all there, which leaves the path as the reason for
  // the 404.
  const HttpResponse r = RawRequest(server.port(),
                                    "GET /elsewhere HTTP/1.1\r\nHost: x\r\nConnection: Upgrade\r\n"
                                    "Upgrade: websocket\r\nSec-WebSocket-Version: 13\r\n"
                                    "Sec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ==\r\n\r\n");
  EXPECT_EQ(r.status, 404);
}

TEST(StompLimits, TooManySubscriptionsOnOneConnection) {
  TestServer server;
  WsClient client(server.port());
  ASSERT_TRUE(client.ConnectStomp());
  std::string many;
  // The <= makes one frame more than the limit: with 256 allowed, ids 0 to 256 are 257
  // subscriptions and the last is refused. None asks for a receipt, so the first frame to come
  // back is the ERROR. The expected text spells out 256 and has to change along with the constant.
  for (size_t i = 0; i <= server::kMaxSubscriptionsPerConnection; ++i) {
    many += "SUBSCRIBE\nid:" + std::to_string(i) + "\ndestination:/t\n\n"s + '\0';
  }
  ASSERT_TRUE(client.Send(many));
  const auto error = client.Receive();
  ASSERT_TRUE(error);
  EXPECT_EQ(FrameHeader(*error, "message"), "more than 256 subscriptions on one connection");
  EXPECT_TRUE(client.ExpectClose());
}

// Subscribes `count` times with ids prefix0.. and `destination`; the first reply that is not
// the receipt (an ERROR) is returned.
std::optional<std::string> SubscribeMany(WsClient& c, std::string_view prefix, int count,
                                         const std::string& destination) {
  // Asking for a receipt each time and waiting for it keeps the client in step with the server, so
  // a refusal is tied to the subscription that caused it and later ones are not sent.
  for (int i = 0; i < count; ++i) {
    const std::string receipt = "r" + std::to_string(i);
    if (!c.Send(GameFrame("SUBSCRIBE", {{"id", std::string(prefix) + std::to_string(i)},
                                        {"destination", destination},
                                        {"receipt", receipt}}))) {
      // This text is not a frame, but it makes the result non-empty, so a caller expecting no
      // refusal fails.
      return "send failed";
    }
    auto reply = c.Receive();
    if (!reply || FrameCommand(*reply) != "RECEIPT") return reply;
  }
  return std::nullopt;
}

// Each subscription here costs 1 + 1000 + the fixed overhead: about 1.2 KB.
const std::string kKilobyteDestination = "/" + std::string(999, 'q');

TEST(StompLimits, SubscriptionBytesPerConnection) {
  server::Limits limits;
  // At about 1.2 KB each, three subscriptions come to some 3.6 KB and fit, while the fourth would
  // reach about 4.8 KB and is refused.
  limits.subscriptionBytes = 4096;
  TestServer server(limits);
  WsClient client(server.port());
  ASSERT_TRUE(client.ConnectStomp());
  const auto error = SubscribeMany(client, "", 4, kKilobyteDestination);
  ASSERT_TRUE(error);
  EXPECT_EQ(FrameHeader(*error, "message"),
            "subscriptions on one connection would exceed 4096 bytes");
  EXPECT_TRUE(client.ExpectClose());
}

TEST(StompLimits, ServerWideBudgetRefusesAndIsGivenBack) {
  server::Limits limits;
  // Ten subscriptions take about 12 KB of the 16 KB, so the first client gets all of its ten and
  // the second runs out after a few.
  limits.clientMemory = 16 * 1024;
  TestServer server(limits);
  const auto& budget = server.server().clientMemory();
  {
    // The inner scope closes both connections at its end, including the first one, which still
    // holds its ten subscriptions.
    WsClient a(server.port()), b(server.port());
    ASSERT_TRUE(a.ConnectStomp());
    ASSERT_TRUE(b.ConnectStomp());
    ASSERT_FALSE(SubscribeMany(a, "a", 10, kKilobyteDestination));
    // Within its own limit, but the server as a whole has no room left.
    const auto error = SubscribeMany(b, "b", 10, kKilobyteDestination);
    ASSERT_TRUE(error);
    EXPECT_EQ(FrameHeader(*error, "message"),
              "the server is out of memory for subscriptions; try again later");
    EXPECT_TRUE(b.ExpectClose());
  }
  // Closed connections give everything back: a new client gets the whole budget again.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  // The server notices the closed connections on its own threads, so the total is polled for up to
  // five seconds. The check after the loop decides the result.
  while (budget.used() > 0 && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  EXPECT_EQ(budget.used(), 0u);
  WsClient c(server.port());
  ASSERT_TRUE(c.ConnectStomp());
  // If the first client's 12 KB were still charged, these ten could not fit into the rest of the
  // 16 KB.
  EXPECT_FALSE(SubscribeMany(c, "c", 10, kKilobyteDestination));
}

TEST(StompLimits, SlowReaderPastTheServerWideBudgetIsClosed) {
  server::Limits limits;
  limits.clientMemory = 64 * 1024;
  limits.wsQueueBytes = 64 * 1024 * 1024;  // its own limit alone would not close it here
  TestServer server(limits);
  WsClient reader(server.port()), sender(server.port());
  ASSERT_TRUE(reader.ConnectStomp());
  ASSERT_TRUE(sender.ConnectStomp());
  ASSERT_TRUE(reader.Subscribe("s", "/t"));
  // The reader reads nothing while far more than the budget is sent to it; the kernel buffers
  // take some, the rest waits in the server until the budget closes the reader.
  const std::string body(32 * 1024, 'x');
  bool closed = false;
  // 400 bodies of 32 KB come to 12.5 MB, well under the 64 MB queue limit, so a close within this
  // loop is due to the shared budget.
  for (int i = 0; i < 400 && !closed; ++i) {
    if (!sender.Send(GameFrame("SEND", {{"destination", "/t"}}, body))) break;
    // The reader holds the one subscription on this server, so a count of zero means that its
    // connection was dropped.
    closed = server.server().broker().SubscriptionCount() == 0;
  }
  EXPECT_TRUE(closed);
}

}  // namespace
