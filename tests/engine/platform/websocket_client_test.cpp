/*
 * Drives a real WebSocketClient against servers on the loopback interface and checks what each
 * side saw. Handler calls arrive on the client's own thread, so Recorder stores them under a mutex
 * and tests wait for a number of events before comparing. The usual path is construct, Connect,
 * Send, then a close begun by the client, the server or a failure. Errors in a URL are thrown by
 * the constructor and connection errors by Connect, whereas a later loss of the connection is
 * reported through onError and onClose.
 */
#include "engine/platform/websocket_client.h"

#include "engine/core/console.h"

#include <gtest/gtest.h>

#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>

#include "tests/support/loopback_fault_server.h"
#include "tests/support/loopback_http_server.h"
#include "tests/support/loopback_ws_server.h"
#include "tests/support/process.h"

namespace {

using engine::WebSocketClient;
using engine::WebSocketError;
using engine::WebSocketHandlers;
using engine::WebSocketSettings;
using testing_support::LoopbackWsServer;
using namespace std::chrono_literals;

bool Contains(const std::string& text, const std::string& part) {
  return text.find(part) != std::string::npos;
}

// Records every handler call as a line ("open", "message:hi", "error", "close:1000:") and lets
// the test wait for a number of them; also notes which thread delivered them.
class Recorder {
 public:
  // The handlers hold a pointer to this recorder, so it must outlive the client using them. The
  // tests declare it before the client, which is then destroyed first.
  WebSocketHandlers Handlers() {
    return {
        .onOpen = [this] { Add("open"); },
        .onMessage = [this](const std::string& text) { Add("message:" + text); },
        .onError =
            [this](const std::string& message) {
              // The event is added before the text is stored, so wait for the event that follows
              // "error" before calling LastError.
              Add("error");
              std::lock_guard lock(mMutex);
              mLastError = message;
            },
        .onClose =
            [this](int code, const std::string& reason) {
              Add("close:" + std::to_string(code) + ":" + reason);
            },
    };
  }
  // Waits until at least `count` events have arrived in total, including those from before the
  // call, and returns false on time-out. More may have come in by then.
  bool WaitFor(std::size_t count, std::chrono::milliseconds timeout = 10s) {
    std::unique_lock lock(mMutex);
    return mChanged.wait_for(lock, timeout, [&] { return mEvents.size() >= count; });
  }
  std::vector<std::string> Events() {
    std::lock_guard lock(mMutex);
    return mEvents;
  }
  std::string LastError() {
    std::lock_guard lock(mMutex);
    return mLastError;
  }
  // The thread of the latest event; a default id if there has been none.
  std::thread::id DeliveryThread() {
    std::lock_guard lock(mMutex);
    return mThread;
  }

