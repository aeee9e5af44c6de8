/*
 * Sends real requests over the loopback interface and checks what HttpClient reports about them:
 * status, body, curl code and error text. Route chooses the server's answer from the request path,
 * and the server records what arrived, so tests can check both ends of an exchange. The failure
 * tests use a closed port, a server that never answers and URLs the client has to turn down.
 * PercentEncode is checked by itself at the end and once inside a real query.
 */
#include "engine/platform/http_client.h"

#include <curl/curl.h>
#include <gtest/gtest.h>

#include <thread>

#include "tests/support/loopback_http_server.h"
#include "tests/support/process.h"

namespace {

using engine::HttpClient;
using engine::HttpResult;
using engine::HttpSettings;
using testing_support::HttpTestRequest;
using testing_support::HttpTestResponse;
using testing_support::LoopbackHttpServer;

bool Contains(const std::string& text, const std::string& part) {
  return text.find(part) != std::string::npos;
}

// Answers by path: the echo path returns the request's body, /missing is a 404, /big is long.
HttpTestResponse Route(const HttpTestRequest& r) {
  // A prefix match, so a query may follow the echo path. The other paths must match the whole
  // target; anything else gets the greeting with the target in it.
  if (r.target.starts_with("/echo")) return {200, r.body, "application/json"};
  if (r.target == "/missing") return {404, "no such thing"};
  if (r.target == "/big") return {200, std::string(5000, 'b')};
  if (r.target == "/redirect") return {302, ""};
  return {200, "hello " + r.target};
}

class HttpClientTest : public ::testing::Test {
 protected:
  // Each test has its own server, so the record of requests starts empty and the first entry is
  // the test's own.
  LoopbackHttpServer server{Route};
  std::string Url(const std::string& path) const { return server.BaseUrl() + path; }
};

// One request and its expected result. When an error is expected, an empty body means that the
// body is not checked.
struct Exchange {
  const char* name;
  const char* method;
  const char* path;
  HttpSettings settings;
  long status;
  bool ok;
  std::string body;
  std::string errorPart;  // empty: no error expected
};

// A row can fail although the status is 200: the long body has 5000 bytes against a limit of 1000,
// and the status had already arrived when the limit was passed. A 404 is an error too but keeps
// its body for the caller, and a 302 is reported as it came.
const Exchange kExchanges[] = {
    {"GetOk", "GET", "/api/highScore", {}, 200, true, "hello /api/highScore", ""},
    {"PostOk", "POST", "/echo", {}, 200, true, R"({"eventType":"Main Menu"})", ""},
    {"NotFoundKeepsBody",
     "GET",
     "/missing",
     {},
     404,
     false,
     "no such thing",
     "the server answered HTTP 404"},
    {"RedirectNotFollowed", "GET", "/redirect", {}, 302, false, "", "the server answered HTTP 302"},
    {"BodyOverLimit", "GET", "/big", HttpSettings{.maxResponseBytes = 1000}, 200, false, "",
     "the response body exceeds 1000 bytes (HttpSettings::maxResponseBytes)"},
};

// GoogleTest finds this by argument-dependent lookup and prints the name in place of the raw bytes
// of the record.
void PrintTo(const Exchange& e, std::ostream* os) { *os << e.name; }

class HttpExchange : public HttpClientTest, public ::testing::WithParamInterface<Exchange> {};

TEST_P(HttpExchange, ReportsStatusBodyAndError) {
  const Exchange& e = GetParam();
  HttpClient client(e.settings);
  const std::string url = Url(e.path);
  // Turned into a std::string first, since comparing two char pointers would compare addresses.
  // The posted text is the one the PostOk row expects back from the echo path.
  const HttpResult r = std::string(e.method) == "GET"
                           ? client.Get(url)
                           : client.Post(url, R"({"eventType":"Main Menu"})", "application/json");
  EXPECT_EQ(r.status, e.status);
  EXPECT_EQ(r.Ok(), e.ok);
  if (e.errorPart.empty()) {
    EXPECT_EQ(r.error, "");
    EXPECT_EQ(r.body, e.body);
  } else {
    // The whole message is compared, for example "GET <url>: the server answered HTTP 404", so
    // method and URL must be part of it.
    EXPECT_EQ(r.error, std::string(e.method) + " " + url + ": " + e.errorPart);
    if (!e.body.empty()) {
      EXPECT_EQ(r.body, e.body);
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Loopback, HttpExchange, ::testing::ValuesIn(kExchanges),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(HttpClientTest, PostSendsBodyAndContentTypeAsGiven) {
  // The two escaped bytes are the UTF-8 form of one letter. They must arrive unchanged.
  const std::string body = "{\"name\":\"Zo\xc3\xab\"}";
  const HttpResult r = HttpClient().Post(Url("/echo"), body, "application/json; charset=utf-8");
  ASSERT_TRUE(r.Ok()) << r.error;
  // Makes sure the request is in the server's record before the first entry is taken.
  ASSERT_TRUE(server.WaitForRequests(1));
  const HttpTestRequest got = server.Requests().at(0);
  EXPECT_EQ(got.method, "POST");
  EXPECT_EQ(got.body, body);
  EXPECT_EQ(got.contentType, "application/json; charset=utf-8");
}

TEST_F(HttpClientTest, LargePostIsSentWithoutAskingToContinue) {
  // Asking "Expect: 100-continue" makes curl wait up to a second before sending a larger body to
  // a server that does not answer it, holding up the request.
  const std::string body(2 << 20, 'x');  // curl asks only for bodies over 1 MiB
  // The body is 2 MiB, twice the size above which curl would ask first. Its echoed size shows that
  // all of it was sent.
  const HttpResult r = HttpClient().Post(Url("/echo"), body, "text/plain");
  ASSERT_TRUE(r.Ok()) << r.error;
  EXPECT_EQ(r.body.size(), body.size());
  EXPECT_EQ(server.Requests().at(0).headers.count("expect"), 0u);
}

TEST_F(HttpClientTest, EncodedQueryValueArrivesAsOneValue) {
  // Only the value is encoded, not the whole URL. Left as it is, the "&" in it would start a
  // second parameter.
  const HttpResult r = HttpClient().Get(
      Url("/api/updatePlayerName?playerId=0&name=" + engine::PercentEncode("Tom & Jerry=1")));
  ASSERT_TRUE(r.Ok()) << r.error;
  EXPECT_EQ(server.Requests().at(0).target,
            "/api/updatePlayerName?playerId=0&name=Tom%20%26%20Jerry%3D1");
}

TEST_F(HttpClientTest, ContentTypeWithLineBreakIsRefusedBeforeSending) {
  // The line break would end the header and turn the rest into a header of its own. The server's
  // empty record shows that the check comes before any sending.
  const HttpResult r = HttpClient().Post(Url("/echo"), "{}", "application/json\r\nX-Injected: 1");
  EXPECT_FALSE(r.Ok());
  EXPECT_EQ(r.curlCode, CURLE_BAD_FUNCTION_ARGUMENT);
  EXPECT_TRUE(Contains(r.error, "the content type contains a line break")) << r.error;
  EXPECT_TRUE(server.Requests().empty());
}

TEST_F(HttpClientTest, ManyThreadsAtOnce) {
  constexpr int kThreads = 8;
  constexpr int kEach = 5;
  // All threads share this one client, which is the point of the test.
  HttpClient client;
  std::vector<std::thread> threads;
  std::atomic<int> ok{0};
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, t] {
      for (int i = 0; i < kEach; ++i) {
        // Each request has its own path, such as "/t3/2", and the answer repeats it, so an answer
        // handed to the wrong thread is not counted. All 8 * 5 = 40 must match.
        const std::string path = "/t" + std::to_string(t) + "/" + std::to_string(i);
        const HttpResult r = client.Get(Url(path));
        if (r.Ok() && r.body == "hello " + path) ++ok;
      }
    });
  }
  for (auto& t : threads) t.join();
  EXPECT_EQ(ok.load(), kThreads * kEach);
  EXPECT_EQ(server.Requests().size(), static_cast<std::size_t>(kThreads * kEach));
}

TEST(HttpClientFailure, ClosedPortFailsAsRefusedNotAsTimeOut) {
  // A generous time-out: the refusal must come from the connection, not from waiting it out.
  HttpClient client(HttpSettings{.connectTimeout = std::chrono::seconds(30),
                                 .totalTimeout = std::chrono::seconds(60)});
  const std::string url =
      "http://127.0.0.1:" + std::to_string(testing_support::FreeLoopbackPort()) + "/api/heartBeat";
  const HttpResult r = client.Get(url);
  EXPECT_FALSE(r.Ok());
  // Status 0 means that no HTTP answer was received; the reason is in the curl code.
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.curlCode, CURLE_COULDNT_CONNECT);
  EXPECT_TRUE(r.error.starts_with("GET " + url + ": ")) << r.error;
  // The wording differs between curl versions, so either form is accepted.
  EXPECT_TRUE(Contains(r.error, "Connection refused") || Contains(r.error, "Couldn't connect"))
      << r.error;
}

