// The HTTP API over real loopback sockets: every route, and a table of malformed or refused
// requests with the exact answer each gets. After the table the server still serves and has
// stored nothing from the refused requests.
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <thread>

#include "server_test_support.h"

namespace {

using namespace server_test;

std::string Post(std::string_view target, std::string_view body,
                 std::string_view extraHeaders = "Content-Type: application/json\r\n") {
  return "POST " + std::string(target) + " HTTP/1.1\r\nHost: x\r\n" + std::string(extraHeaders) +
         "Content-Length: " + std::to_string(body.size()) + "\r\n\r\n" + std::string(body);
}

std::string Get(std::string_view target) {
  return "GET " + std::string(target) + " HTTP/1.1\r\nHost: x\r\n\r\n";
}

struct BadRequest {
  const char* name;
  std::string request;
  int status;
  std::string body;  // the exact one-line reason, with its line feed
};

std::vector<BadRequest> BadRequests() {
  const std::string longHeader = "GET / HTTP/1.1\r\nX-Long: " + std::string(9000, 'a') + "\r\n\r\n";
  const std::string longLine = "GET /" + std::string(9000, 'a') + " HTTP/1.1\r\n\r\n";
  const std::string longTarget = Get("/api/highScore?pad=" + std::string(5000, 'a'));
  const std::string bigBody(64 * 1024 + 1, ' ');
  std::string chunkedBig =
      "POST /api/logInfo HTTP/1.1\r\nHost: x\r\nTransfer-Encoding: chunked\r\n\r\n";
  for (int i = 0; i < 3; ++i) chunkedBig += "8000\r\n" + std::string(0x8000, ' ') + "\r\n";
  chunkedBig += "0\r\n\r\n";
  const std::string longName =
      Get("/api/updatePlayerName?playerId=0&name=" + std::string(257, 'n'));
  return {
      {"not_http", "HELLO\r\n\r\n", 400, "malformed request: bad method\n"},
      {"no_version", "GET /\r\n\r\n", 400, "malformed request: bad target\n"},
      {"bad_version", "GET / HTTP/x.y\r\n\r\n", 400, "malformed request: bad version\n"},
      {"bare_line_feeds", "GET / HTTP/1.1\nHost: x\n\n", 400, "malformed request: bad version\n"},
      {"header_without_colon", "GET / HTTP/1.1\r\nBroken header\r\n\r\n", 400,
       "malformed request: bad field\n"},
      {"absolute_target", "GET http://x/ HTTP/1.1\r\n\r\n", 400,
       "request target must start with '/'\n"},
      {"headers_over_limit", longHeader, 431, "request line and headers exceed 8192 bytes\n"},
      {"request_line_over_limit", longLine, 431, "request line and headers exceed 8192 bytes\n"},
      {"target_over_limit", longTarget, 414, "request target is longer than 4096 bytes\n"},
      {"declared_body_over_limit",
       "POST /api/logInfo HTTP/1.1\r\nContent-Type: application/json\r\nContent-Length: "
       "65537\r\n\r\n",
       413, "request body exceeds 65536 bytes\n"},
      {"sent_body_over_limit", Post("/api/logInfo", bigBody), 413,
       "request body exceeds 65536 bytes\n"},
      {"chunked_body_over_limit", chunkedBig, 413, "request body exceeds 65536 bytes\n"},
      {"bad_content_length", "POST /api/logInfo HTTP/1.1\r\nContent-Length: abc\r\n\r\n", 400,
       "malformed request: bad Content-Length\n"},
      {"bad_chunk", "POST /api/logInfo HTTP/1.1\r\nTransfer-Encoding: chunked\r\n\r\nzz\r\n", 400,
       "malformed request: bad chunk\n"},
      {"unknown_path", Get("/api/nothing"), 404, "no such path\n"},
      {"unknown_path_case", Get("/api/highscore"), 404, "no such path\n"},
      {"post_to_get_route", Post("/api/highScore", "{}"), 405,
       "/api/highScore accepts GET and HEAD only\n"},
      {"get_to_post_route", Get("/api/logInfo"), 405, "/api/logInfo accepts POST only\n"},
      {"delete_status", "DELETE / HTTP/1.1\r\n\r\n", 405, "/ accepts GET and HEAD only\n"},
      {"head_on_write_route", "HEAD /api/heartBeat?playerId=0&roomId=0 HTTP/1.1\r\n\r\n", 405, ""},
      {"chat_without_upgrade", Get("/chat"), 426,
       "/chat is a WebSocket endpoint: send an Upgrade: websocket request\n"},
      {"wrong_content_type", Post("/api/logInfo", "{}", "Content-Type: text/plain\r\n"), 415,
       "content type must be application/json\n"},
      {"form_content_type",
       Post("/api/logInfo", "a=b", "Content-Type: application/x-www-form-urlencoded\r\n"), 415,
       "content type must be application/json\n"},
      {"empty_body", Post("/api/logInfo", ""), 400, "body is not valid JSON\n"},
      {"not_json", Post("/api/logInfo", "{deviceId: d}"), 400, "body is not valid JSON\n"},
      {"json_array", Post("/api/logInfo", "[]"), 400, "body must be a JSON object\n"},
      {"no_event_type", Post("/api/logInfo", R"({"deviceId":"d"})"), 400,
       "eventType must be a non-empty string\n"},
      {"event_type_number", Post("/api/logInfo", R"({"eventType":1})"), 400,
       "eventType must be a string or null\n"},
      {"invalid_utf8_json", Post("/api/logInfo", "{\"eventType\":\"a\xC3\"}"), 400,
       "body is not valid JSON\n"},
      {"heartbeat_no_query", Get("/api/heartBeat"), 400, "missing query parameter 'playerId'\n"},
      {"heartbeat_no_room", Get("/api/heartBeat?playerId=0"), 400,
       "missing query parameter 'roomId'\n"},
      {"heartbeat_not_number", Get("/api/heartBeat?playerId=abc&roomId=0"), 400,
       "query parameter 'playerId' must be a 64-bit decimal integer\n"},
      {"heartbeat_overflow", Get("/api/heartBeat?playerId=0&roomId=99999999999999999999"), 400,
       "query parameter 'roomId' must be a 64-bit decimal integer\n"},
      {"heartbeat_repeated_key", Get("/api/heartBeat?playerId=0&roomId=0&roomId=1"), 400,
       "query parameter 'roomId' is given more than once\n"},
      {"velmor_no_data", Get("/api/logVelmor"), 400, "missing query parameter 'data'\n"},
      {"velmor_bad_escape", Get("/api/logVelmor?data=50%"), 400,
       "malformed percent-encoding or UTF-8 in query value 'data'\n"},
      {"velmor_invalid_utf8", Get("/api/logVelmor?data=%FF%FE"), 400,
       "malformed percent-encoding or UTF-8 in query value 'data'\n"},
      {"name_no_player", Get("/api/updatePlayerName?name=x"), 400,
       "missing query parameter 'playerId'\n"},
      {"name_missing", Get("/api/updatePlayerName?playerId=0"), 400,
       "missing query parameter 'name'\n"},
      {"name_too_long", longName, 400, "name is longer than 256 bytes\n"},
      // Telemetry names the player too, under the same limit.
      {"changed_name_too_long",
       Post("/api/logInfo", LogInfoJson("d1", "Player ChangedName", std::string(257, 'n'))), 400,
       "the name in eventInfo is longer than 256 bytes\n"},
      // What one store could not keep, neither does the other.
      {"name_with_nul", Get("/api/updatePlayerName?playerId=0&name=ab%00cd"), 400,
       "name contains a NUL character, which cannot be stored\n"},
      {"event_info_with_nul",
       Post("/api/logInfo", R"({"eventType":"Main Menu","eventInfo":"ab\u0000cd"})"), 400,
       "eventInfo contains a NUL character, which cannot be stored\n"},
      {"name_smuggled_twice", Get("/api/updatePlayerName?playerId=0&name=a&name=b"), 400,
       "query parameter 'name' is given more than once\n"},
      // Decoded client text in a reason: line breaks, terminal escapes (ESC and the C1 CSI)
      // come back as '?', never as they are.
      {"repeated_key_with_control_bytes",
       Get("/api/heartBeat?playerId=0&roomId=0&k%0a%1b[31m%C2%9B=1&k%0a%1b[31m%C2%9B=2"), 400,
       "query parameter 'k??[31m?' is given more than once\n"},
      {"malformed_value_key_with_line_feed", Get("/api/logVelmor?data%0d%0aX=%FF"), 400,
       "malformed percent-encoding or UTF-8 in query value 'data??X'\n"},
      {"gzip_then_chunked",
       "POST /api/logInfo HTTP/1.1\r\nHost: x\r\nContent-Type: application/json\r\n"
       "Transfer-Encoding: gzip, chunked\r\n\r\n2\r\n{}\r\n0\r\n\r\n",
       501, "transfer coding 'gzip, chunked' is not supported; send the body plain or chunked\n"},
  };
}

class HttpTest : public testing::Test {
 protected:
  TestServer server_;
};

TEST_F(HttpTest, MalformedAndRefusedRequests) {
  for (const BadRequest& c : BadRequests()) {
    SCOPED_TRACE(c.name);
    const HttpResponse r = RawRequest(server_.port(), c.request);
    EXPECT_EQ(r.status, c.status) << r.raw.substr(0, 300);
    if (c.status != 405 || !c.body.empty()) {
      EXPECT_EQ(r.body, c.body);
    }
    EXPECT_EQ(r.Header("connection"), "close");
    EXPECT_EQ(r.Header("content-type"), "text/plain; charset=utf-8");
  }
  // Still serving, and nothing refused was stored.
  EXPECT_EQ(Request(server_.port(), "GET", "/api/highScore").status, 200);
  const server::StoreStats stats = server_.store().ReadStats(server::NowMs(), 24);
  EXPECT_EQ(stats.logInfo + stats.consoleLog + stats.heartBeat + stats.nameUpdate, 0);
}

// Collects what the server writes to stderr (its log) while it lives.
class StderrCapture {
 public:
  StderrCapture() : mFile(std::tmpfile()) {
    std::fflush(stderr);
    mSaved = ::dup(2);
    ::dup2(::fileno(mFile), 2);
  }
  ~StderrCapture() {
    Restore();
    std::fclose(mFile);
  }
  std::string Text() {
    Restore();
    std::string text;
    std::rewind(mFile);
    char buf[4096];
    for (size_t n; (n = std::fread(buf, 1, sizeof buf, mFile)) > 0;) text.append(buf, n);
    return text;
  }