 private:
  void Add(std::string event) {
    {
      std::lock_guard lock(mMutex);
      mEvents.push_back(std::move(event));
      mThread = std::this_thread::get_id();
    }
    // Notifies after the lock is released, so a woken waiter does not run straight into a held
    // mutex.
    mChanged.notify_all();
  }
  std::mutex mMutex;
  std::condition_variable mChanged;
  std::vector<std::string> mEvents;
  std::string mLastError;
  std::thread::id mThread;
};

using Events = std::vector<std::string>;

// Both members outlive the clients, which are locals of the test bodies, so closing can still
// reach the server and record its events.
class WebSocketTest : public ::testing::Test {
 protected:
  LoopbackWsServer server;
  Recorder recorder;
};

// The server echoes what it gets, so two sends lead to three events, counting "open". Line breaks
// in the text must survive both directions.
TEST_F(WebSocketTest, ConnectSendAndReceiveOnTheReceiveThread) {
  WebSocketClient client(server.Url("/chat"), recorder.Handlers());
  client.Connect();
  EXPECT_TRUE(client.IsOpen());
  client.Send("CONNECT\naccept-version:1.2\n\n");
  client.Send("hello");
  ASSERT_TRUE(recorder.WaitFor(3));
  EXPECT_EQ(recorder.Events(),
            (Events{"open", "message:CONNECT\naccept-version:1.2\n\n", "message:hello"}));
  EXPECT_NE(recorder.DeliveryThread(), std::this_thread::get_id());
  EXPECT_EQ(server.Targets(), (Events{"/chat"}));
  EXPECT_EQ(server.Received(), (Events{"CONNECT\naccept-version:1.2\n\n", "hello"}));
}

TEST_F(WebSocketTest, PathAndQueryReachTheServer) {
  WebSocketClient client(server.Url("/chat?room=7"), recorder.Handlers());
  client.Connect();
  // The server notes the target on its own side, so the test waits for the connection before
  // reading it.
  ASSERT_TRUE(server.WaitForConnections(1));
  EXPECT_EQ(server.Targets(), (Events{"/chat?room=7"}));
}

// Messages of different threads may mix freely, but those of one thread must arrive in the order
// it sent them.
TEST_F(WebSocketTest, SendsFromManyThreadsKeepEachThreadsOrder) {
  WebSocketClient client(server.Url(), recorder.Handlers());
  client.Connect();
  constexpr int kThreads = 4;
  constexpr int kEach = 25;
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&client, t] {
      for (int i = 0; i < kEach; ++i) client.Send(std::to_string(t) + ":" + std::to_string(i));
    });
  }
  for (auto& t : threads) t.join();
  ASSERT_TRUE(server.WaitForReceived(kThreads * kEach));
  // The next number expected from each thread. A message "2:13" belongs to thread 2 and is right
  // only if its messages 0 to 12 came before; a gap, a duplicate or a swap breaks the count.
  std::vector<int> next(kThreads, 0);
  for (const std::string& m : server.Received()) {
    const int t = std::stoi(m.substr(0, m.find(':')));
    EXPECT_EQ(m, std::to_string(t) + ":" + std::to_string(next[t])) << "out of order";
    ++next[t];
  }
  ASSERT_TRUE(recorder.WaitFor(1 + kThreads * kEach));  // every echo came back too
}

// Close has to send what is still queued, finish the closing handshake and run onClose before it
// returns. That is why the events are read without waiting. Code 1000 is the protocol's normal
// closure.
TEST_F(WebSocketTest, CloseFlushesQueuedMessagesAndEndsWithNormalClose) {
  WebSocketClient client(server.Url(), recorder.Handlers());
  client.Connect();
  client.Send("last words");
  client.Close();
  EXPECT_FALSE(client.IsOpen());
  EXPECT_EQ(recorder.Events().back(), "close:1000:");  // onClose ran before Close returned
  EXPECT_EQ(server.Received(), (Events{"last words"}));
  EXPECT_TRUE(server.WaitForDisconnections(1));
  EXPECT_THROW(client.Send("too late"), WebSocketError);
  client.Close();  // again: nothing happens
}

// The exit begins the close early and waits for it later; the server here never answers the
// close, so only the close time-out ends it, and the later Close still waits for that end.
TEST(WebSocketClose, CloseAfterBeginCloseWaitsForTheEnd) {
  using testing_support::LoopbackFaultServer;
  LoopbackFaultServer server({.open = LoopbackFaultServer::Open::Unfinished});
  Recorder recorder;
  WebSocketSettings settings;
  // Short, because the test has to sit through this time-out.
  settings.closeTimeout = 200ms;
  std::string url = server.BaseUrl() + "/chat";
  url.replace(0, 4, "ws");
  WebSocketClient client(url, recorder.Handlers(), settings);
  client.Connect();
  // After a subscription the server sends the start of a message and reads no more.
  client.Send("SUBSCRIBE\nid:0\ndestination:/topic\n\n");
  // Polls for up to about 5 seconds; the server must have reached its stalled state before the
  // close begins.
  for (int i = 0; i < 500 && server.subscribes() == 0; ++i) std::this_thread::sleep_for(10ms);
  ASSERT_EQ(server.subscribes(), 1u);
  client.BeginClose();
  // BeginClose returns without waiting for the end, so the test gives the client a moment to leave
  // the open state.
  for (int i = 0; i < 500 && client.IsOpen(); ++i) std::this_thread::sleep_for(1ms);
  ASSERT_FALSE(client.IsOpen());
  client.Close();
  // No wait is needed here: Close returning means that the close event has been delivered. Its
  // code is left open, since the handshake was not completed.
  ASSERT_FALSE(recorder.Events().empty());
  EXPECT_TRUE(recorder.Events().back().starts_with("close:")) << recorder.Events().back();
}

