// The operator's status page: counts per event type and per hour, an inline SVG chart and the
// high-score table, with everything from clients HTML-escaped.
#include "server/status_page.h"

#include "server/log.h"

#include <gtest/gtest.h>

#include "server_test_support.h"

namespace {

using namespace server_test;

TEST(StatusPage, EscapesClientTextAndShowsCounts) {
  TestServer server;
  const unsigned short p = server.port();
  // Four records go in: one with markup as its type, two of the same type, and one with markup in
  // the player name. The counts checked below follow from these.
  ASSERT_EQ(
      Request(p, "POST", "/api/logInfo", LogInfoJson("d1", "<script>alert(1)</script>")).status,
      200);
  ASSERT_EQ(Request(p, "POST", "/api/logInfo", LogInfoJson("d1", "Player Kill4")).status, 200);
  ASSERT_EQ(Request(p, "POST", "/api/logInfo", LogInfoJson("d1", "Player Kill4")).status, 200);
  ASSERT_EQ(Request(p, "POST", "/api/logInfo",
                    LogInfoJson("d1", "Player ChangedName", "Tom & \"Jerry\" <b>"))
                .status,
            200);

  const HttpResponse r = Request(p, "GET", "/");
  ASSERT_EQ(r.status, 200);
  EXPECT_EQ(r.Header("content-type"), "text/html; charset=utf-8");
  const std::string& page = r.body;
  // Searches the whole page, so the page's own markup may not contain this tag either; the same
  // holds for the bold tag below.
  EXPECT_EQ(page.find("<script>"), std::string::npos);
  EXPECT_NE(page.find("&lt;script&gt;alert(1)&lt;/script&gt;"), std::string::npos);
  EXPECT_EQ(page.find("<b>"), std::string::npos);
  EXPECT_NE(page.find("Tom &amp; &quot;Jerry&quot; &lt;b&gt;"), std::string::npos);
  // Records of the same type share one row: the two equal posts show as a count of 2, while the
  // total further down is 1 + 2 + 1 = 4.
  EXPECT_NE(page.find("<tr><td>Player Kill4</td><td class=\"n\">2</td></tr>"), std::string::npos);
  EXPECT_NE(page.find("<svg"), std::string::npos);
  EXPECT_NE(page.find("<tr><th>telemetry records</th><td class=\"n\">4</td></tr>"),
            std::string::npos);
  // One bar per hour of the last day.
  size_t bars = 0;
  for (size_t at = page.find("<rect"); at != std::string::npos; at = page.find("<rect", at + 1)) {
    ++bars;
  }
  // All records were posted just now, so hours without any must get a bar too, and nothing else on
  // the page may be drawn as a rect.
  EXPECT_EQ(bars, static_cast<size_t>(server::kStatusHours));

  const HttpResponse head =
      RawRequest(p, "HEAD / HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n");
  EXPECT_EQ(head.status, 200);
  EXPECT_EQ(head.body, "");
}

// Client text that could drive the operator's terminal or reorder what is shown around it: in
// the page and in the log alike, each such character shows as '?'.
TEST(StatusPage, ControlAndBidirectionalCharactersShowAsQuestionMarks) {
  struct Case {
    const char* name;
    // A std::string and not a C string, because the NUL case is built with an explicit length of 3
    // and would otherwise end after its first letter.
    std::string text;
    std::string shown;
  };
  const Case cases[] = {
      {"ESC", "a\x1b[2Jb", "a?[2Jb"},
      {"NUL", std::string("a\0b", 3), "a?b"},
      {"right-to-left override", "a\u202Egnp.exe", "a?gnp.exe"},
      {"line separator", "a\u2028b", "a?b"},
      {"paragraph separator", "a\u2029b", "a?b"},
      {"isolates and marks", "\u2066a\u2069\u200F\u061C", "?a???"},
      {"other text stays", "R\u00e4nger \u2192 \u4e16", "R\u00e4nger \u2192 \u4e16"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // One question mark stands for one character, not one byte: U+202E takes three bytes in UTF-8
    // and still shows as a single '?'.
    EXPECT_EQ(server::Printable(c.text, std::string::npos), c.shown);
    server::LiveStatus live;
    // A fixed time, 365 days after the epoch, keeps the page independent of when the test runs.
    live.nowMs = 3600000LL * 24 * 365;
    // Renders from hand-made figures without a server or store. The same text is passed as an
    // event type and as a name in the high scores, hence the two places expected below.
    const std::string page =
        server::RenderStatusPage({{{c.text, 1}}, {}, 1}, {{1, c.text, 3}}, live);
    // The event type and the name.
    const std::string html = server::HtmlEscape(c.shown);
    size_t shown = 0;
    for (size_t at = page.find(html); at != std::string::npos; at = page.find(html, at + 1)) {
      ++shown;
    }
    EXPECT_EQ(shown, 2u);
    for (const std::string_view raw :
         {"\x1b", "\u202E", "\u2028", "\u2029", "\u2066", "\u200F", "\u061C"}) {
      EXPECT_EQ(page.find(raw), std::string::npos);
    }
    // NUL is searched as a char: a string_view made from the literal "\0" would be empty, and an
    // empty string is found in every page.
    EXPECT_EQ(page.find('\0'), std::string::npos);
  }
}

TEST(StatusPage, HtmlEscape) {
  // The ampersands that the escapes bring in must not be escaped again, so each character is
  // replaced once.
  EXPECT_EQ(server::HtmlEscape("a<b>&\"c'"), "a&lt;b&gt;&amp;&quot;c&#39;");
  EXPECT_EQ(server::HtmlEscape("plain"), "plain");
}

TEST(StatusPage, EmptyStoreRenders) {
  server::LiveStatus live;
  live.nowMs = 3600000LL * 24 * 365;
  const std::string page = server::RenderStatusPage({}, {}, live);
  EXPECT_NE(page.find("<svg"), std::string::npos);
  // The closing tag shows that rendering ran to its end with no records and no scores.
  EXPECT_NE(page.find("</html>"), std::string::npos);
}

}  // namespace