 private:
  void Restore() {
    if (mSaved < 0) return;
    std::fflush(stderr);
    ::dup2(mSaved, 2);
    ::close(mSaved);
    mSaved = -1;
  }
  std::FILE* mFile;
  int mSaved = -1;
};

TEST_F(HttpTest, ClientTextCannotForgeLogLines) {
  StderrCapture log;
  const HttpResponse r = RawRequest(
      server_.port(), Get("/api/heartBeat?playerId=0&roomId=0&a%0a2026-01-01T00:00:00Z%20"
                          "arcane-server%20info:%20forged%1b[2J=1&a%0a2026-01-01T00:00:00Z%20"
                          "arcane-server%20info:%20forged%1b[2J=2"));
  EXPECT_EQ(r.status, 400);
  const std::string text = log.Text();
  EXPECT_EQ(text.find('\x1b'), std::string::npos);
  EXPECT_EQ(text.find("\n2026-01-01"), std::string::npos) << text;
  // The refusal is one line, naming the escaped key.
  EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 1) << text;
  EXPECT_NE(text.find("query parameter 'a?2026-01-01T00:00:00Z arcane-server inf...' is given"),
            std::string::npos)
      << text;
}

TEST_F(HttpTest, MethodNotAllowedNamesTheAllowedOnes) {
  EXPECT_EQ(Request(server_.port(), "GET", "/api/logInfo").Header("allow"), "POST");
  EXPECT_EQ(Request(server_.port(), "POST", "/api/highScore", "{}").Header("allow"), "GET, HEAD");
}