// A close started by the server passes its code and reason on unchanged, and counts as an orderly
// end: there is no "error" event before it.
TEST_F(WebSocketTest, ServerCloseReportsItsCodeAndReason) {
  WebSocketClient client(server.Url(), recorder.Handlers());
  client.Connect();
  ASSERT_TRUE(server.WaitForConnections(1));
  server.CloseAll(4000, "bye");
  ASSERT_TRUE(recorder.WaitFor(2));
  EXPECT_EQ(recorder.Events(), (Events{"open", "close:4000:bye"}));
  EXPECT_FALSE(client.IsOpen());
}

TEST_F(WebSocketTest, ServerPushesAreDelivered) {
  WebSocketClient client(server.Url(), recorder.Handlers());
  client.Connect();
  ASSERT_TRUE(server.WaitForConnections(1));
  // The explicit length keeps the zero bytes, where a plain C string would stop. The text up to
  // "hello" is 38 bytes, followed by the written \0 and the literal's own terminator, which makes
  // 40.
  server.SendToAll(std::string("MESSAGE\ndestination:/topic/news\n\nhello\0", 40));
  ASSERT_TRUE(recorder.WaitFor(2));
  EXPECT_EQ(recorder.Events()[1],
            "message:" + std::string("MESSAGE\ndestination:/topic/news\n\nhello\0", 40));
}

TEST_F(WebSocketTest, OversizedMessageFailsTheConnection) {
  // The limit applies to incoming messages: the 32 bytes go out, and their echo exceeds 16. Code
  // 1009 is the protocol's "message too big".
  WebSocketClient client(server.Url(), recorder.Handlers(),
                         WebSocketSettings{.maxMessageBytes = 16});
  client.Connect();
  client.Send(std::string(32, 'x'));  // the echo is over the limit
  ASSERT_TRUE(recorder.WaitFor(3));
  const Events events = recorder.Events();
  EXPECT_EQ(events[0], "open");
  EXPECT_EQ(events[1], "error");
  EXPECT_TRUE(events[2].starts_with("close:1009:")) << events[2];
  EXPECT_TRUE(recorder.LastError().starts_with("WebSocket " + server.Url() + ": "))
      << recorder.LastError();
}

TEST(WebSocketDrop, ServerGoneReportsErrorThenAbnormalClose) {
  auto server = std::make_unique<LoopbackWsServer>();
  Recorder recorder;
  WebSocketClient client(server->Url(), recorder.Handlers());
  client.Connect();
  // Without a close frame there is no code from the peer. The client reports 1006, which the
  // protocol reserves for an abnormal end, and puts an error before it.
  server.reset();  // every connection dropped without a closing handshake
  ASSERT_TRUE(recorder.WaitFor(3));
  const Events events = recorder.Events();
  EXPECT_EQ(events[0], "open");
  EXPECT_EQ(events[1], "error");
  EXPECT_TRUE(events[2].starts_with("close:1006:")) << events[2];
  EXPECT_FALSE(client.IsOpen());
  EXPECT_THROW(client.Send("x"), WebSocketError);
}

