// The stored and sent JSON forms, as exact texts, and how stored texts are read back.
#include "engine/platform/json.h"
#include "game/core/enums.h"
#include "game/net/log_info.h"
#include "game/shell/game_player.h"
#include "game/shell/room.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

using game::CharacterType;
using game::GamePlayer;
using game::LevelInfo;
using game::LevelType;
using game::LogInfo;
using game::Room;
using game::SpellType;

namespace {

// Pins down the JSON the game stores and sends, so that a change of member order, enum number or
// null handling fails here before it can make saved profiles unreadable. The write tests compare
// whole texts, the read tests go from text to object and back, and the last test checks that a bad
// text is refused with an error naming the culprit. This player, with some members set and others
// left at their defaults, is shared by the write and read tests.
GamePlayer PlayerWithProgress() {
  GamePlayer p;
  p.id = 9007199254740993;  // beyond a double's exact range: must stay a 64-bit integer
  p.name = "Zoë & co";
  p.gold = 250;
  p.energy = 3;
  p.PlayerLevels[LevelType::LAVA] = {LevelType::LAVA, 3};
  p.PlayerLevels[LevelType::ICE] = {LevelType::ICE, 1};
  return p;
}

TEST(JsonForms, WritesExactTexts) {
  struct Case {
    // Printed when a comparison fails, as all cases run inside one test.
    const char* name;
    std::function<std::string()> write;
    std::string text;
  };
  Room room;
  room.id = 4;
  room.name = "r";
  // A negative key, to show that the integer map key is written as the quoted text "-2". The
  // default player under it is written in full, with its unset texts as null.
  room.playerMap[-2] = GamePlayer{};
  const Case cases[] = {
      {"OwnedSpells",
       [] {
         // Enums in a list are written as their numbers. As keys of PlayerLevels, levels are
         // written by name instead, as the player case shows.
         return engine::ToJsonText(std::vector{SpellType::FIREBALL, SpellType::FROSTBOLT});
       },
       "[1,2]"},
      {"EmptyList", [] { return engine::ToJsonText(std::vector<SpellType>{}); }, "[]"},
      {"FirstLevel", [] { return engine::ToJsonText(std::vector{LevelType::LAVA}); }, "[1]"},
      {"FirstCharacter", [] { return engine::ToJsonText(std::vector{CharacterType::WIZARD}); },
       "[0]"},
      {"NewPlayer", [] { return engine::ToJsonText(GamePlayer{}); },
       R"({"id":0,"name":null,"color":null,"playerKill":0,"gold":0,"energy":100,"PlayerLevels":{}})"},
      {"PlayerWithProgress", [] { return engine::ToJsonText(PlayerWithProgress()); },
       R"({"id":9007199254740993,"name":"Zoë & co","color":null,"playerKill":0,"gold":250,)"
       R"("energy":3,"PlayerLevels":{"LAVA":{"LevelType":1,"CurrentWave":3},)"
       R"("ICE":{"LevelType":2,"CurrentWave":1}}})"},
      {"LevelInfo",
       [] {
         return engine::ToJsonText(LevelInfo{LevelType::OASIS, 7});
       },
       R"({"LevelType":4,"CurrentWave":7})"},
      {"Room", [&] { return engine::ToJsonText(room); },
       R"({"id":4,"name":"r","port":null,"ready":false,"playerMap":{"-2":{"id":0,"name":null,)"
       R"("color":null,"playerKill":0,"gold":0,"energy":100,"PlayerLevels":{}}}})"},
      {"LogInfoWithoutInfo", [] { return LogInfo("Main Menu").ToJson(); },
       R"({"deviceId":"","eventType":"Main Menu","eventInfo":null,"region":""})"},
      {"LogInfoWithInfo",
       [] {
         // The constructor takes only the event; device and region are filled in afterwards. Left
         // unset they are written as empty strings, while a missing eventInfo is written as null.
         LogInfo l("Player Opened Level", "Tutorial");
         l.deviceId = "abc";
         l.region = "Germany";
         return l.ToJson();
       },
       R"({"deviceId":"abc","eventType":"Player Opened Level","eventInfo":"Tutorial",)"
       R"("region":"Germany"})"},
      {"LogInfoEscapesQuotes", [] { return LogInfo("x", "say \"hi\"\n").ToJson(); },
       R"({"deviceId":"","eventType":"x","eventInfo":"say \"hi\"\n","region":""})"},
  };
  for (const auto& c : cases) EXPECT_EQ(c.write(), c.text) << c.name;
}

TEST(JsonForms, ReadsMembersByNameInAnyOrder) {
  const auto p = engine::FromJsonText<GamePlayer>(
      R"({"PlayerLevels":{"ICE":{"CurrentWave":1,"LevelType":2},"LAVA":{"LevelType":1,)"
      R"("CurrentWave":3}},"energy":3,"gold":250,"name":"Zoë & co","id":9007199254740993})",
      "player");
  // The text has no "color" and no "playerKill", so equality also shows that absent members keep
  // their defaults instead of causing an error.
  EXPECT_EQ(p, PlayerWithProgress());
  // Round trip of the written form.
  EXPECT_EQ(engine::FromJsonText<GamePlayer>(engine::ToJsonText(PlayerWithProgress()), "player"),
            PlayerWithProgress());
  // The quoted key "7" is turned back into the integer 7, and a player with a single member is
  // accepted.
  EXPECT_EQ(engine::FromJsonText<Room>(R"({"id":5,"playerMap":{"7":{"gold":1}}})", "room")
                .playerMap.at(7)
                .gold,
            1);
}

// Two kinds of error text are covered. When the text as a whole is unusable, as with "[1,", the
// message must name the label passed by the caller; when one part is wrong, as with 42 in
// "[1,42]", it must name that part.
TEST(JsonForms, RejectsTextsOfTheWrongForm) {
  struct Case {
    const char* name;
    std::function<void()> read;
    const char* where;  // what the error message must name
  };
  const Case cases[] = {
      {"NotJson", [] { (void)engine::FromJsonText<std::vector<SpellType>>("[1,", "playerSpells"); },
       "playerSpells"},
      {"UnknownSpell",
       [] { (void)engine::FromJsonText<std::vector<SpellType>>("[1,42]", "playerSpells"); }, "42"},
      {"ObjectForList",
       [] { (void)engine::FromJsonText<std::vector<LevelType>>("{}", "playerLevels-1"); },
       "playerLevels-1"},
      {"UnknownLevelName",
       [] { (void)engine::FromJsonText<GamePlayer>(R"({"PlayerLevels":{"MOON":{}}})", "player"); },
       "MOON"},
      {"GoldAsText", [] { (void)engine::FromJsonText<GamePlayer>(R"({"gold":"5"})", "player"); },
       "gold"},
      {"BadRoomPlayerId",
       [] { (void)engine::FromJsonText<Room>(R"({"playerMap":{"x":{}}})", "room"); }, "x"},
  };
  for (const auto& c : cases) {
    // Caught by hand because the message has to be inspected, not just the type. Any exception
    // other than JsonError leaves the loop and fails the test.
    try {
      c.read();
      // Reached only when the read did not throw, which would mean that a malformed text was
      // accepted.
      ADD_FAILURE() << c.name << ": read without error";
    } catch (const engine::JsonError& e) {
      EXPECT_NE(std::string(e.what()).find(c.where), std::string::npos)
          << c.name << ": " << e.what();
    }
  }
}

}  // namespace
