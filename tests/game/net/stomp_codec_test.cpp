// The STOMP codec: the exact texts of written frames, how received texts are read (with the
// deviations from STOMP 1.2 the server shares), and headers that would break a frame.
#include "game/net/stomp_message.h"
#include "game/net/stomp_message_serializer.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using game::StompFrameError;
using game::StompMessage;
using game::StompMessageSerializer;
using namespace std::string_literals;

namespace {

// The constructor already puts content-length first, so the headers set here follow it in the
// order of the calls. The empty host is still a header and is written as "host:".
StompMessage Connect() {
  StompMessage m("CONNECT");
  m.Set("accept-version", "1.2");
  m.Set("host", "");
  return m;
}

// Like Connect(), shared by the exact-text, size and round-trip tests; changing a header here
// means changing the expected text and the byte count too.
StompMessage Subscribe() {
  StompMessage m("SUBSCRIBE");
  m.Set("id", "sub-0");
  m.Set("destination", "/topic");
  return m;
}

// The expected text is a std::string built from literals with the s suffix, because a plain C
// string would end at the NUL that closes each frame.
struct SerializeCase {
  const char* name;
  StompMessage message;
  std::string text;
};

// Compares whole frames, so header order, the empty line before the body and the closing NUL all
// count. BodyCountsCharacters shows that content-length is in UTF-16 units: its body has 11 bytes
// but counts 8, with the accented letter as one and the emoji as two.
TEST(StompSerialize, WritesExactFrames) {
  const SerializeCase cases[] = {
      {"Connect", Connect(), "CONNECT\ncontent-length:0\naccept-version:1.2\nhost:\n\n\0"s},
      {"Subscribe", Subscribe(),
       "SUBSCRIBE\ncontent-length:0\nid:sub-0\ndestination:/topic\n\n\0"s},
      {"BodyCountsCharacters", StompMessage("SEND", "h\xC3\xA9llo \xF0\x9F\x94\xA5"),
       "SEND\ncontent-length:8\n\nh\xC3\xA9llo \xF0\x9F\x94\xA5\0"s},
      // Given headers come first; a given "content-length" is replaced in its place.
      {"GivenHeadersKeepTheirPlace",
       StompMessage("SEND", "abc", {{"content-length", "99"}, {"destination", "/topic/x"}}),
       "SEND\ncontent-length:3\ndestination:/topic/x\n\nabc\0"s},
      {"GivenHeadersThenLength", StompMessage("SEND", "", {{"destination", "/d"}}),
       "SEND\ndestination:/d\ncontent-length:0\n\n\0"s},
  };
  const StompMessageSerializer serializer;
  for (const auto& c : cases) {
    EXPECT_EQ(serializer.Serialize(c.message), c.text) << c.name;
  }
  // The sizes include the closing NUL, which a comparison of C strings would not notice.
  EXPECT_EQ(serializer.Serialize(Connect()).size(), 52u);
  EXPECT_EQ(serializer.Serialize(Subscribe()).size(), 57u);
}

// Covers the command, the key and the value as places where a line feed, carriage return, NUL or
// colon could end a part of the frame too early.
TEST(StompSerialize, RefusesHeadersThatWouldBreakTheFrame) {
  struct Case {
    const char* name;
    std::string command, key, value;
    const char* message;
  };
  const Case cases[] = {
      {"ColonInKey", "SEND", "a:b", "v",
       "STOMP header key \"a:b\" holds a colon, which would break the frame"},
      {"LineFeedInKey", "SEND", "a\nb", "v", "STOMP header key \"a\nb\" holds a line feed"},
      {"CarriageReturnInValue", "SEND", "destination", "/x\r",
       "STOMP header value of \"destination\" holds a carriage return"},
      {"NulInValue", "SEND", "destination", "/x\0y"s,
       "STOMP header value of \"destination\" holds a NUL"},
      {"LineFeedInValue", "SEND", "id", "a\nb", "STOMP header value of \"id\" holds a line feed"},
      {"LineFeedInCommand", "SEND\nX", "id", "1", "STOMP command \"SEND\nX\" holds a line feed"},
  };
  const StompMessageSerializer serializer;
  for (const auto& c : cases) {
    StompMessage m(c.command);
    // Set stands outside the try block: it has to accept the bad header, and the refusal must come
    // from Serialize.
    m.Set(c.key, c.value);
    try {
      (void)serializer.Serialize(m);
      ADD_FAILURE() << c.name << ": no error";
    } catch (const StompFrameError& e) {
      // Only a part of the error text has to match, so the exception may add words around it.
      EXPECT_NE(std::string(e.what()).find(c.message), std::string::npos)
          << c.name << ": " << e.what();
    }
  }
  // A colon in a value is written as is: the server reads the first colon as the separator.
  StompMessage ok("SEND");
  ok.Set("destination", "a:b");
  EXPECT_EQ(serializer.Serialize(ok), "SEND\ncontent-length:0\ndestination:a:b\n\n\0"s);
}

// Headers are compared in order and include content-length even where the text has none, since
// reading a frame always adds the counted length.
struct DeserializeCase {
  const char* name;
  std::string text;
  std::string command;
  StompMessage::Headers headers;
  std::string body;
};

class StompDeserialize : public ::testing::TestWithParam<DeserializeCase> {};

// No input in the table is refused: text that is not a frame, or is empty, still gives a message,
// with whatever stands on the first line as its command.
TEST_P(StompDeserialize, ReadsTheFrame) {
  const auto& c = GetParam();
  const StompMessage m = StompMessageSerializer().Deserialize(c.text);
  EXPECT_EQ(m.Command, c.command);
  EXPECT_EQ(m.headers(), c.headers);
  EXPECT_EQ(m.Body, c.body);
}

// The body loses line ends and NULs only at its tail. In BodyKeepsInnerLineEndsAndNuls the final
// "\r\n\0\0" goes, while the inner ones stay and count: 5 + 2 + 5 + 1 + 4 = 17. A content-length
// sent with the frame gives way to the count, and one missing from it is added after the other
// headers.
const DeserializeCase kDeserializeCases[] = {
    {"MessageWithSpacedDestination",
     "MESSAGE\ndestination: /topic/news \n\nhello\0\n"s,
     "MESSAGE",
     {{"destination", "/topic/news"}, {"content-length", "5"}},
     "hello"},
    {"HeaderWithTwoColonsIsDropped",
     "MESSAGE\nmessage-id:007:1\ndestination:/d\n\nx\0"s,
     "MESSAGE",
     {{"destination", "/d"}, {"content-length", "1"}},
     "x"},
    {"RepeatedHeaderKeepsLastValueInFirstPlace",
     "MESSAGE\na:1\nb:2\na:3\n\n"s,
     "MESSAGE",
     {{"a", "3"}, {"b", "2"}, {"content-length", "0"}},
     ""},
    {"ContentLengthIsRecounted",
     "MESSAGE\ncontent-length:99\n\nabc\0"s,
     "MESSAGE",
     {{"content-length", "3"}},
     "abc"},
    {"LoneLineFeedIsAHeartBeat", "\n", "", {{"content-length", "0"}}, ""},
    {"EmptyText", "", "", {{"content-length", "0"}}, ""},
    {"CarriageReturnLineEnds",
     "CONNECTED\r\nversion:1.2\r\n\r\nbody\r\n\0"s,
     "CONNECTED",
     {{"version", "1.2"}, {"content-length", "4"}},
     "body"},
    {"LoneCarriageReturnsEndLines",
     "MESSAGE\rdestination:/d\r\rb"s,
     "MESSAGE",
     {{"destination", "/d"}, {"content-length", "1"}},
     "b"},
    {"NoEmptyLineMeansNoBody",
     "MESSAGE\ndestination:/d\nbody-like"s,
     "MESSAGE",
     {{"destination", "/d"}, {"content-length", "0"}},
     ""},
    {"BodyKeepsInnerLineEndsAndNuls",
     "SEND\n\nline1\n\nline2\0tail\r\n\0\0"s,
     "SEND",
     {{"content-length", "17"}},
     "line1\n\nline2\0tail"s},
    {"LinesWithoutColonAreSkippedEmptyValuesKept",
     "SEND\nnocolon\nempty:\n\n"s,
     "SEND",
     {{"empty", ""}, {"content-length", "0"}},
     ""},
    {"CommandIsNotTrimmed", " MESSAGE \n\n"s, " MESSAGE ", {{"content-length", "0"}}, ""},
    {"NotAFrame", "hello world", "hello world", {{"content-length", "0"}}, ""},
};

INSTANTIATE_TEST_SUITE_P(Cases, StompDeserialize, ::testing::ValuesIn(kDeserializeCases),
                         [](const auto& info) { return std::string(info.param.name); });

// The header values here hold no colon, since reading drops a header line with two. Reading also
// recounts content-length, so equal headers show that the body kept its length, 9 for the SEND
// frame with its inner line feed.
TEST(StompCodec, WrittenFramesReadBackUnchanged) {
  const StompMessageSerializer serializer;
  for (const StompMessage& m : {Connect(), Subscribe(), StompMessage("SEND", "{\"a\":1}\nx")}) {
    const StompMessage back = serializer.Deserialize(serializer.Serialize(m));
    EXPECT_EQ(back.Command, m.Command);
    EXPECT_EQ(back.headers(), m.headers());
  }
}

// content-length exists from construction, with 2 for "ab", so setting it to 7 changes the value
// but not its first place, and id is appended behind it. The full header comparison also shows
// that reading a missing key adds no entry.
TEST(StompMessageHeaders, IndexerReadsEmptyForMissingAndReplacesInPlace) {
  StompMessage m("SEND", "ab");
  m.Set("id", "1");
  m.Set("content-length", "7");
  EXPECT_EQ(m["missing"], "");
  EXPECT_EQ(m.headers(), (StompMessage::Headers{{"content-length", "7"}, {"id", "1"}}));
}

TEST(StompMessageHeaders, LengthCountsUtf16CodeUnits) {
  // The bytes are UTF-8. A three-byte euro sign is one unit, while a four-byte character outside
  // the basic plane needs a surrogate pair and counts two.
  struct Case {
    const char* text;
    std::size_t units;
  };
  const Case cases[] = {
      {"", 0},         {"abc", 3}, {"\xC3\xA9", 1}, {"\xE2\x82\xAC", 1}, {"\xF0\x9F\x94\xA5", 2},
      {"\xFF\xFE", 2},  // malformed bytes count one each
      {"\xE2\x82", 2},  // a cut sequence too
  };
  for (const auto& c : cases) EXPECT_EQ(StompMessage::Utf16Length(c.text), c.units) << c.text;
}

}  // namespace