// The destructor does the work of Close: it sends the queue, completes the handshake and delivers
// onClose. The events can therefore be checked right after the scope ends.
TEST_F(WebSocketTest, DestroyWhileConnectedClosesAndJoins) {
  {
    WebSocketClient client(server.Url(), recorder.Handlers());
    client.Connect();
    client.Send("bye");
  }
  EXPECT_EQ(recorder.Events().back(), "close:1000:");
  EXPECT_TRUE(server.WaitForDisconnections(1));
  EXPECT_EQ(server.Received(), (Events{"bye"}));
}

// The client is destroyed on the thread that is running its handler. A thread cannot join itself,
// so the destructor must not wait for that thread here, and no further handler may run afterwards,
// not even onClose.
TEST_F(WebSocketTest, DestroyFromItsOwnHandler) {
  std::unique_ptr<WebSocketClient> client;
  std::mutex m;
  std::condition_variable cv;
  bool destroyed = false;
  WebSocketHandlers handlers;
  handlers.onMessage = [&](const std::string&) {
    std::lock_guard lock(m);
    client.reset();
    destroyed = true;
    cv.notify_all();
  };
  handlers.onClose = [&](int, const std::string&) {
    ADD_FAILURE() << "a handler ran after destruction";
  };
  {
    std::lock_guard lock(m);
    client = std::make_unique<WebSocketClient>(server.Url(), handlers);
  }
  client->Connect();
  client->Send("echo me");
  std::unique_lock lock(m);
  // The predicate covers the case where the handler finished before the test got here.
  ASSERT_TRUE(cv.wait_for(lock, 10s, [&] { return destroyed; }));
  EXPECT_TRUE(server.WaitForDisconnections(1));
}

TEST_F(WebSocketTest, HandlerExceptionsAreLoggedAndDeliveryGoesOn) {
  engine::ConsoleCapture console;
  std::atomic<int> calls{0};
  WebSocketHandlers handlers = recorder.Handlers();
  // Copied before the handler is replaced, so that the new one can still pass messages to the
  // recorder.
  auto record = handlers.onMessage;
  handlers.onMessage = [&, record](const std::string& text) {
    // Records first, so the message whose handler throws is counted as well.
    record(text);
    if (++calls == 1) throw std::runtime_error("boom");
  };
  WebSocketClient client(server.Url(), handlers);
  client.Connect();
  client.Send("one");
  client.Send("two");
  // Waiting for "two" also makes the console check reliable: delivery is sequential, so the
  // exception of "one" has been dealt with by then.
  ASSERT_TRUE(recorder.WaitFor(3));
  EXPECT_EQ(recorder.Events(), (Events{"open", "message:one", "message:two"}));
  EXPECT_TRUE(console.Contains("WebSocket " + server.Url() + ": the message handler threw: boom"));
}

TEST_F(WebSocketTest, ConnectsOnlyOnce) {
  WebSocketClient client(server.Url(), recorder.Handlers());
  client.Connect();
  EXPECT_THROW(client.Connect(), WebSocketError);
}

struct ConnectFailure {
  const char* name;
  // Returns the URL to try. A server started for it is stored in `keep`, because it would
  // otherwise be gone before the client connects.
  std::function<std::string(std::vector<std::shared_ptr<void>>& keep)> url;  // starts a peer
  WebSocketSettings settings;
  const char* reason;
};

void PrintTo(const ConnectFailure& f, std::ostream* os) { *os << f.name; }