TEST_F(HttpTest, LogInfoIsStoredWithArrivalTime) {
  const std::int64_t before = server::NowMs();
  const HttpResponse r = Request(server_.port(), "POST", "/api/logInfo",
                                 LogInfoJson("dev-1", "Player Opened Level", "Tutorial"),
                                 "application/json; charset=utf-8");
  ASSERT_EQ(r.status, 200) << r.raw;
  EXPECT_EQ(r.body, R"({"id":1})");
  EXPECT_EQ(r.Header("content-type"), "application/json");
  const std::int64_t after = server::NowMs();
  const auto stats = server_.store().ReadStats(after, 24);
  EXPECT_EQ(stats.logInfo, 1);
  ASSERT_EQ(stats.byType.size(), 1u);
  EXPECT_EQ(stats.byType[0].eventType, "Player Opened Level");
  ASSERT_EQ(stats.byHour.size(), 1u);
  // The request may cross an hour: either side's bucket is right.
  const std::int64_t hour = stats.byHour[0].hourStartMs;
  EXPECT_TRUE(hour == before / 3600000 * 3600000 || hour == after / 3600000 * 3600000) << hour;
}

TEST_F(HttpTest, NullEventInfoAndNoContentTypeAreAccepted) {
  std::string req = "POST /api/logInfo HTTP/1.1\r\nHost: x\r\nContent-Length: ";
  const std::string body = LogInfoJson("dev-1", "Main Menu");
  req += std::to_string(body.size()) + "\r\n\r\n" + body;
  EXPECT_EQ(RawRequest(server_.port(), req).status, 200);
  // Media types compare without case.
  EXPECT_EQ(Request(server_.port(), "POST", "/api/logInfo", body, "Application/JSON").status, 200);
}

