// PlayerLogic and PlayerListManager in a level-like scene after the real menu start-up, with the
// telemetry going to a loopback endpoint: labels, kills and their records, gold saved in the
// profile, wave bonuses by type, the player list and the combat log.
#include "game/characters/player_logic.h"

#include "engine/core/console.h"
#include "engine/core/object.h"
#include "engine/core/scene.h"
#include "engine/platform/avatar.h"
#include "engine/ui/text.h"
#include "engine/ui/ui_rect.h"
#include "game/characters/player_list_manager.h"
#include "game/combat/health.h"
#include "game/core/event_manager.h"
#include "game/core/spell.h"
#include "game/level/level_manager.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "tests/game/characters/arena_fixture.h"
#include "tests/support/loopback_http_server.h"

using game::BonusType;
using game::PlayerLogic;
using game::SpellType;
using game::UpgradeType;
using testing_support::Arena;

namespace {

/// A character with the name and kill labels under "Canvas".
engine::Object& Character(engine::Scene& s, const std::string& name, const std::string& tag) {
  // The canvas hangs under the character and both labels under the canvas, because Label() finds
  // them by the path "Canvas/" plus the child's name.
  auto& o = s.CreateObject(name);
  o.tag = tag;
  auto& canvas = s.CreateObject("Canvas", &o.transform());
  s.CreateObject("Text_Kills", &canvas.transform()).AddComponent<engine::Text>();
  s.CreateObject("Text_DisplayName", &canvas.transform()).AddComponent<engine::Text>();
  return o;
}

// The child is given by its bare name, such as "Text_Kills". Both the path and the Text component
// must exist, as Character() builds them, since each result is used straight away.
std::string Label(engine::Object& character, const char* child) {
  return character.transform()
      .Find(std::string("Canvas/") + child)
      ->object()
      .GetComponent<engine::Text>()
      ->text;
}

using Record = std::pair<std::string, std::optional<std::string>>;

// Fixture for the tests below. SetUp() starts the game and fills the profile without a scene, so a
// test calls Load() before it touches the player, the bot or the panel. Telemetry is read back
// from the requests that the loopback server collected, counted from the last mark.
class PlayerLogicTest : public ::testing::Test {
 protected:
  // The settings must carry the server's address before the Arena is built from them. Gold, name
  // and active spells are set here, ahead of Load(), because the components read them when they
  // start: the first test expects 120 and "Ayla" after a single frame.
  void SetUp() override {
    game::Settings s = testing_support::ClosedPortSettings();
    s.serverUrl = server.BaseUrl();
    arena = std::make_unique<Arena>(s);
    ASSERT_TRUE(arena->game.StartGame());
    arena->game.controller()->isOnline = true;
    game::AutoHostClient::GamePlayer().gold = 120;
    game::AutoHostClient::localGamePlayer().name = "Ayla";
    auto fireball = std::make_shared<game::Spell>();
    fireball->spellType = SpellType::FIREBALL;
    auto lightning = std::make_shared<game::Spell>();
    lightning->spellType = SpellType::LIGHTNING;
    // The empty slot between the two spells is deliberate input: a bonus has to pass over it, and
    // the bonus cases expect entries for FIREBALL and LIGHTNING alone.
    game::AutoHostClient::ActiveSpells() = {fireball, nullptr, lightning};
  }

  /// Loads the level scene: the player, a bot, the gold label and the player list panel.
  void Load() {
    // Only the player gets an Avatar and a Health; the bot has its labels and a PlayerLogic. The
    // raw pointers kept here belong to objects of the scene and are valid only while those objects
    // live.
    arena->Load([&](engine::Scene& s) {
      auto& host = s.CreateObject("Level");
      host.tag = "LevelManager";
      level = &host.AddComponent<game::LevelManager>();
      level->goldPile = &goldPile;
      auto& gold = s.CreateObject("GoldText");
      gold.tag = "Gold";
      gold.AddComponent<engine::Text>();
      player = &Character(s, "PlayerWizard", "Player");
      player->AddComponent<engine::Avatar>();
      playerHealth = &player->AddComponent<game::Health>();
      playerLogic = &player->AddComponent<PlayerLogic>();
      bot = &Character(s, "Bot", "Bot");
      botLogic = &bot->AddComponent<PlayerLogic>();
      // After the characters, so that it starts after they took their names.
      auto& list = s.CreateObject("PlayerList");
      panel = &s.CreateObject("Panel", &list.transform());
      list.AddComponent<game::PlayerListManager>().playerListCanvas = panel;
    });
    // One frame lets the components start. The mark comes after it, so that records posted during
    // start-up don't show up in a test's NewRecords().
    arena->Frames(1);
    MarkRecords();
  }