const ConnectFailure kConnectFailures[] = {
    {"Refused",
     [](auto&) {
       // A port that nobody listens on, so the system refuses the connection at once.
       return "ws://127.0.0.1:" + std::to_string(testing_support::FreeLoopbackPort()) + "/chat";
     },
     {},
     "connect failed: Connection refused"},
    {"NoHandshakeAnswer",
     [](auto& keep) {
       std::shared_ptr<LoopbackWsServer> silent = LoopbackWsServer::Silent();
       keep.push_back(silent);
       return silent->Url();
     },
     WebSocketSettings{.connectTimeout = 200ms},
     "no connection within 200 ms (WebSocketSettings::connectTimeout)"},
    {"PlainHttpServer",
     [](auto& keep) {
       // This server accepts the connection but does not speak WebSocket, so it is the upgrade
       // that fails.
       auto http = std::make_shared<testing_support::LoopbackHttpServer>();
       keep.push_back(http);
       return "ws://127.0.0.1:" + std::to_string(http->Port()) + "/chat";
     },
     {},
     "handshake failed"},
};

class WebSocketConnectFailure : public ::testing::TestWithParam<ConnectFailure> {};

// A failed Connect reports through its exception alone. The recorder must stay empty, without even
// an "error" or "close", and the client stays unusable for sending.
TEST_P(WebSocketConnectFailure, ThrowsNamingTheUrlAndCallsNoHandler) {
  // Declared before the client, so the servers are still running when the client is destroyed.
  std::vector<std::shared_ptr<void>> peers;
  const std::string url = GetParam().url(peers);
  Recorder recorder;
  WebSocketClient client(url, recorder.Handlers(), GetParam().settings);
  try {
    client.Connect();
    FAIL() << "connected";
  } catch (const WebSocketError& e) {
    const std::string message = e.what();
    EXPECT_TRUE(message.starts_with("cannot connect to " + url + ": ")) << message;
    EXPECT_TRUE(Contains(message, GetParam().reason)) << message;
  }
  EXPECT_FALSE(client.IsOpen());
  EXPECT_THROW(client.Send("x"), WebSocketError);
  EXPECT_TRUE(recorder.Events().empty());
}

INSTANTIATE_TEST_SUITE_P(Peers, WebSocketConnectFailure, ::testing::ValuesIn(kConnectFailures),
                         [](const auto& info) { return std::string(info.param.name); });

// Checking happens in the constructor, so no server is needed. The accepted forms include an
// upper-case scheme, a bracketed IPv6 address and a URL without port or path.
TEST(WebSocketUrl, OnlyPlainWsUrlsWithHostAndValidPort) {
  struct Case {
    const char* url;
    const char* reason;  // nullptr: accepted
  };
  // The port cases sit just outside the valid range of 1 to 65535, at 0 and 65536, and "80a" shows
  // that digits followed by something else are refused, not cut to 80.
  const Case cases[] = {
      {"ws://127.0.0.1:8080/chat", nullptr},
      {"WS://localhost/chat", nullptr},
      {"ws://[::1]:8080/chat?x=1", nullptr},
      {"ws://127.0.0.1:8080", nullptr},
      {"wss://127.0.0.1/chat", "secure WebSocket (wss://) is not supported"},
      {"http://127.0.0.1:8080/chat", "expected ws://host[:port][/path]"},
      {"ws://", "no host"},
      {"ws://:8080/chat", "no host"},
      {"ws://host:0/", "the port must be a number from 1 to 65535"},
      {"ws://host:65536/", "the port must be a number from 1 to 65535"},
      {"ws://host:80a/", "the port must be a number from 1 to 65535"},
      {"ws://user@host/", "user information is not supported"},
      {"ws://[::1/", "unterminated IPv6 address"},
      {"ws://host/a b", "spaces or control characters"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.url);
    if (!c.reason) {
      EXPECT_NO_THROW(WebSocketClient(c.url, {}));
      continue;
    }
    try {
      WebSocketClient client(c.url, {});
      ADD_FAILURE() << "accepted";
    } catch (const WebSocketError& e) {
      // Compares the whole message, so rewording an error in the client means changing this table
      // too.
      EXPECT_EQ(std::string(e.what()),
                std::string("invalid WebSocket URL \"") + c.url + "\": " + c.reason);
    }
  }
}

}  // namespace
