// Percent-decoding, query parsing and the small validators every client text goes through.
#include "server/query.h"

#include <gtest/gtest.h>

namespace {

using server::ParseQuery;
using server::PercentDecode;

// When ok is false the test checks only that nothing was decoded, so expected is ignored in those
// rows.
struct DecodeCase {
  const char* name;
  const char* input;
  bool ok;
  const char* expected;
};

// Refused rows are of two kinds: a percent sign without two hex digits after it, and well-formed
// escapes whose bytes are not valid UTF-8. For example, %C0%AF spells "/" in two bytes, but UTF-8
// allows only the one-byte form 2F.
const DecodeCase kDecodeCases[] = {
    {"plain", "Ranger7", true, "Ranger7"},
    {"percent_space", "a%20b", true, "a b"},
    {"plus_is_space", "a+b", true, "a b"},
    {"encoded_plus", "a%2Bb", true, "a+b"},
    {"ampersand_and_equals", "A%26B%3DC", true, "A&B=C"},
    {"lower_case_hex", "%c3%a9", true, "\xC3\xA9"},
    {"utf8_two_bytes", "%C3%A9t%C3%A9", true, "\xC3\xA9t\xC3\xA9"},
    {"empty", "", true, ""},
    {"lone_percent", "%", false, ""},
    {"one_hex_digit", "abc%4", false, ""},
    {"bad_hex_digit", "%G1", false, ""},
    {"invalid_utf8_byte", "%FF", false, ""},
    {"truncated_utf8", "%C3", false, ""},
    {"overlong_utf8", "%C0%AF", false, ""},
    {"utf16_surrogate", "%ED%A0%80", false, ""},
};

class PercentDecodeTest : public testing::TestWithParam<DecodeCase> {};

TEST_P(PercentDecodeTest, DecodesOrRefuses) {
  const DecodeCase& c = GetParam();
  const auto out = PercentDecode(c.input);
  // Must be an ASSERT: it ends the test on a mismatch, before an empty result could be
  // dereferenced below.
  ASSERT_EQ(out.has_value(), c.ok);
  if (c.ok) {
    EXPECT_EQ(*out, c.expected);
  }
}

// The row name becomes part of the test name, so it must be unique and use only letters, digits
// and underscores.
INSTANTIATE_TEST_SUITE_P(Query, PercentDecodeTest, testing::ValuesIn(kDecodeCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(Query, NulByteDecodesToOneByte) {
  const auto out = PercentDecode("a%00b");
  ASSERT_TRUE(out);
  // The explicit length 3 keeps the bytes after the NUL; without it the literal would end at "a".
  EXPECT_EQ(*out, std::string("a\0b", 3));
}

TEST(Query, SplitsKeysAndValues) {
  // Splitting has to come before decoding: decoded first, the value would break into name=A and a
  // second key B.
  const auto q = ParseQuery("playerId=0&name=A%26B%3DC");
  ASSERT_TRUE(q.ok()) << q.error;
  ASSERT_EQ(q.params.size(), 2u);
  EXPECT_EQ(*q.Find("playerId"), "0");
  EXPECT_EQ(*q.Find("name"), "A&B=C");
  EXPECT_EQ(q.Find("missing"), nullptr);
}

// Empty pieces between ampersands are skipped, while a key without "=" is present with an empty
// value, unlike a missing key, which gives nullptr.
TEST(Query, EmptyPiecesAndBareKeys) {
  const auto q = ParseQuery("&a=1&&flag&b=");
  ASSERT_TRUE(q.ok()) << q.error;
  EXPECT_EQ(*q.Find("a"), "1");
  EXPECT_EQ(*q.Find("flag"), "");
  EXPECT_EQ(*q.Find("b"), "");
  EXPECT_TRUE(ParseQuery("").ok());
}

// Only the first "=" separates key from value.
TEST(Query, ValueMayHoldEqualsSign) {
  const auto q = ParseQuery("data=x=y");
  ASSERT_TRUE(q.ok());
  EXPECT_EQ(*q.Find("data"), "x=y");
}

TEST(Query, RepeatedKeyIsRefused) {
  const auto q = ParseQuery("name=a&name=b");
  EXPECT_EQ(q.error, "query parameter 'name' is given more than once");
}

TEST(Query, MalformedValueNamesItsKey) {
  EXPECT_EQ(ParseQuery("data=%ZZ").error,
            "malformed percent-encoding or UTF-8 in query value 'data'");
}

TEST(Query, SplitTarget) {
  EXPECT_EQ(server::SplitTarget("/api/heartBeat?playerId=0").first, "/api/heartBeat");
  EXPECT_EQ(server::SplitTarget("/api/heartBeat?playerId=0").second, "playerId=0");
  EXPECT_EQ(server::SplitTarget("/").second, "");
}

// The whole text must be a number in range: one past INT64_MAX is refused, not wrapped or clamped.
TEST(Query, ParseInt64) {
  EXPECT_EQ(server::ParseInt64("0"), 0);
  EXPECT_EQ(server::ParseInt64("-42"), -42);
  EXPECT_EQ(server::ParseInt64("9223372036854775807"), INT64_MAX);
  EXPECT_FALSE(server::ParseInt64("9223372036854775808"));
  EXPECT_FALSE(server::ParseInt64(""));
  EXPECT_FALSE(server::ParseInt64("+1"));
  EXPECT_FALSE(server::ParseInt64("1x"));
  EXPECT_FALSE(server::ParseInt64(" 1"));
}

}  // namespace