  /// NewRecords() reports what comes after this.
  void MarkRecords() { mSeen = Records().size(); }

  /// Event type and info of every telemetry record posted since the last mark.
  std::vector<Record> NewRecords() {
    // The mark is a count, so with 3 records at the mark and 5 now the last two are returned.
    // Reading does not move the mark: a second call returns the same records again.
    auto all = Records();
    return {all.begin() + static_cast<std::ptrdiff_t>(mSeen), all.end()};
  }

  std::string GoldLabel() {
    return engine::Object::FindWithTag("Gold")->GetComponent<engine::Text>()->text;
  }
  // Rows are sorted by negated y, which puts the highest row first: heights 0 and -30 become the
  // keys 0 and 30. Rows at the same height fall back to the order of their texts.
  std::vector<std::string> PanelTexts() {
    std::vector<std::string> out;
    std::vector<std::pair<float, std::string>> rows;
    for (engine::Transform* c : panel->transform().children()) {
      // A row that is being destroyed can still be a child of the panel until the frame ends, and
      // would otherwise be listed beside its replacement.
      if (c->object().isDestroying()) continue;
      rows.emplace_back(-c->object().GetComponent<engine::UiRect>()->anchoredPosition.y,
                        c->object().GetComponent<engine::Text>()->text);
    }
    std::sort(rows.begin(), rows.end());
    for (auto& r : rows) out.push_back(r.second);
    return out;
  }

  /// Whether a pile from goldPile lies in the scene, with its position.
  std::optional<engine::Vec3> GoldPileAt() {
    // The search is by name, so the template below must be called "GoldPile". A pile already being
    // destroyed counts as gone.
    engine::Object* pile = engine::Object::Find("GoldPile");
    if (pile == nullptr || pile->isDestroying()) return std::nullopt;
    return pile->transform().position();
  }

  // Declared before the arena and therefore destroyed after it, so the endpoint exists as long as
  // the game that posts to it.
  testing_support::LoopbackHttpServer server;
  std::unique_ptr<Arena> arena;
  engine::Template goldPile{"GoldPile", [](engine::Object&) {}};
  game::LevelManager* level = nullptr;
  engine::Object* panel = nullptr;
  engine::Object* player = nullptr;
  engine::Object* bot = nullptr;
  PlayerLogic* playerLogic = nullptr;
  game::Health* playerHealth = nullptr;
  PlayerLogic* botLogic = nullptr;

