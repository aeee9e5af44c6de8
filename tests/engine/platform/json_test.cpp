/*
 * Checks the exact JSON text written for a small model, that the same text reads back to an equal
 * value, and the exact message of each failure. The model supplies names for its enumeration and a
 * to_json and from_json pair for each record; ToJsonText and FromJsonText reach these through the
 * type being converted. Enumeration values are written as integers, but as names where they are
 * keys of a dictionary. The tables hide the differing types behind std::function, so one test body
 * serves all rows.
 */
#include "engine/platform/json.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

// A small model shaped like the stored records: an enumeration, a record keyed by it, a nullable
// string and a list.
namespace model {

// The numbers are part of the stored form, since values are written as integers. Renumbering would
// change the meaning of existing text.
enum class Level { NONE = 0, LAVA = 1, ICE = 2 };

std::string_view ToString(Level v) {
  switch (v) {
    case Level::NONE:
      return "NONE";
    case Level::LAVA:
      return "LAVA";
    case Level::ICE:
      return "ICE";
  }
  // Reached for a number without an enumerator, such as 9. The empty name marks it as unnamed, and
  // writing it is then an error.
  return {};
}

// Declared but not defined, so each enumeration has to bring its own specialization.
template <class E>
std::optional<E> FromString(std::string_view name);
template <>
std::optional<Level> FromString<Level>(std::string_view name) {
  // Searches with ToString, so the spelling is kept in one place and the match is case-sensitive.
  // A new enumerator must be added to this list as well as to the switch.
  for (Level v : {Level::NONE, Level::LAVA, Level::ICE}) {
    if (ToString(v) == name) return v;
  }
  return std::nullopt;
}

}  // namespace model

// A specialization of an engine template cannot be written inside model, so that namespace is
// closed here and reopened below. It must come before the first conversion of a Level.
template <>
struct engine::EnumNames<model::Level>
    : engine::EnumNamesOf<model::Level, model::ToString, model::FromString<model::Level>> {};

namespace model {

struct Progress {
  Level LevelType = Level::NONE;
  // Starts at 1, and a stored record without this member reads as 1 too.
  int CurrentWave = 1;
  bool operator==(const Progress&) const = default;
};

struct Player {
  std::int64_t id = 0;
  // An empty optional is written as null, which keeps a missing name apart from an empty one.
  std::optional<std::string> name;
  int gold = 0;
  // Ordered by the enumerators' numbers, not by their names, so LAVA is written before ICE.
  std::map<Level, Progress> levels;
  std::vector<Level> owned;
  bool operator==(const Player&) const = default;
};

// The conversions must be in the namespace of their types, where argument-dependent lookup finds
// them.
void to_json(engine::Json& j, const Progress& p) {
  j = engine::Json{{"LevelType", p.LevelType}, {"CurrentWave", p.CurrentWave}};
}
void from_json(const engine::Json& j, Progress& p) {
  engine::ReadMember(j, "LevelType", p.LevelType);
  engine::ReadMember(j, "CurrentWave", p.CurrentWave);
}
void to_json(engine::Json& j, const Player& p) {
  // The members appear in the text in the order listed here, so changing the order changes the
  // output.
  j = engine::Json{
      {"id", p.id}, {"name", p.name}, {"gold", p.gold}, {"levels", p.levels}, {"owned", p.owned}};
}
void from_json(const engine::Json& j, Player& p) {
  // A member absent from the text leaves its field as it was. The names must match those used in
  // to_json.
  engine::ReadMember(j, "id", p.id);
  engine::ReadMember(j, "name", p.name);
  engine::ReadMember(j, "gold", p.gold);
  engine::ReadMember(j, "levels", p.levels);
  engine::ReadMember(j, "owned", p.owned);
}

}  // namespace model