TEST_F(HttpTest, ChunkedAndExpectContinueBodies) {
  const std::string body = LogInfoJson("dev-1", "Player Kill1");
  char size[16];
  std::snprintf(size, sizeof size, "%zx", body.size());
  const std::string chunked =
      "POST /api/logInfo HTTP/1.1\r\nHost: x\r\nContent-Type: application/json\r\n"
      "Transfer-Encoding: chunked\r\n\r\n" +
      std::string(size) + "\r\n" + body + "\r\n0\r\n\r\n";
  EXPECT_EQ(RawRequest(server_.port(), chunked).status, 200);

  RawConnection c(server_.port());
  ASSERT_TRUE(
      c.Send("POST /api/logInfo HTTP/1.1\r\nHost: x\r\nContent-Type: application/json\r\n"
             "Expect: 100-continue\r\nContent-Length: " +
             std::to_string(body.size()) + "\r\n\r\n"));
  // The interim answer comes before any body byte is sent.
  std::string interim;
  ASSERT_TRUE(c.ReadUntil("\r\n\r\n", interim));
  EXPECT_EQ(interim, "HTTP/1.1 100 Continue\r\n\r\n");
  ASSERT_TRUE(c.Send(body));
  const HttpResponse r = c.ReadResponse();
  EXPECT_EQ(r.status, 200) << r.raw;
  EXPECT_EQ(server_.store().ReadStats(server::NowMs(), 24).logInfo, 2);
}

TEST_F(HttpTest, KeepAliveServesManyRequestsOnOneConnection) {
  RawConnection c(server_.port());
  for (int i = 0; i < 20; ++i) {
    const std::string body = LogInfoJson("dev-k", "Player Kill" + std::to_string(i + 1));
    ASSERT_TRUE(c.Send(Post("/api/logInfo", body)));
    const HttpResponse r = c.ReadResponse();
    ASSERT_EQ(r.status, 200) << r.raw;
    EXPECT_EQ(r.body, "{\"id\":" + std::to_string(i + 1) + "}");
    EXPECT_FALSE(r.Header("connection").has_value());
  }
  const auto scores = nlohmann::json::parse(Request(server_.port(), "GET", "/api/highScore").body);
  EXPECT_EQ(scores.at(0).at("playerKill"), 20);
}

