// Combat meeting the characters and the level: a hit knocks a bot back and slows it for 5 s, the
// self-hit guard, the player's own field, kills credited to the right dealer, revival at the
// level's spawn locations, the tutorial's attack phase, the player's death, gold piles and weapon
// pickups, and the "Projectile Collided" record in its exact form.
#include "game/characters/bot_controller.h"
#include "game/characters/third_person_controller.h"
#include "game/combat/gold_pickup.h"
#include "game/combat/persistent_object_spawner.h"
#include "game/combat/weapon.h"
#include "game/combat/weapon_pickup.h"
#include "game/level/level_manager.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "tests/game/combat/combat_world.h"
#include "tests/support/loopback_http_server.h"

using namespace combat_test;
using game::Health;
using game::PlayerLogic;
using game::Projectile;

namespace {

// The box is 1 high and centred at y -0.5, so its top face lies at y 0, the height at which these
// tests place their characters.
Object& Floor(engine::Scene& s) {
  Object& floor = s.CreateObject("Ground");
  floor.transform().SetPosition({0, -0.5f, 0});
  floor.AddComponent<engine::BoxCollider>(Vec3{200, 1, 200});
  return floor;
}

// Puts a bolt straight into the world without casting a spell, so whatever a cast would fill in
// must be set by hand afterwards, as the telemetry test does with the spell type. A heading of 0
// flies toward +z, which is why targets stand at a positive z. A null owner makes a shot that
// belongs to nobody.
Projectile& Shoot(CombatWorld& w, Object* owner, Vec3 from, float headingDegrees) {
  Object& bolt = engine::Instantiate(*w.engine().resources().LoadTemplate("Test/Bolt"), from,
                                     engine::Euler(0, headingDegrees, 0));
  auto& p = *bolt.GetComponent<Projectile>();
  p.owner = owner;
  p.dot = 0;
  return p;
}

TEST(ScenarioTest, AHitKnocksABotBackAndSlowsItForFiveSeconds) {
  CombatWorld w;
  Object* bot = nullptr;
  w.Load([&](engine::Scene& s) {
    Floor(s);
    bot = &w.Character(s, "Bot2", "Bot", {0, 0, 4});
    bot->AddComponent<game::BotController>().SetEnabled(false);  // stands still for the shot
  });
  auto& controller = *bot->GetComponent<game::BotController>();
  Projectile& p = Shoot(w, nullptr, {0, 1, 0}, 0);
  // Added to the bot's normal speed of 2, the modifier of -1 gives the 1 expected while it is
  // slowed.
  p.movingSpeedModifier = -1;
  // Stops as soon as health drops, so the impact is read while it is still fresh and the waits
  // below are counted from the hit, not from the shot.
  ASSERT_TRUE(w.RunUntil([&] { return bot->GetComponent<Health>()->currentHealth < 100; }, 2));
  EXPECT_GT(controller._impact.z, 0);  // pushed along the bolt's flight
  EXPECT_TRUE(controller.isStaggerAnimInProgress);
  EXPECT_EQ(controller.MoveSpeed, 1);
  // The two waits bracket the 5 s limit: at 4.9 s the bot is still slow, at 5.1 s it has its old
  // speed back.
  w.Run(4.9f);
  EXPECT_EQ(controller.MoveSpeed, 1);
  w.Run(0.2f);
  EXPECT_EQ(controller.MoveSpeed, 2);
}

TEST(ScenarioTest, ACastersOwnBoltTouchingItDoesNothing) {
  CombatWorld w;
  Object* caster = nullptr;
  w.Load([&](engine::Scene& s) {
    Floor(s);
    caster = &w.Character(s, "Bot1", "Bot", {0, 0, 0});
    CombatWorld::Logic(*caster, "Grak");
  });
  game::Spell spell = CombatWorld::Bolt();
  // The bolt overlaps its caster from the first frame, so without the self-hit guard it would
  // strike at once.
  CombatWorld::Cast(*caster, spell);  // spawned inside its own capsule
  w.Run(0.2f);
  EXPECT_EQ(caster->GetComponent<Health>()->currentHealth, 100);
  EXPECT_TRUE(w.Named("BoltHit").empty());
  // The bolt must also survive the touch: no damage and no hit effect would not be enough if the
  // contact still destroyed it.
  EXPECT_EQ(w.Named("Bolt").size(), 1u);
}

// The player stands at z 6 and the field is a sphere of radius 1.5 around it at the bolt's height,
// so the bolt flying along z meets the field at about z 4.5, before it reaches the body.
TEST(ScenarioTest, ThePlayersFieldIsNoColliderButReflectsAtTheBody) {
  CombatWorld w;
  Object* player = nullptr;
  Object* field = nullptr;
  w.Load([&](engine::Scene& s) {
    Floor(s);
    player = &w.Character(s, "PlayerArmature", "Player", {0, 0, 6});
    player->AddComponent<game::ThirdPersonController>().SetEnabled(false);
    field = &s.CreateObject("ForceField", &player->transform());
    field->transform().SetLocalPosition({0, 1, 0});
    field->AddComponent<engine::SphereCollider>(1.5f);
  });
  Projectile& p = Shoot(w, nullptr, {0, 1, 0}, 0);
  // harmAnyone serves as the sign that the bolt was reflected. Stopping on that frame matters,
  // because the position checked below is only meaningful before the bolt has flown back.
  ASSERT_TRUE(w.RunUntil([&] { return p.harmAnyone; }, 2));
  // It passed the field's collider and turned at the body, telemetry and all, with no damage.
  EXPECT_TRUE(p.isHitByParticle);
  EXPECT_GT(p.transform().position().z, 4.4f);
  EXPECT_EQ(player->GetComponent<Health>()->currentHealth, 100);
  EXPECT_TRUE(w.Named("BoltHit").empty());
}

// One row of the kill-credit table. The test looks at dotKills first, so secondsAfterHit has no
// effect in rows that set it.
struct KillCase {
  const char* name;
  bool dealerIsPlayer;
  bool victimIsDealer;  // the player's reflected projectile
  // Kills the dealer already has, so that a loss (5 to 4) and the stop at zero (0 stays 0) can be
  // told apart from no change.
  int startKills;
  float secondsAfterHit;  // the killing blow (lava, no dealer) comes this late; < 0: the hit kills
  int kills;
  // Instead of lava: the hit's damage over time (30 every 6 s), whose third tick kills 12 s after
  // the hit, long after the hit's own credit has lapsed.
  bool dotKills = false;
};

// The two lava rows bracket how long a hit keeps its credit: a death 4 s after the hit still
// counts for the player, one 6 s after it counts for nobody. A player's own reflected projectile
// costs a kill, but the count never drops below zero. Bots' kills leave their counter alone.
const KillCase kKillCases[] = {
    {"PlayerKillsBot", true, false, 3, -1, 4},
    {"OwnReflectionCostsAKill", true, true, 5, -1, 4},
    {"OwnReflectionStopsAtZero", true, true, 0, -1, 0},
    {"BotKillsAreNotCounted", false, false, 0, -1, 0},
    {"LavaFourSecondsLaterCreditsThePlayer", true, false, 0, 4, 1},
    {"LavaSixSecondsLaterCreditsNobody", true, false, 0, 6, 0},
    {"DamageOverTimeKillingLaterCreditsItsDealer", true, false, 2, 0, 3, true},
    {"ABotsDamageOverTimeIsNotCounted", false, false, 0, 0, 0, true},
};

class KillCreditTest : public ::testing::TestWithParam<KillCase> {};

TEST_P(KillCreditTest, CreditsTheRightDealer) {
  const KillCase& c = GetParam();
  CombatWorld w;
  Object* dealer = nullptr;
  Object* victim = nullptr;
  w.Load([&](engine::Scene& s) {
    dealer = &w.Character(s, c.dealerIsPlayer ? "PlayerArmature" : "Bot1",
                          c.dealerIsPlayer ? "Player" : "Bot", {0, 0, 0});
    CombatWorld::Logic(*dealer, "Hero");
    // In the reflection rows dealer and victim are one object, so logic and id are given to it
    // only once, and it keeps id 1.
    victim = c.victimIsDealer ? dealer : &w.Character(s, "Bot2", "Bot", {5, 0, 0});
    if (!c.victimIsDealer) CombatWorld::Logic(*victim, "Grak");
  });
  auto& killer = *dealer->GetComponent<PlayerLogic>();
  killer.playerId = 1;
  if (!c.victimIsDealer) victim->GetComponent<PlayerLogic>()->playerId = 2;
  killer.playerKills = c.startKills;
  Health& h = *victim->GetComponent<Health>();
  if (c.dotKills) {
    h.DealDamage(10, dealer);
    // The hit leaves 90 health. Ticks of 30 fall at 0, 6 and 12 s, taking it to 60, 30 and 0, so
    // at 11.9 s the victim is alive with 30 and no kill has been counted yet.
    h.DealDot(30, 20, 6, dealer);
    w.Run(11.9f);
    EXPECT_EQ(h.currentHealth, 30);
    EXPECT_EQ(killer.playerKills, c.startKills);
    // Crosses the 12 s tick. Credit for this death has to come from the dealer given to DealDot,
    // as the first hit is too old to supply it.
    w.Run(0.2f);
    EXPECT_TRUE(h.isDead);
  } else if (c.secondsAfterHit < 0) {
    EXPECT_TRUE(h.DealDamage(100, dealer));
  } else {
    h.DealDamage(10, dealer);
    w.Run(c.secondsAfterHit);
    // The victim has 90 health left, so 100 kills it. The blow names no dealer, hence any credit
    // can only come from the earlier hit.
    EXPECT_TRUE(h.DealDamage(100, nullptr));
  }
  EXPECT_EQ(killer.playerKills, c.kills);
}

INSTANTIATE_TEST_SUITE_P(Health, KillCreditTest, ::testing::ValuesIn(kKillCases),
                         [](const auto& info) { return std::string(info.param.name); });

// A level controller that only holds its configuration (not started: it would create a player).
class LevelTest : public ::testing::Test {
 protected:
  // Must be called inside a scene's build function, before the test touches level. The three spawn
  // locations differ in x, so a revived bot's x alone tells which one it got.
  void Build(engine::Scene& s) {
    Object& lm = s.CreateObject("LevelManager");
    lm.tag = "LevelManager";
    level = &lm.AddComponent<game::LevelManager>();
    level->SetEnabled(false);
    level->tutorialEnabled = false;
    level->spawnLocs = {{10, 0, 0}, {20, 0, 0}, {30, 0, 0}};
  }
  CombatWorld w;
  // Owned by the scene, and null until Build has run.
  game::LevelManager* level = nullptr;
};

TEST_F(LevelTest, ResetRevivesEveryBotAtASpawnLocationButTheLast) {
  std::vector<Object*> bots;
  w.Load([&](engine::Scene& s) {
    Build(s);
    for (int i = 0; i < 3; ++i)
      bots.push_back(&w.Character(s, "Bot" + std::to_string(i), "Bot", {0, 0, 0}));
  });
  // The three bots enter the reset in different states: the first unhurt at 100, the second
  // wounded at 70, the third dead.
  bots[2]->GetComponent<Health>()->DealDamage(100, nullptr);
  bots[1]->GetComponent<Health>()->DealDamage(30, nullptr);
  // Gives the death time to play out before the reset. The dead bot must still exist afterwards,
  // since the reset has to bring back the same object that bots points to.
  w.Run(2.1f);
  // The choice between the two allowed places is left open, so the reset is repeated: ten rounds
  // of three bots give 30 placements, none of which may land on the last location at x 30.
  for (int round = 0; round < 10; ++round) {
    game::EventManager::TriggerEvent(game::Events::RESET_BOTS);
    for (Object* b : bots) {
      EXPECT_EQ(b->GetComponent<Health>()->currentHealth, 100);
      EXPECT_TRUE(b->activeSelf());
      const float x = b->transform().position().x;
      EXPECT_TRUE(x == 10 || x == 20) << b->name() << " revived at x " << x;
    }
  }
  // With a single location, leaving out the last would leave no place at all, so that one is used
  // after all.
  level->spawnLocs = {{7, 0, 7}};
  game::EventManager::TriggerEvent(game::Events::RESET_BOTS);
  EXPECT_EQ(bots[0]->transform().position(), (Vec3{7, 0, 7}));
}

TEST_F(LevelTest, InTheTutorialTheLastDeathEndsTheAttackPhaseNotTheWave) {
  Object* bot = nullptr;
  Object* info = nullptr;
  w.Load([&](engine::Scene& s) {
    Build(s);
    info = &s.CreateObject("Info");
    bot = &w.Character(s, "Bot1", "Bot", {0, 0, 0});
  });
  // Build turned the tutorial off. Switching it on after the load is enough because the flag
  // matters when the bot dies.
  level->tutorialEnabled = true;
  level->AttackPhaseCompletedString.entry = "attack-done";
  // The text starts empty, so any content after the death shows that the attack phase was
  // reported.
  level->infoText = &info->AddComponent<engine::Text>("");
  bot->GetComponent<Health>()->DealDamage(100, nullptr);
  // The only bot is dead, which outside the tutorial would complete a wave; here the count must
  // stay at 0.
  EXPECT_EQ(w.waves->waves, 0);
  EXPECT_FALSE(level->infoText->text.empty());
}

TEST_F(LevelTest, ThePlayersDeathOpensTheGameOverMenuAndRemovesThePlayer) {
  Object* player = nullptr;
  Object* menu = nullptr;
  w.Load([&](engine::Scene& s) {
    Build(s);
    menu = &s.CreateObject("GameOver");
    menu->SetActive(false);
    level->gameOverMenu = menu;
    player = &w.Character(s, "PlayerArmature", "Player", {0, 0, 0});
  });
  // The raw pointer can't show that the player is gone. The Ref turns false once its object is
  // destroyed, so it can be tested after the removal.
  engine::Ref<Object> ref(player);
  EXPECT_TRUE(player->GetComponent<Health>()->DealDamage(100, nullptr));
  // Game over and the menu follow within the killing call itself, with no frame run in between.
  EXPECT_TRUE(level->isGameOver());
  EXPECT_TRUE(menu->activeSelf());
  // The player's object stays for about 2 s after death: present at 1.9 s, gone at 2.1 s.
  w.Run(1.9f);
  EXPECT_TRUE(ref);
  w.Run(0.2f);
  EXPECT_FALSE(ref);
}

// Gold piles: who may take one, and how often.
struct GoldCase {
  const char* name;
  const char* tag;
  bool hasLogic;
  bool dead;
  bool twoColliders;
  // Checked only when the walker has a PlayerLogic to hold gold; in the row without one, just
  // pileLeft decides.
  int gold;
  bool pileLeft;
};

const GoldCase kGoldCases[] = {
    {"PlayerTakesTen", "Player", true, false, false, 10, false},
    {"TwoPlayerCollidersTakeItOnce", "Player", true, false, true, 10, false},
    {"BotLeavesIt", "Bot", true, false, false, 0, true},
    {"NoPlayerLogicLeavesIt", "Player", false, false, false, 0, true},
    {"DeadPlayerLeavesIt", "Player", true, true, false, 0, true},
};

class GoldTest : public ::testing::TestWithParam<GoldCase> {};

TEST_P(GoldTest, TakenOnlyByTheLivingPlayer) {
  const GoldCase& c = GetParam();
  CombatWorld w;
  Object* walker = nullptr;
  Object* pile = nullptr;
  w.Load([&](engine::Scene& s) {
    // Starts 10 units away from the pile at the origin, so nothing is taken until the row's setup
    // is complete.
    walker = &w.Character(s, std::string(c.tag) + "Armature", c.tag, {10, 0, 0});
    if (c.hasLogic) CombatWorld::Logic(*walker, "Hero");
    if (c.twoColliders) {
      // The child moves with the walker, so two colliders reach the pile together. Gold must still
      // be 10, not 20.
      s.CreateObject("Hand", &walker->transform())
          .AddComponent<engine::SphereCollider>(0.4f)
          .center = {0, 1, 0};
    }
    pile = &engine::Instantiate(*w.engine().resources().LoadTemplate("Pickups/GoldPile"),
                                Vec3{0, 0, 0}, engine::kIdentity);
  });
  engine::Ref<Object> pileRef(pile);
  // Death has to come before the walk to the pile, or the walker would collect the gold while
  // still alive.
  if (c.dead) walker->GetComponent<Health>()->DealDamage(100, nullptr);
  walker->transform().SetPosition({0, 0, 0});
  w.Run(0.1f);
  if (auto* logic = walker->GetComponent<PlayerLogic>()) {
    EXPECT_EQ(logic->_gold, c.gold);
  }
  // The Ref tells whether the pile was destroyed without reading a pointer that may be dangling.
  EXPECT_EQ(static_cast<bool>(pileRef), c.pileLeft);
}

INSTANTIATE_TEST_SUITE_P(Pickups, GoldTest, ::testing::ValuesIn(kGoldCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(PickupTest, AWeaponPickupEquipsHidesForItsRespawnTimeAndComesBack) {
  CombatWorld w;
  Object* player = nullptr;
  Object* pickup = nullptr;
  w.Load([&](engine::Scene& s) {
    player = &w.Character(s, "PlayerArmature", "Player", {10, 0, 0});
    CombatWorld::Logic(*player, "Hero");
    // A second collider of the player's: the pickup is still taken once.
    s.CreateObject("Hand", &player->transform()).AddComponent<engine::SphereCollider>(0.4f).center =
        {0, 1, 0};
    pickup =
        &engine::Instantiate(*w.engine().resources().LoadTemplate("Pickups/WeaponPickup/Sword"),
                             Vec3{0, 0, 0}, engine::kIdentity);
  });
  auto& wp = *pickup->GetComponent<game::WeaponPickup>();
  player->transform().SetPosition({0, 0, 0});
  w.Run(0.1f);
  // Compares addresses: the fighter must hold the very weapon that the resource loader hands out,
  // not a copy.
  EXPECT_EQ(player->GetComponent<game::Fighter>()->currentWeapon.get(),
            w.engine().resources().Load<game::Weapon>("Weapons/Sword"));
  EXPECT_FALSE(wp.isShown());
  // While hidden, the pickup keeps its own object and only switches off its collider and its
  // children, so the same object can come back later.
  EXPECT_FALSE(pickup->GetComponent<engine::Collider>()->enabled());
  for (engine::Transform* child : pickup->transform().children()) {
    EXPECT_FALSE(child->object().activeSelf());
  }
  player->transform().SetPosition({10, 0, 0});  // walks off, or it would take it again
  // With the 0.1 s already run, this reaches 4.9 s after the move and the pickup is still hidden;
  // the next 0.2 s pass the 5 s mark and bring it back.
  w.Run(4.8f);
  EXPECT_FALSE(wp.isShown());
  w.Run(0.2f);
  EXPECT_TRUE(wp.isShown());
  EXPECT_TRUE(pickup->GetComponent<engine::Collider>()->enabled());
  for (engine::Transform* child : pickup->transform().children()) {
    EXPECT_TRUE(child->object().activeSelf());
  }
}

TEST(PickupTest, APersistentObjectIsMadeOncePerRun) {
  CombatWorld w;
  // The template names its object, because the count at the end finds it by name.
  w.engine().resources().AddTemplate("Test/Persistent",
                                     {"Persistent", [](Object& o) { o.SetName("Persistent"); }});
  auto build = [](engine::Scene& s) {
    s.CreateObject("Spawner")
        .AddComponent<game::PeristentObjectSpawner>()
        .persistentObjectTemplate = "Test/Persistent";
  };
  w.engine().scenes().Register("WithSpawner", build);
  w.engine().scenes().LoadSceneNow("WithSpawner");
  // A frame after each load lets that scene's spawner run before the next step.
  w.Run(kFrame);
  w.engine().scenes().LoadSceneNow("WithSpawner");
  w.Run(kFrame);
  // One object proves two things: the first survived the second load, and the second spawner made
  // no other. None would mean it was lost with its scene, two that it was made again.
  int made = 0;
  for (Object* o : engine::Object::FindGameObjectsWithTag("Untagged"))
    made += o->name() == "Persistent";
  EXPECT_EQ(made, 1);
}

// "Projectile Collided" as the server receives it.
TEST(TelemetryTest, ProjectileCollidedNamesSpellCasterAndTarget) {
  testing_support::LoopbackHttpServer server;
  game::Settings settings = testing_support::ClosedPortSettings();
  // Replaces the closed port with the local server, so that requests arrive where the test can
  // read them. This must be done before the world is built from the settings.
  settings.serverUrl = server.BaseUrl();
  CombatWorld w(settings);
  ASSERT_TRUE(w.game.StartGame());
  w.game.controller()->isOnline = true;
  Object* caster = nullptr;
  Object* target = nullptr;
  w.Load(
      [&](engine::Scene& s) {
        caster = &w.Caster(s, "PlayerArmature", "Player", {0, 0, 0});
        target = &w.Character(s, "Grak", "Bot", {0, 0, 5});
      },
      false);
  // Requests are sent by background tasks. Waiting for them before counting keeps those from
  // startup and loading out of the records examined below.
  w.engine().tasks().WaitIdle();
  const std::size_t before = server.Requests().size();
  Projectile& p = Shoot(w, caster, {0, 1, 0.2f}, 0);
  // No spell was cast, so the type that appears in the record is set by hand.
  p._spellType = game::SpellType::FIREBALL;
  ASSERT_TRUE(w.RunUntil([&] { return target->GetComponent<Health>()->currentHealth < 100; }, 2));
  // The hit only queues the record; without this wait the server might not have received it yet.
  w.engine().tasks().WaitIdle();
  std::vector<std::string> bodies;
  const auto requests = server.Requests();
  for (std::size_t i = before; i < requests.size(); ++i) {
    if (requests[i].target == "/api/logInfo") bodies.push_back(requests[i].body);
  }
  // Comparing the whole list also fixes the number of records at one, and comparing raw text fixes
  // the order of the keys.
  EXPECT_EQ(bodies, (std::vector<std::string>{
                        R"({"deviceId":"device-1","eventType":"Projectile Collided",)"
                        R"("eventInfo":"FIREBALL-PlayerArmature-Grak","region":"Germany"})"}));
}

}  // namespace
