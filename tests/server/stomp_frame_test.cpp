// The server's STOMP reader and writer: standard STOMP 1.2 and the game's dialect side by side.
#include "server/stomp_frame.h"

#include <gtest/gtest.h>

#include "server_test_support.h"

namespace {

using server::ParseStompMessage;
using server::StompFrame;
using server_test::GameFrame;
using namespace std::string_literals;

// Pins the game's own bytes in both directions: GameFrame must build them and ParseStompMessage
// must read them. The s suffix on the literals keeps the NUL that ends each frame; a string made
// from a plain char pointer would stop before it.
TEST(StompFrame, GameConnectAndSubscribeFramesAsSent) {
  const std::string connect = "CONNECT\ncontent-length:0\naccept-version:1.2\nhost:\n\n\0"s;
  const std::string subscribe = "SUBSCRIBE\ncontent-length:0\nid:sub-0\ndestination:/topic\n\n\0"s;
  // Guards the literals themselves. CONNECT adds up as 8 + 17 + 19 + 6 octets of lines, 1 for the
  // blank line and 1 for the NUL, which is 52.
  ASSERT_EQ(connect.size(), 52u);
  ASSERT_EQ(subscribe.size(), 57u);
  // GameFrame is not given content-length here, so it has to add that header itself, and put it
  // straight after the command.
  EXPECT_EQ(GameFrame("CONNECT", {{"accept-version", "1.2"}, {"host", ""}}), connect);

  auto p = ParseStompMessage(connect);
  ASSERT_TRUE(p.ok()) << p.error;
  ASSERT_EQ(p.frames.size(), 1u);
  EXPECT_EQ(p.frames[0].command, "CONNECT");
  EXPECT_EQ(*p.frames[0].Header("accept-version"), "1.2");
  // A header with nothing after the colon is present with an empty value. Header() returns null
  // only for a name that is absent, so the two cases must stay distinct.
  EXPECT_EQ(*p.frames[0].Header("host"), "");
  EXPECT_EQ(p.frames[0].body, "");

  p = ParseStompMessage(subscribe);
  ASSERT_TRUE(p.ok()) << p.error;
  EXPECT_EQ(*p.frames[0].Header("id"), "sub-0");
  EXPECT_EQ(*p.frames[0].Header("destination"), "/topic");
}

// When frames is 0, the fields after it are not looked at.
struct GoodCase {
  const char* name;
  std::string message;
  size_t frames;
  std::string command;  // of the last frame
  std::string body;     // of the last frame
  const char* header;   // a header of the last frame to check, or null
  const char* value;
};

// The content-length rows cover both ways of counting. For "héllo ✓" with length 7, octet 7 is the
// first octet of the check mark, not a NUL, so the octet reading fails; seven characters end at
// octet 10, where the NUL is. The four-octet character outside the basic plane counts as 2, as it
// does in UTF-16.
const GoodCase kGood[] = {
    {"crlf_line_ends", "SEND\r\ndestination:/topic\r\n\r\nhi\0"s, 1, "SEND", "hi", "destination",
     "/topic"},
    {"trimmed_headers", "SEND\ndestination : /topic/news \n\nhi\0"s, 1, "SEND", "hi", "destination",
     "/topic/news"},
    {"octet_content_length_with_nul_in_body", "SEND\ndestination:/t\ncontent-length:3\n\na\0b\0"s,
     1, "SEND", "a\0b"s, nullptr, nullptr},
    // "héllo ✓": 7 characters, 10 octets. The game counts characters.
    {"character_content_length",
     "SEND\ncontent-length:7\ndestination:/t\n\nh\xC3\xA9llo \xE2\x9C\x93\0"s, 1, "SEND",
     "h\xC3\xA9llo \xE2\x9C\x93", nullptr, nullptr},
    {"octet_content_length_utf8",
     "SEND\ncontent-length:10\ndestination:/t\n\nh\xC3\xA9llo \xE2\x9C\x93\0"s, 1, "SEND",
     "h\xC3\xA9llo \xE2\x9C\x93", nullptr, nullptr},
    {"astral_character_counts_two", "SEND\ncontent-length:2\ndestination:/t\n\n\xF0\x9F\x94\xA5\0"s,
     1, "SEND", "\xF0\x9F\x94\xA5", nullptr, nullptr},
    {"no_content_length_reads_to_nul", "SEND\ndestination:/t\n\nhello\0"s, 1, "SEND", "hello",
     nullptr, nullptr},
    {"first_repeated_header_wins", "SEND\ndestination:/first\ndestination:/second\n\n\0"s, 1,
     "SEND", "", "destination", "/first"},
    {"value_with_colon_split_at_first", "SEND\ndestination:/t\nx-id:007:1\n\n\0"s, 1, "SEND", "",
     "x-id", "007:1"},
    {"escapes_decoded", "SEND\ndestination:/a\\cb\\\\c\\nd\n\n\0"s, 1, "SEND", "", "destination",
     "/a:b\\c\nd"},
    {"connect_not_unescaped", "CONNECT\naccept-version:1.2\nhost:a\\b\n\n\0"s, 1, "CONNECT", "",
     "host", "a\\b"},
    {"two_frames_one_message",
     "SUBSCRIBE\nid:1\ndestination:/t\n\n\0\nSEND\ndestination:/t\n\nx\0\n"s, 2, "SEND", "x",
     nullptr, nullptr},
    {"heartbeat_only", "\n"s, 0, "", "", nullptr, nullptr},
    {"heartbeat_crlf", "\r\n\r\n"s, 0, "", "", nullptr, nullptr},
    {"trailing_line_ends_after_nul", "DISCONNECT\nreceipt:r\n\n\0\n\n"s, 1, "DISCONNECT", "",
     "receipt", "r"},
};

class StompGoodTest : public testing::TestWithParam<GoodCase> {};

// Only the last frame is compared. For two_frames_one_message this shows that the line end between
// the frames was skipped and that parsing went on after the first NUL.
TEST_P(StompGoodTest, Parses) {
  const GoodCase& c = GetParam();
  const auto p = ParseStompMessage(c.message);
  ASSERT_TRUE(p.ok()) << p.error;
  ASSERT_EQ(p.frames.size(), c.frames);
  // Heart-beat rows parse without an error but yield no frame, and back() on an empty vector is
  // undefined.
  if (c.frames == 0) return;
  const StompFrame& f = p.frames.back();
  EXPECT_EQ(f.command, c.command);
  EXPECT_EQ(f.body, c.body);
  if (c.header) {
    // An ASSERT, because the next line dereferences the pointer.
    ASSERT_NE(f.Header(c.header), nullptr);
    EXPECT_EQ(*f.Header(c.header), c.value);
  }
}

// gtest accepts only letters, digits and underscores in these names, and they must be unique
// within the table.
INSTANTIATE_TEST_SUITE_P(Stomp, StompGoodTest, testing::ValuesIn(kGood),
                         [](const auto& info) { return std::string(info.param.name); });

struct BadCase {
  const char* name;
  std::string message;
  const char* error;
};

// Errors are compared word for word, so a change of wording in the parser has to be made here too.
// Control octets from the input appear as '?' in the text. In the two length mismatch rows "hi" is
// plain ASCII, so counting octets or characters gives the same miss: 5 runs past the NUL and 1
// lands on the 'i'.
const BadCase kBad[] = {
    {"unknown_command", "HELLO\n\n\0"s, "unknown command 'HELLO'"},
    {"lower_case_command", "send\ndestination:/t\n\n\0"s, "unknown command 'send'"},
    {"server_command_from_client", "MESSAGE\n\n\0"s, "unknown command 'MESSAGE'"},
    {"command_without_line_end", "CONNECT"s, "frame ends inside its command line"},
    {"no_blank_line", "SEND\ndestination:/t\n"s,
     "SEND frame ends inside its headers (no blank line)"},
    {"no_nul", "SEND\ndestination:/t\n\nhello"s, "SEND frame is not terminated by a NUL octet"},
    {"header_without_colon", "SEND\ndestination /t\n\n\0"s,
     "header line 'destination /t' has no ':'"},
    {"empty_header_name", "SEND\n:x\n\n\0"s, "header line ':x' has an empty name"},
    {"bad_escape", "SEND\ndestination:/a\\tb\n\n\0"s, "invalid escape sequence '\\t' in a header"},
    {"lone_backslash", "SEND\ndestination:/a\\\n\n\0"s, "header ends with a lone backslash"},
    {"content_length_not_number", "SEND\ncontent-length:abc\n\nhi\0"s,
     "content-length 'abc' is not a non-negative integer"},
    {"content_length_negative", "SEND\ncontent-length:-1\n\nhi\0"s,
     "content-length '-1' is not a non-negative integer"},
    {"content_length_too_long", "SEND\ncontent-length:5\n\nhi\0"s,
     "content-length 5 does not match the body (no NUL after it)"},
    {"content_length_too_short", "SEND\ncontent-length:1\n\nhi\0"s,
     "content-length 1 does not match the body (no NUL after it)"},
    {"garbage_after_frame", "SEND\ndestination:/t\n\nx\0junk\n"s, "unknown command 'junk'"},
    {"control_bytes_not_echoed", "\x01\x02X\n\n\0"s, "unknown command '??X'"},
    {"nul_in_header_value", "SEND\ndestination:/t\nx-id:a\0b\n\n\0"s,
     "header line 'x-id:a?b' holds a NUL octet"},
    {"nul_in_connect_header", "CONNECT\naccept-version:1.2\0\n\n\0"s,
     "header line 'accept-version:1.2?' holds a NUL octet"},
};

class StompBadTest : public testing::TestWithParam<BadCase> {};

// Only the error is checked, not what frames holds after a failure. In garbage_after_frame a good
// frame comes first, and the message as a whole is still refused.
TEST_P(StompBadTest, Refuses) {
  const BadCase& c = GetParam();
  const auto p = ParseStompMessage(c.message);
  EXPECT_EQ(p.error, c.error);
}

INSTANTIATE_TEST_SUITE_P(Stomp, StompBadTest, testing::ValuesIn(kBad),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(StompFrame, TooManyHeaders) {
  std::string m = "SEND\n";
  // The <= makes one header more than the limit, with names h0 to h64 that are all different. The
  // expected text spells out 64, so it must change together with the constant.
  for (size_t i = 0; i <= server::kMaxStompHeaders; ++i) m += "h" + std::to_string(i) + ":v\n";
  // Completes the frame, so that the number of headers is the only thing wrong with it.
  m += "\n\0"s;
  EXPECT_EQ(ParseStompMessage(m).error, "frame has more than 64 headers");
}

// In header values a colon becomes \c, a line feed \n and a backslash a double backslash, while
// the body is written as it is. CONNECTED is exempt, so "a:b" keeps its colon; this mirrors the
// connect_not_unescaped row on the reading side.
TEST(StompFrame, SerializeEscapesExceptOnConnected) {
  StompFrame message{"MESSAGE", {{"destination", "/a:b"}, {"x", "l1\nl2\\"}}, "body"};
  EXPECT_EQ(server::SerializeStompFrame(message),
            "MESSAGE\ndestination:/a\\cb\nx:l1\\nl2\\\\\n\nbody\0"s);
  StompFrame connected{"CONNECTED", {{"version", "1.2"}, {"server", "a:b"}}, ""};
  EXPECT_EQ(server::SerializeStompFrame(connected), "CONNECTED\nversion:1.2\nserver:a:b\n\n\0"s);
}

}  // namespace