TEST_F(HttpTest, PipelinedAndTrickledRequestsAreAnsweredInOrder) {
  // Writes wait for the store while reads are answered at once: the answers still come in the
  // order of the requests, all of them, also when they arrive in one piece or byte by byte.
  RawConnection c(server_.port());
  std::string pipeline;
  constexpr int kRounds = 100;
  for (int i = 0; i < kRounds; ++i) {
    pipeline += Post("/api/logInfo", LogInfoJson("dev-p", "Main Menu"));
    pipeline += Get("/api/highScore");
    pipeline += Get("/api/heartBeat?playerId=1&roomId=2");
  }
  ASSERT_TRUE(c.Send(pipeline));
  for (int i = 0; i < kRounds; ++i) {
    const HttpResponse stored = c.ReadResponse();
    ASSERT_EQ(stored.status, 200) << stored.raw;
    EXPECT_EQ(stored.body, "{\"id\":" + std::to_string(i + 1) + "}");
    ASSERT_EQ(c.ReadResponse().status, 200);
    const HttpResponse beat = c.ReadResponse();
    ASSERT_EQ(beat.status, 200) << beat.raw;
    EXPECT_EQ(beat.body, "{\"id\":" + std::to_string(i + 1) + "}");
  }
  const std::string trickled = Post("/api/logInfo", LogInfoJson("dev-t", "Main Menu"));
  for (const char byte : trickled) {
    ASSERT_TRUE(c.Send(std::string(1, byte)));
    std::this_thread::sleep_for(std::chrono::microseconds(200));
  }
  const HttpResponse r = c.ReadResponse();
  EXPECT_EQ(r.status, 200) << r.raw;
  EXPECT_EQ(r.body, "{\"id\":" + std::to_string(kRounds + 1) + "}");
}

TEST_F(HttpTest, StatusRequestsAreStored) {
  EXPECT_EQ(
      Request(server_.port(), "GET", "/api/logVelmor?data=EXCEPTION+boom%20%26%20more").status,
      200);
  EXPECT_EQ(Request(server_.port(), "GET", "/api/heartBeat?playerId=0&roomId=0").status, 200);
  EXPECT_EQ(
      Request(server_.port(), "GET", "/api/updatePlayerName?playerId=0&name=A%26B%3DC").status,
      200);
  // Exactly at the name limit is still a name (one byte more is refused in the table above).
  EXPECT_EQ(Request(server_.port(), "GET",
                    "/api/updatePlayerName?playerId=0&name=" + std::string(256, 'n'))
                .status,
            200);
  const auto stats = server_.store().ReadStats(server::NowMs(), 24);
  EXPECT_EQ(stats.consoleLog, 1);
  EXPECT_EQ(stats.heartBeat, 1);
  EXPECT_EQ(stats.nameUpdate, 2);
}