namespace {

using engine::FromJsonText;
using engine::JsonError;
using engine::ToJsonText;
using model::Level;
using model::Player;
using model::Progress;

Player Sample() {
  Player p;
  // A double would round this number, 2^53 + 1, to 9007199254740992.
  p.id = 9007199254740993;  // above 2^53: must not pass through a double
  p.name = "Zo\xc3\xab";
  p.gold = 150;
  p.levels[Level::LAVA] = {Level::LAVA, 3};
  p.levels[Level::ICE] = {Level::ICE, 1};
  p.owned = {Level::LAVA, Level::ICE};
  return p;
}

struct TextCase {
  const char* name;
  std::function<std::string()> write;
  std::string text;
  std::function<bool(const std::string&)> readsBack;  // the text parsed back equals the value
};

template <class T>
TextCase Row(const char* name, T value, std::string text) {
  // Both functions keep their own copy of the value, because they run long after this call has
  // returned.
  return {name, [value] { return ToJsonText(value); }, std::move(text),
          [value](const std::string& t) { return FromJsonText<T>(t, "row") == value; }};
}

const TextCase kTexts[] = {
    Row("EnumList", std::vector<Level>{Level::LAVA, Level::ICE}, "[1,2]"),
    Row("EmptyList", std::vector<Level>{}, "[]"),
    Row("EnumKeyedDictionary", std::map<Level, Progress>{{Level::LAVA, {Level::LAVA, 3}}},
        R"({"LAVA":{"LevelType":1,"CurrentWave":3}})"),
    Row("NullString", std::optional<std::string>{}, "null"),
    Row("PresentString", std::optional<std::string>{"Ann"}, R"("Ann")"),
    Row("NewRecordInMemberOrder", Player{},
        R"({"id":0,"name":null,"gold":0,"levels":{},"owned":[]})"),
    Row("FullRecord", Sample(),
        "{\"id\":9007199254740993,\"name\":\"Zo\xc3\xab\",\"gold\":150,"
        R"("levels":{"LAVA":{"LevelType":1,"CurrentWave":3},"ICE":{"LevelType":2,"CurrentWave":1}},)"
        R"("owned":[1,2]})"),
};

void PrintTo(const TextCase& c, std::ostream* os) { *os << c.name; }

class JsonTexts : public ::testing::TestWithParam<TextCase> {};

TEST_P(JsonTexts, WritesTheExactTextAndReadsItBack) {
  EXPECT_EQ(GetParam().write(), GetParam().text);
  // Reads the expected text, not the one just written, so a mistake made alike by writer and
  // reader still shows.
  EXPECT_TRUE(GetParam().readsBack(GetParam().text));
}

INSTANTIATE_TEST_SUITE_P(Forms, JsonTexts, ::testing::ValuesIn(kTexts),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(JsonRead, MembersAreReadByNameAndMissingOnesKeepTheirInitialValues) {
  struct Case {
    const char* text;
    Player expect;
  };
  Player goldOnly;
  goldOnly.gold = 5;
  Player reordered;
  reordered.name = "Bo";
  reordered.levels[Level::ICE] = {Level::ICE, 1};  // CurrentWave absent: keeps 1
  // The second row adds a member that the record does not have, which is skipped along with its
  // nested content. The third gives the members in another order than they are written.
  const Case cases[] = {
      {R"({"gold":5})", goldOnly},
      {R"({"gold":5,"unknown":{"a":[1]}})", goldOnly},
      {R"({"levels":{"ICE":{"LevelType":2}},"name":"Bo"})", reordered},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(FromJsonText<Player>(c.text, "player"), c.expect);
  }
}

struct ErrorCase {
  const char* name;
  std::function<void()> read;
  std::string message;
};

template <class T>
std::function<void()> Read(std::string text, std::string what) {
  // The result is dropped because only the exception matters. Nothing is parsed until the test
  // calls the function, so building the table does not throw.
  return [text, what] { (void)FromJsonText<T>(text, what); };
}

// Messages for reading begin with the caller's label, then give the path to the bad member where
// there is one, as in "player at levels.LAVA.CurrentWave". In "[1,x" the fourth character is the
// first bad one, hence column 4. The out-of-range number 4294967296 is 2^32, which would become 0
// if cut to 32 bits. The last two rows fail while writing and so carry no label.
const ErrorCase kErrors[] = {
    {"SyntaxError", Read<std::vector<Level>>("[1,x", "playerSpells"),
     "playerSpells: parse error at line 1, column 4: syntax error while parsing value - invalid "
     "literal; last read: '1,x'"},
    {"EmptyText", Read<std::vector<Level>>("", "playerSpells"),
     "playerSpells: parse error at line 1, column 1: syntax error while parsing value - unexpected "
     "end of input; expected '[', '{', or a literal"},
    {"UnknownEnumValue", Read<std::vector<Level>>("[1,42]", "playerSpells"),
     "playerSpells: 42 is not a value of the enumeration"},
    {"EnumAsName", Read<std::vector<Level>>(R"([1,"ICE"])", "playerSpells"),
     R"(playerSpells: expected an enumeration value, got "ICE")"},
    {"NotAList", Read<std::vector<Level>>(R"({"a":1})", "playerSpells"),
     "playerSpells: type must be array, but is object"},
    {"RecordNotAnObject", Read<Player>("[]", "player"), "player: expected an object, got array"},
    {"WrongMemberType", Read<Player>(R"({"name":5})", "player"),
     "player at name: type must be string, but is number"},
    {"NullInteger", Read<Player>(R"({"gold":null})", "player"),
     "player at gold: expected an integer, got null"},
    {"FractionalInteger", Read<Player>(R"({"gold":2.5})", "player"),
     "player at gold: number 2.5 is not an integer in range"},
    {"IntegerOutOfRange", Read<Player>(R"({"gold":4294967296})", "player"),
     "player at gold: number 4294967296 is not an integer in range"},
    {"UnknownDictionaryKey", Read<Player>(R"({"levels":{"MOON":{}}})", "player"),
     "player at levels.MOON: not a value name of the enumeration"},
    {"NestedMemberType", Read<Player>(R"({"levels":{"LAVA":{"CurrentWave":"3"}}})", "player"),
     "player at levels.LAVA.CurrentWave: expected an integer, got string"},
    {"UnnamedEnumWritten", [] { (void)ToJsonText(std::vector<Level>{static_cast<Level>(9)}); },
     "enumeration value 9 has no name"},
    {"InvalidUtf8Written", [] { (void)ToJsonText(std::optional<std::string>("\xff")); },
     "invalid UTF-8 byte at index 0: 0xFF"},
};

void PrintTo(const ErrorCase& c, std::ostream* os) { *os << c.name; }

class JsonErrors : public ::testing::TestWithParam<ErrorCase> {};

TEST_P(JsonErrors, ThrowSayingWhereAndWhy) {
  try {
    GetParam().read();
    // FAIL records the failure and returns without throwing, so the handler below cannot take it
    // for the expected error.
    FAIL() << "no error";
  } catch (const JsonError& e) {
    EXPECT_EQ(std::string(e.what()), GetParam().message);
  }
}

INSTANTIATE_TEST_SUITE_P(Forms, JsonErrors, ::testing::ValuesIn(kErrors),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(JsonEnums, NamesAndIntegersMapOnlyToNamedValues) {
  EXPECT_EQ(engine::EnumName(Level::ICE), "ICE");
  EXPECT_EQ(engine::EnumFromName<Level>("LAVA"), Level::LAVA);
  EXPECT_EQ(engine::EnumFromName<Level>("lava"), std::nullopt);
  EXPECT_EQ(engine::EnumFromInt<Level>(2), Level::ICE);
  // 3 is the first number past the last enumerator; a cast alone would accept it.
  EXPECT_EQ(engine::EnumFromInt<Level>(3), std::nullopt);
  EXPECT_EQ(engine::EnumFromInt<Level>(-1), std::nullopt);
  EXPECT_EQ(engine::EnumFromInt<Level>(std::int64_t{1} << 40), std::nullopt);  // would wrap to 0
}

}  // namespace