TEST(HttpClientFailure, SilentServerEndsAtTheTotalTimeOut) {
  auto silent = LoopbackHttpServer::Silent();
  // Only the total time is shortened. The connection itself succeeds, so it is the wait for the
  // answer that has to run out.
  HttpClient client(HttpSettings{.totalTimeout = std::chrono::milliseconds(200)});
  const HttpResult r = client.Post(silent->BaseUrl() + "/api/logInfo", "{}", "application/json");
  EXPECT_FALSE(r.Ok());
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.curlCode, CURLE_OPERATION_TIMEDOUT);
  EXPECT_TRUE(Contains(r.error, "timed out")) << r.error;
  EXPECT_EQ(silent->Requests().size(), 1u);  // it got there; the answer never came
}

TEST(HttpClientFailure, MalformedAndForeignUrls) {
  struct Case {
    const char* url;
    int curlCode;
  };
  // An empty URL is malformed, while file and ftp URLs are well formed but use schemes the client
  // does not accept.
  const Case cases[] = {
      {"", CURLE_URL_MALFORMAT},
      {"file:///etc/passwd", CURLE_UNSUPPORTED_PROTOCOL},
      {"ftp://127.0.0.1/x", CURLE_UNSUPPORTED_PROTOCOL},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.url);
    const HttpResult r = HttpClient().Get(c.url);
    EXPECT_FALSE(r.Ok());
    EXPECT_EQ(r.curlCode, c.curlCode);
    EXPECT_TRUE(r.error.starts_with(std::string("GET ") + c.url + ": ")) << r.error;
  }
}

TEST(PercentEncode, KeepsUnreservedBytesAndEncodesTheRest) {
  struct Case {
    std::string in;
    std::string out;
  };
  // Letters, digits and "-", "_", ".", "~" stay; other bytes are encoded one at a time, so a
  // two-byte UTF-8 letter becomes two escapes. The last input gives its length because a string
  // made from the bare literal would end at the zero byte.
  const Case cases[] = {
      {"", ""},
      {"Player-Name_1.0~", "Player-Name_1.0~"},
      {"a b", "a%20b"},
      {"Tom & Jerry=1+2", "Tom%20%26%20Jerry%3D1%2B2"},
      {"/?#%", "%2F%3F%23%25"},
      {"Zo\xc3\xab", "Zo%C3%AB"},
      {std::string("\0\n", 2), "%00%0A"},
  };
  for (const auto& c : cases) EXPECT_EQ(engine::PercentEncode(c.in), c.out) << c.in;
}

}  // namespace