 private:
  // Records are posted from background tasks, so the queue has to run empty before the requests
  // are read; otherwise a late record would be missed. Requests to other targets are skipped, and
  // a null eventInfo becomes nullopt, which keeps it apart from a text.
  std::vector<Record> Records() {
    arena->engine().tasks().WaitIdle();
    std::vector<Record> out;
    for (const auto& r : server.Requests()) {
      if (r.target != "/api/logInfo") continue;
      const engine::Json j = engine::Json::parse(r.body);
      std::optional<std::string> info;
      if (!j["eventInfo"].is_null()) info = j["eventInfo"].get<std::string>();
      out.emplace_back(j["eventType"].get<std::string>(), info);
    }
    return out;
  }
  std::size_t mSeen = 0;
};

TEST_F(PlayerLogicTest, StartShowsTheStoredGoldAndNameOnThePlayerOnly) {
  Load();
  EXPECT_EQ(GoldLabel(), "120");
  EXPECT_EQ(playerLogic->_gold, 120);
  EXPECT_EQ(Label(*player, "Text_DisplayName"), "Ayla");
  EXPECT_EQ(Label(*player, "Text_Kills"), "0");
  // The bot keeps the default name and no gold: the profile's values go to the player alone.
  EXPECT_EQ(botLogic->playerName, "Player");
  EXPECT_EQ(botLogic->_gold, 0);
  EXPECT_EQ(Label(*bot, "Text_Kills"), "0");
  for (PlayerLogic* l : {playerLogic, botLogic}) {
    EXPECT_GE(l->playerId, 0);
    EXPECT_LE(l->playerId, 99);
  }
  // The map starts with one entry whose inner map is empty, so "no upgrades" at the start is not
  // the same as an empty spellUpgrades.
  ASSERT_EQ(playerLogic->spellUpgrades.size(), 1u);
  EXPECT_TRUE(playerLogic->spellUpgrades.at(SpellType::FIREBALL).empty());
  botLogic->setPlayerName("Grok");
  EXPECT_EQ(Label(*bot, "Text_DisplayName"), "Grok");
}

// 120 + 50 gives 170 and another 10 gives 180. The stored profile is parsed after both steps,
// which shows that each increase writes it and not just the last.
TEST_F(PlayerLogicTest, GoldIsShownAndStoredAtEveryIncrease) {
  Load();
  playerLogic->increaseGold(50);
  EXPECT_EQ(GoldLabel(), "170");
  EXPECT_EQ(game::AutoHostClient::GamePlayer().gold, 170);
  const engine::Json stored = engine::Json::parse(arena->game.store->GetString("player"));
  EXPECT_EQ(stored["gold"], 170);
  playerLogic->increaseGold(10);
  EXPECT_EQ(engine::Json::parse(arena->game.store->GetString("player"))["gold"], 180);
}

TEST_F(PlayerLogicTest, InTheTutorialGoldCompletesTheGoldPhaseAndIsNotCounted) {
  Load();
  // Switched on after Load(), so the level has started as a normal one and only what follows runs
  // as a tutorial.
  level->tutorialEnabled = true;
  auto& panelRect = arena->engine()
                        .scenes()
                        .GetActiveScene()
                        ->CreateObject("Info")
                        .AddComponent<engine::UiRect>();
  level->_infoPanelRect = &panelRect;
  // The whole stored text is compared, so a write that changed any field of the profile would be
  // noticed, not just one that changed the gold.
  const std::string before = arena->game.store->GetString("player");
  playerLogic->increaseGold(10);
  EXPECT_EQ(panelRect.sizeDelta, (engine::Vec2{1000, 400})) << "the gold phase's panel";
  EXPECT_EQ(GoldLabel(), "120");
  EXPECT_EQ(game::AutoHostClient::GamePlayer().gold, 120);
  EXPECT_EQ(arena->game.store->GetString("player"), before);
}

TEST_F(PlayerLogicTest, DeadPlayerGainsNoGold) {
  Load();
  const std::string stored = arena->game.store->GetString("player");
  // 1000 is far above the 100 health the player starts with, so this hit kills.
  playerHealth->DealDamage(1000, nullptr);
  playerLogic->increaseGold(10);
  EXPECT_EQ(GoldLabel(), "120");
  EXPECT_EQ(game::AutoHostClient::GamePlayer().gold, 120);
  EXPECT_EQ(arena->game.store->GetString("player"), stored);
}

TEST_F(PlayerLogicTest, KillDropsAGoldPileWhereTheVictimDiedForEightSeconds) {
  Load();
  // The position is set before the kill, because the pile is placed from the transform handed to
  // setPlayerKills().
  bot->transform().SetPosition({4, 0, -3});
  playerLogic->setPlayerKills(1, bot->transform());
  // The two checks lie at 7.9 s and 8.1 s, on either side of the eight seconds.
  arena->Run(7.9f);
  ASSERT_TRUE(GoldPileAt().has_value());
  EXPECT_EQ(*GoldPileAt(), (engine::Vec3{4, 0, -3}));
  arena->Run(0.2f);
  EXPECT_FALSE(GoldPileAt().has_value());
}

TEST_F(PlayerLogicTest, TutorialGoldPilesStay) {
  Load();
  level->tutorialEnabled = true;
  playerLogic->setPlayerKills(1, bot->transform());
  // Ten seconds is well past the point where a pile outside the tutorial has gone.
  arena->Run(10.0f);
  EXPECT_TRUE(GoldPileAt().has_value());
}

TEST_F(PlayerLogicTest, KillRecordsPlayerKillWithTheNewCount) {
  Load();
  // The argument is the new total and not an increment: 1 and then 2 leaves 2 kills, not 3. The
  // total is also joined to the event type, as in "Player Kill2", while the info stays null.
  playerLogic->setPlayerKills(1, bot->transform());
  playerLogic->setPlayerKills(2, bot->transform());
  EXPECT_EQ(playerLogic->getPlayerKills(), 2);
  EXPECT_EQ(Label(*player, "Text_Kills"), "2");
  auto records = NewRecords();
  std::sort(records.begin(), records.end());  // posted by parallel background tasks
  EXPECT_EQ(records,
            (std::vector<Record>{{"Player Kill1", std::nullopt}, {"Player Kill2", std::nullopt}}));
}

// The expected map is compared as a whole, so an empty one means that even the FIREBALL entry from
// the start is gone.
struct BonusCase {
  const char* name;
  BonusType bonus;
  game::SpellUpgrades expected;
  int healthAfter;  // after a hit of 40
};

// The player has 100 health, so the hit of 40 leaves 60, and HEALTH_RESTORE brings it back to 100.
// DOUBLE_DAMAGE gives each of the two active spells the value 1.
const BonusCase kBonusCases[] = {
    {"DOUBLE_DAMAGE",
     BonusType::DOUBLE_DAMAGE,
     {{SpellType::FIREBALL, {{UpgradeType::DOUBLE_DAMAGE, 1.0f}}},
      {SpellType::LIGHTNING, {{UpgradeType::DOUBLE_DAMAGE, 1.0f}}}},
     60},
    {"HEALTH_RESTORE", BonusType::HEALTH_RESTORE, {}, 100},
    {"NONE", BonusType::NONE, {}, 60},
};

// PlayerLogicTest is already a Test, so only the parameter interface is added; TestWithParam would
// bring in a second Test base.
class PlayerBonus : public PlayerLogicTest, public ::testing::WithParamInterface<BonusCase> {};

TEST_P(PlayerBonus, ReplacesTheUpgradesAndRecordsThePick) {
  const BonusCase& c = GetParam();
  Load();
  // An earlier bonus's upgrades never survive the next one.
  playerLogic->spellUpgrades[SpellType::METEOR][UpgradeType::DAMAGE] = 5;
  playerHealth->DealDamage(40, nullptr);
  // Set after the damage, so that the comparison at the end sees the pick-up alone.
  MarkRecords();
  engine::ConsoleCapture console;
  game::ParamDict params{{"bonusType", c.bonus}};
  game::EventManager::TriggerEvent(game::Events::UPGRADE_PICKED_UP, &params);
  EXPECT_EQ(playerLogic->spellUpgrades, c.expected);
  EXPECT_EQ(playerHealth->currentHealth, c.healthAfter);
  // A bot that listened would have 2 entries after DOUBLE_DAMAGE and none after the other two
  // bonuses.
  EXPECT_EQ(botLogic->spellUpgrades.size(), 1u) << "bots do not listen";
  EXPECT_TRUE(console.Contains("bonus type " + std::string(c.name)));
  EXPECT_EQ(NewRecords(),
            (std::vector<Record>{{"Player Picked Bonus" + std::string(c.name), std::nullopt}}));
}

// The case name is also the text expected in the log and in the record, so it must match the
// bonus's spelling there, besides being a valid test name.
INSTANTIATE_TEST_SUITE_P(Player, PlayerBonus, ::testing::ValuesIn(kBonusCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(PlayerLogicTest, ABonusThatIsNoBonusTypeFailsAfterClearingTheUpgrades) {
  Load();
  // An int, where the handler casts to BonusType. The upgrades are cleared before that cast and
  // the record is posted after it, so the throw leaves an empty map and no record.
  game::ParamDict params{{"bonusType", 1}};
  EXPECT_THROW(playerLogic->OnUpgradePickedUp(&params), std::bad_any_cast);
  EXPECT_TRUE(playerLogic->spellUpgrades.empty());
  EXPECT_TRUE(NewRecords().empty());
}

TEST_F(PlayerLogicTest, DestroyedPlayerStopsListening) {
  Load();
  // The object is gone at once, so player, playerLogic and playerHealth must not be used from here
  // on.
  engine::DestroyImmediate(*player);
  game::ParamDict params{{"bonusType", BonusType::NONE}};
  game::EventManager::TriggerEvent(game::Events::UPGRADE_PICKED_UP, &params);
  EXPECT_TRUE(NewRecords().empty());
}

TEST_F(PlayerLogicTest, SkinColourGoesToTheAvatarsSkinSlot) {
  Load();
  playerLogic->ChangeSkinColor({0.8f, 0.6f, 0.4f, 1});
  const engine::ColorRecord* skin = player->GetComponent<engine::Avatar>()->AppliedColor("Skin");
  ASSERT_NE(skin, nullptr);
  // Stops the test before channels 0 and 2 are read from a shorter list. Channel 0 takes the
  // colour twice, the additive copy with alpha 0.
  ASSERT_EQ(skin->channels.size(), 3u);
  EXPECT_EQ(skin->channels[0].color, (engine::Color{0.8f, 0.6f, 0.4f, 1}));
  EXPECT_EQ(skin->channels[0].additive, (engine::Color{0.8f, 0.6f, 0.4f, 0}));
  EXPECT_EQ(skin->channels[2].additive, (engine::Color{0, 0, 0, 0.435f}));
}

struct ListCase {
  const char* name;
  const char* playerName;
  const char* expected;
};

const ListCase kListCases[] = {
    {"Default", "Player", "Player 0(2)"},
    {"Empty", "", "Player 0(2)"},
    {"Named", "Ayla", "Ayla(2)"},
};

class PlayerList : public PlayerLogicTest, public ::testing::WithParamInterface<ListCase> {};

TEST_P(PlayerList, ListsEachPlayerWithItsKills) {
  Load();
  // The fields are written directly, not through the setters, so no kill is recorded and no pile
  // dropped before the list is rebuilt.
  playerLogic->playerName = GetParam().playerName;
  playerLogic->playerKills = 2;
  auto* list = engine::Object::Find("PlayerList")->GetComponent<game::PlayerListManager>();
  list->createPlayerList();
  arena->Frames(1);  // the old entries go at the end of the frame
  // One row for two characters: the bot has a PlayerLogic too but is not listed. The row's object
  // is named after the character's object, not after the shown name.
  EXPECT_EQ(PanelTexts(), (std::vector<std::string>{GetParam().expected}));
  EXPECT_NE(panel->transform().Find("playerList elem PlayerWizard"), nullptr);
}

INSTANTIATE_TEST_SUITE_P(Player, PlayerList, ::testing::ValuesIn(kListCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(PlayerLogicTest, TheHudListFollowsThePlayersKillsAndNameChanges) {
  Load();
  EXPECT_EQ(PanelTexts(), (std::vector<std::string>{"Ayla(0)"}));
  playerLogic->setPlayerKills(3, bot->transform());
  EXPECT_EQ(PanelTexts(), (std::vector<std::string>{"Ayla(3)"}));
  playerLogic->setPlayerName("Brug");
  EXPECT_EQ(PanelTexts(), (std::vector<std::string>{"Brug(3)"}));
  botLogic->setPlayerName("Grok");  // a bot is not on the list
  EXPECT_EQ(PanelTexts(), (std::vector<std::string>{"Brug(3)"}));
}

// The first line is printed at 0 s and the second at 2 s. At 5.1 s the first has passed its five
// seconds while the second is 3.1 s old; at 7.1 s both are gone. The player's own row stays below
// them throughout.
TEST_F(PlayerLogicTest, CombatLogLinesShowNewestOnTopForFiveSecondsEach) {
  Load();
  engine::ConsoleCapture console;
  playerLogic->printCombatLog("Ayla ---> Grok");
  arena->Run(2.0f);
  playerLogic->printCombatLog("Ayla ---> Brug");
  EXPECT_TRUE(console.Contains("Ayla ---> Grok"));
  EXPECT_EQ(PanelTexts(),
            (std::vector<std::string>{"Ayla ---> Brug", "Ayla ---> Grok", "Ayla(0)"}));
  arena->Run(3.1f);
  EXPECT_EQ(PanelTexts(), (std::vector<std::string>{"Ayla ---> Brug", "Ayla(0)"}));
  arena->Run(2.0f);
  EXPECT_EQ(PanelTexts(), (std::vector<std::string>{"Ayla(0)"}));
}

}  // namespace