TEST_F(HttpTest, HighScoreListsGamePlayersBestFirst) {
  const unsigned short p = server_.port();
  auto post = [&](const char* device, const char* type, std::optional<std::string> info = {}) {
    ASSERT_EQ(Request(p, "POST", "/api/logInfo", LogInfoJson(device, type, info)).status, 200);
  };
  post("phone-a", "Player Kill1");
  post("phone-a", "Player Kill2");
  post("phone-a", "Player ChangedName", "Ranger7");
  post("phone-b", "Player Kill5");
  post("phone-b", "Player ChangedName", "Player");
  post("phone-c", "Main Menu");

  const HttpResponse r = Request(p, "GET", "/api/highScore");
  ASSERT_EQ(r.status, 200);
  EXPECT_EQ(r.Header("content-type"), "application/json");
  EXPECT_EQ(r.body,
            R"([{"id":2,"name":"Player","color":null,"playerKill":5,"gold":0,"energy":100,)"
            R"("PlayerLevels":{}},{"id":1,"name":"Ranger7","color":null,"playerKill":2,"gold":0,)"
            R"("energy":100,"PlayerLevels":{}}])");

  // A name update for a server id renames that player.
  EXPECT_EQ(Request(p, "GET", "/api/updatePlayerName?playerId=1&name=Mage%20%C3%A9").status, 200);
  const std::string renamed = Request(p, "GET", "/api/highScore").body;
  const auto list = nlohmann::json::parse(renamed);
  EXPECT_EQ(list.at(1).at("name"), "Mage \xC3\xA9");

  const HttpResponse head =
      RawRequest(p, "HEAD /api/highScore HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n");
  EXPECT_EQ(head.status, 200);
  EXPECT_EQ(head.Header("content-length"), std::to_string(renamed.size()));
  EXPECT_EQ(head.body, "");
}

TEST_F(HttpTest, EmptyHighScoreIsAnEmptyArray) {
  EXPECT_EQ(Request(server_.port(), "GET", "/api/highScore").body, "[]");
}

TEST(HttpLimits, ConnectionsPastTheLimitGet503) {
  server::Limits limits;
  limits.maxConnections = 2;
  TestServer server(limits);
  RawConnection a(server.port()), b(server.port());
  // Answered, so the server has counted both.
  ASSERT_TRUE(a.Send(Get("/api/highScore")));
  ASSERT_EQ(a.ReadResponse().status, 200);
  ASSERT_TRUE(b.Send(Get("/api/highScore")));
  ASSERT_EQ(b.ReadResponse().status, 200);
  const HttpResponse refused = RawRequest(server.port(), Get("/api/highScore"));
  EXPECT_EQ(refused.status, 503);
  EXPECT_EQ(refused.body, "too many connections\n");
}

TEST(HttpLimits, IdleKeepAliveConnectionIsClosed) {
  server::Limits limits;
  limits.idle = std::chrono::seconds(1);
  TestServer server(limits);
  RawConnection c(server.port());
  EXPECT_TRUE(c.ClosedByPeer(std::chrono::seconds(4)));
}

TEST(HttpLimits, EachRequestRestartsTheIdleTime) {
  // A request 1.2 s after connecting moves the 2 s idle limit to 3.2 s: a request at 2.6 s is
  // still answered, and the connection closes once it has been idle for 2 s.
  server::Limits limits;
  limits.idle = std::chrono::seconds(2);
  TestServer server(limits);
  const auto start = std::chrono::steady_clock::now();
  RawConnection c(server.port());
  std::this_thread::sleep_until(start + std::chrono::milliseconds(1200));
  ASSERT_TRUE(c.Send(Get("/api/highScore")));
  ASSERT_EQ(c.ReadResponse().status, 200);
  std::this_thread::sleep_until(start + std::chrono::milliseconds(2600));
  ASSERT_TRUE(c.Send(Get("/api/highScore")));
  ASSERT_EQ(c.ReadResponse().status, 200);
  EXPECT_TRUE(c.ClosedByPeer(std::chrono::seconds(5)));
}

TEST(HttpLimits, ManyClientsAtOnceAllStored) {
  TestServer server({}, 4);
  constexpr int kClients = 16, kEach = 25;
  std::atomic<int> ok{0};
  std::vector<std::thread> clients;
  for (int t = 0; t < kClients; ++t) {
    clients.emplace_back([&, t] {
      RawConnection c(server.port());
      for (int i = 0; i < kEach; ++i) {
        c.Send(Post("/api/logInfo", LogInfoJson("dev" + std::to_string(t), "Player Kill1")));
        if (c.ReadResponse().status == 200) ++ok;
      }
    });
  }
  for (auto& c : clients) c.join();
  EXPECT_EQ(ok.load(), kClients * kEach);
  EXPECT_EQ(server.store().ReadStats(server::NowMs(), 24).logInfo, kClients * kEach);
}

}  // namespace
