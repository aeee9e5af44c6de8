// Hits and health: a bolt reaching a bot deals its damage and then damage over time on the
// clock, the killing blow's effect sits at the impact point, the kill credit lasts 5 s from the
// latest hit, bots die, end the wave and revive, shields reflect, bursts hit each bot once,
// homing picks the closest target, upgrades apply in order, and slows stack without going
// below zero.
#include "engine/fx/particle_system.h"
#include "game/combat/destroy_after_effect.h"
#include "game/combat/health_display.h"
#include "game/combat/shield_behavior.h"
#include "game/combat/walk_speed_changes.h"
#include "game/shell/auto_host_client.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <utility>
#include <vector>

#include "tests/game/combat/combat_world.h"

using namespace combat_test;
using game::Health;
using game::Projectile;
using game::Spell;
using game::SpellType;
using game::UpgradeType;

namespace {

// The target's near side is at z = 4.5 and the bolt starts at 0.2 with a radius of 0.3, so at
// speed 10 it arrives after about 0.4 s. The caster has no collider for the bolt to touch on its
// way out.
TEST(HitTest, BoltDealsDamageThenDamageOverTimeOnTheClock) {
  CombatWorld w;
  Object* caster = nullptr;
  Object* target = nullptr;
  w.Load([&](engine::Scene& s) {
    caster = &w.Caster(s, "Bot1", "Bot", {0, 0, 0});
    target = &w.Character(s, "Bot2", "Bot", {0, 0, 5});
  });
  Health& h = *target->GetComponent<Health>();
  std::vector<std::pair<int, int>> notes;
  // Connected after Load, so the notification that health sends at its start is not in the list
  // and the first entry is the hit itself.
  h.ClientOnHealthUpdated.Connect([&](int c, int m) { notes.emplace_back(c, m); });

  // Projectile defaults: 10 damage, then 15 every 5 s while under 20 s.
  Spell spell = CombatWorld::Bolt();
  CombatWorld::Cast(*caster, spell);
  ASSERT_TRUE(w.RunUntil([&] { return h.currentHealth < 100; }, 2));
  // The times below count from the end of the frame in which health first dropped.
  const double hitAt = w.engine().time().timeAsDouble();
  EXPECT_EQ(h.currentHealth, 75);  // the hit and the first tick land in the same frame
  EXPECT_EQ(h.lastDamageDealer.get(), caster);
  EXPECT_TRUE(w.Named("Bolt").empty());
  EXPECT_EQ(w.Named("BoltHit").size(), 1u);

  struct Tick {
    double at;
    int health;
  };
  // Each tick is checked shortly after it is due, at 5, 10 and 15 s, with one look just before the
  // first of them. A tick at 20 s would fall outside the duration, so 25 s still shows 30: 100 -
  // 10 - 4 x 15.
  for (const Tick& t :
       {Tick{4.9, 75}, Tick{5.05, 60}, Tick{10.05, 45}, Tick{15.05, 30}, Tick{25.0, 30}}) {
    // The wait is worked out from the clock each time, so rounding to whole frames does not add up
    // over the five steps.
    w.Run(static_cast<float>(hitAt + t.at - w.engine().time().timeAsDouble()));
    EXPECT_EQ(h.currentHealth, t.health) << t.at << " s after the hit";
  }
  // The hit and the first tick share a frame, but each sends its own notification: 90 and then 75.
  EXPECT_EQ(notes, (std::vector<std::pair<int, int>>{
                       {90, 100}, {75, 100}, {60, 100}, {45, 100}, {30, 100}}));
}

// The target has 5 health against a hit of 10, so the blow that spawns the effect also kills.
// Everything is placed at x = 3, because at x = 0 an effect left at the world origin would look
// right on that axis.
TEST(HitTest, KillingBlowEffectSitsAtTheImpactPoint) {
  CombatWorld w;
  Object* caster = nullptr;
  Object* target = nullptr;
  w.Load([&](engine::Scene& s) {
    caster = &w.Caster(s, "Bot1", "Bot", {3, 0, 0});
    target = &w.Character(s, "Bot2", "Bot", {3, 0, 5}, 5);
    w.Character(s, "Bot3", "Bot", {-20, 0, 0});  // keeps the wave going
  });
  Spell spell = CombatWorld::Bolt();
  CombatWorld::Cast(*caster, spell);
  ASSERT_TRUE(w.RunUntil([&] { return !w.Named("BoltHit").empty(); }, 2));
  EXPECT_TRUE(target->GetComponent<Health>()->isDead);
  // Death has already switched the collider off by the time the effect is examined, and the impact
  // point must be correct all the same.
  EXPECT_FALSE(target->GetComponent<engine::Collider>()->enabled());
  const Vec3 at = w.Named("BoltHit")[0]->transform().position();
  EXPECT_NEAR(at.x, 3, 1e-3f);
  EXPECT_NEAR(at.y, 1, 1e-3f);
  EXPECT_NEAR(at.z, 4.5f, 0.05f);  // the capsule's near side, not the world origin
}

// Two bots, so that the death of A leaves B alive and the wave open until a test ends it. The
// dealer is a bare object, since a hit needs only something to credit.
class HealthTest : public ::testing::Test {
 protected:
  void SetUp() override {
    w.Load([&](engine::Scene& s) {
      a = &w.Character(s, "BotA", "Bot", {0, 0, 0});
      b = &w.Character(s, "BotB", "Bot", {5, 0, 0});
      dealer = &s.CreateObject("Dealer");
    });
  }
  Health& HA() { return *a->GetComponent<Health>(); }
  Health& HB() { return *b->GetComponent<Health>(); }

  CombatWorld w;
  Object* a = nullptr;
  Object* b = nullptr;
  Object* dealer = nullptr;
};

// Four hits of 30 make 120 against 100 health. The last is cut off at 0 and does not go to -20,
// and it is the one that returns true.
TEST_F(HealthTest, HitsLowerHealthToZeroAndTheLastOneKills) {
  std::vector<std::pair<int, int>> notes;
  HA().ClientOnHealthUpdated.Connect([&](int c, int m) { notes.emplace_back(c, m); });
  std::vector<bool> kills;
  for (int i = 0; i < 4; ++i) kills.push_back(HA().DealDamage(30, nullptr));
  EXPECT_EQ(kills, (std::vector<bool>{false, false, false, true}));
  EXPECT_EQ(notes, (std::vector<std::pair<int, int>>{{70, 100}, {40, 100}, {10, 100}, {0, 100}}));
  EXPECT_FALSE(HA().DealDamage(30, nullptr));  // already dead: ignored
  EXPECT_EQ(notes.size(), 4u);
}

// Each hit that names a dealer starts the 5 s again. A timer left over from the first hit would
// have cleared the credit at 5 s, before the check at 6 s.
TEST_F(HealthTest, KillCreditLastsFiveSecondsFromTheLatestHit) {
  HA().DealDamage(1, dealer);
  w.Run(3);
  HA().DealDamage(1, dealer);
  w.Run(3);  // 6 s after the first hit, 3 s after the second
  EXPECT_EQ(HA().lastDamageDealer.get(), dealer);
  w.Run(2.1f);
  EXPECT_EQ(HA().lastDamageDealer.get(), nullptr);
  HA().DealDamage(1, nullptr);  // lava names no dealer and refreshes nothing
  EXPECT_EQ(HA().lastDamageDealer.get(), nullptr);
}

// A period of zero or less cannot be stepped through and would repeat without end, so it counts as
// a single tick. Running 25 s passes the whole 20 s duration, and health goes from 100 to 95 to 90
// over the two rounds.
TEST_F(HealthTest, DamageOverTimeWithoutAPeriodIsOneTick) {
  for (int period : {0, -5}) {
    const int before = HA().currentHealth;
    HA().DealDot(5, 20, period, nullptr);
    w.Run(25);
    EXPECT_EQ(HA().currentHealth, before - 5) << "period " << period;
  }
}

// The first tick lands before A is destroyed. Those due at about 5 s and 10 s fall inside the 12 s
// run and find their character gone.
TEST_F(HealthTest, TicksAfterTheCharacterIsGoneDoNothing) {
  HA().DealDot(5, 20, 5, nullptr);
  w.Run(kFrame);
  engine::Destroy(*a);
  w.Run(12);  // no crash, no console error
  EXPECT_EQ(HB().currentHealth, 100);
}

// The counter, the collider and the wave event are checked straight after the hit, with no frame
// between, so death handles them at once. Only the switching off of the body waits.
TEST_F(HealthTest, BotsDieFallAndTheLastEndsTheWave) {
  EXPECT_TRUE(HA().DealDamage(100, nullptr));
  EXPECT_EQ(w.remainingText->text, "1");
  EXPECT_EQ(w.waves->waves, 0);
  EXPECT_FALSE(a->GetComponent<engine::Collider>()->enabled());
  EXPECT_TRUE(a->activeSelf());
  // The body stays active for 2 s after death; 101 frames end just past that.
  w.Run(2.02f);
  EXPECT_FALSE(a->activeSelf());

  EXPECT_TRUE(HB().DealDamage(100, nullptr));
  EXPECT_EQ(w.remainingText->text, "0");
  EXPECT_EQ(w.waves->waves, 1);
}

TEST_F(HealthTest, ResetRevivesEveryBotWithTheColliderItsDeathDisabled) {
  // A's second collider was off before it died and must stay off.
  auto& extra = a->AddComponent<engine::SphereCollider>(0.3f);
  extra.SetEnabled(false);
  HA().DealDamage(100, nullptr);
  HB().DealDamage(40, nullptr);
  w.Run(2.1f);
  ASSERT_FALSE(a->activeSelf());
  const Vec3 aWas = a->transform().position();

  // A is inactive when the event is raised, so its listener must survive being switched off. B was
  // only hurt, down to 60, and is filled up by the same event.
  game::EventManager::TriggerEvent(game::Events::RESET_BOTS);
  EXPECT_TRUE(a->activeSelf());
  EXPECT_FALSE(HA().isDead);
  EXPECT_EQ(HA().currentHealth, 100);
  EXPECT_EQ(HB().currentHealth, 100);
  EXPECT_TRUE(a->GetComponent<engine::CharacterController>()->enabled());
  EXPECT_FALSE(extra.enabled());
  // No spawn locations in this arena: the bot stays where it fell.
  EXPECT_EQ(a->transform().position(), aWas);
}

// The death leaves a switch-off due at 2 s. The revival comes at 1 s and the run goes on to 3 s,
// so a switch-off that was not called off would show.
TEST_F(HealthTest, ARevivalSoonAfterDeathIsNotSwitchedOffByTheDeath) {
  HA().DealDamage(100, nullptr);
  w.Run(1);
  game::EventManager::TriggerEvent(game::Events::RESET_BOTS);
  w.Run(2);
  EXPECT_TRUE(a->activeSelf());
  EXPECT_TRUE(a->GetComponent<engine::CharacterController>()->enabled());
}

// A hit of 0 on the player still vibrates and notifies with health unchanged at 100, while a hit
// of 10 on a bot does not vibrate.
TEST_F(HealthTest, OnlyThePlayersHitsVibrateEvenAtZero) {
  game::AutoHostClient::vibrationEnabled() = true;
  Object* player = nullptr;
  player =
      &w.Character(*w.engine().scenes().GetActiveScene(), "PlayerArmature", "Player", {9, 0, 0});
  // Lets the late player start before the test connects, so that its start notification is not
  // mistaken for the hit.
  w.Run(kFrame);
  std::vector<int> seen;
  player->GetComponent<Health>()->ClientOnHealthUpdated.Connect(
      [&](int c, int) { seen.push_back(c); });
  player->GetComponent<Health>()->DealDamage(0, nullptr);
  HA().DealDamage(10, nullptr);
  EXPECT_EQ(w.game.device->vibrations, 1);
  EXPECT_EQ(seen, (std::vector<int>{100}));
}

TEST(ParticleHitTest, SparksHurtTheFirstCharacterWithHealthOnce) {
  CombatWorld w;
  w.engine().resources().AddTemplate("Test/Sparks",
                                     {"Sparks", [](Object& o) {
                                        o.SetName("Sparks");
                                        auto& p = o.AddComponent<Projectile>();
                                        // The projectile itself stands still, so damage can come
                                        // only from its particles.
                                        p.speed = 0;
                                        p.isHoming = false;
                                        // Without damage over time the target loses the plain 10
                                        // and nothing more.
                                        p.dot = 0;
                                        auto& ps = o.AddComponent<engine::ParticleSystem>();
                                        ps.main.startSpeed = 20;
                                        ps.main.startLifetime = 1;
                                        ps.emission.rateOverTime = 0;
                                        // A single burst of 30 at time zero, with the steady rate
                                        // off, sends many particles at the same character.
                                        ps.emission.bursts = {engine::ParticleBurst{0, 30}};
                                        ps.shape.angle = 5;
                                        ps.shape.radius = 0.05f;
                                        ps.collision.enabled = true;
                                        ps.collision.lifetimeLoss = 1;
                                      }});
  Object* target = nullptr;
  w.Load([&](engine::Scene& s) { target = &w.Character(s, "Bot2", "Bot", {0, 0, 4}); });
  // At height 1 and facing +z the sparks fly at the middle of the capsule, whose near side is 3.5
  // away. At speed 20 they need less than 0.2 s of the 0.5 s run.
  engine::Instantiate(*w.engine().resources().LoadTemplate("Test/Sparks"), Vec3{0, 1, 0},
                      engine::kIdentity);
  w.Run(0.5f);
  // Thirty hits of 10 would have killed the bot; 90 means that one particle counted and the rest
  // were ignored.
  EXPECT_EQ(target->GetComponent<Health>()->currentHealth, 90);
  EXPECT_TRUE(w.Named("Sparks")[0]->GetComponent<Projectile>()->isHitByParticle);
}

// Uses 80 as the maximum so that the fill must be a share of the bot's own maximum: 60 of 80 is
// 0.75, while 60 of 100 would be 0.6.
TEST(HealthDisplayTest, TheBarShowsTheStartAndEveryChange) {
  CombatWorld v;
  engine::Image* fill = nullptr;
  Health* h = nullptr;
  v.Load([&](engine::Scene& s) {
    Object& bot = v.Character(s, "Bot1", "Bot", {0, 0, 0}, 80);
    h = bot.GetComponent<Health>();
    Object& bar = s.CreateObject("HealthBar", &bot.transform());
    // The bar starts hidden, so finding it active later proves that a notification showed it.
    // Health is added before the display, yet its start notification must still reach it.
    bar.SetActive(false);
    fill = &s.CreateObject("Fill", &bar.transform()).AddComponent<engine::Image>();
    auto& display = bot.AddComponent<game::HealthDisplay>();
    display.health = h;
    display.healthBarParent = &bar;
    display.healthBarImage = fill;
  });
  EXPECT_FLOAT_EQ(fill->fillAmount(), 1.0f);  // the health's start notification
  EXPECT_TRUE(fill->object().activeInHierarchy());
  h->DealDamage(20, nullptr);
  EXPECT_FLOAT_EQ(fill->fillAmount(), 0.75f);
}

TEST(EffectTest, AnEffectRemovesItselfOnceItsParticlesAreGone) {
  CombatWorld w;
  Object* effect = nullptr;
  w.Load([&](engine::Scene&) {
    effect =
        &engine::Instantiate(*w.engine().resources().LoadTemplate("Spells/Fireball/FireballHit"),
                             Vec3{0, 0, 0}, engine::kIdentity);
  });
  // The reference turns empty once the object is destroyed, which a raw pointer could not tell.
  engine::Ref<Object> ref(effect);
  ASSERT_NE(effect->GetComponent<game::DestroyAfterEffect>(), nullptr);
  w.Run(0.2f);
  EXPECT_TRUE(ref);  // still burning
  EXPECT_TRUE(w.RunUntil([&] { return !ref; }, 3));
}

// The field's near side is at z = 6.5, in front of the shielded bot's body, so the bolt meets it
// first. The reflected bolt is then allowed to hurt its own owner, which harmAnyone stands for.
TEST(ShieldTest, ABotsFieldReflectsTheBoltBackIntoItsCaster) {
  CombatWorld w;
  Object* caster = nullptr;
  Object* shielded = nullptr;
  w.Load([&](engine::Scene& s) {
    caster = &w.Character(s, "Bot1", "Bot", {0, 0, 0});
    shielded = &w.Character(s, "Bot2", "Bot", {0, 0, 8});
    Object& field = s.CreateObject("ForceField", &shielded->transform());
    field.transform().SetLocalPosition({0, 1, 0});
    field.AddComponent<engine::SphereCollider>(1.5f);
  });
  // Spawned clear of its caster, flying at the shielded bot.
  Object& bolt = engine::Instantiate(*w.engine().resources().LoadTemplate("Test/Bolt"),
                                     {0, 1, 1.5f}, engine::kIdentity);
  auto& p = *bolt.GetComponent<Projectile>();
  p.owner = caster;
  // With damage over time off, the caster's loss is the 10 of a single hit.
  p.dot = 0;
  ASSERT_TRUE(w.RunUntil([&] { return p.harmAnyone; }, 2));
  EXPECT_EQ(shielded->GetComponent<Health>()->currentHealth, 100);
  EXPECT_LT(bolt.transform().forward().z, -0.99f);  // turned about
  ASSERT_TRUE(w.RunUntil([&] { return caster->GetComponent<Health>()->currentHealth < 100; }, 2));
  EXPECT_EQ(caster->GetComponent<Health>()->currentHealth, 90);
  EXPECT_EQ(shielded->GetComponent<Health>()->currentHealth, 100);
}

// Each cast has its own 3 s timer, held by neither the projectile nor a later cast. The casts are
// at 0 s and 1 s, so the first switches the field off at 3 s although the second is only 2 s old.
TEST(ShieldTest, FieldGoesOffThreeSecondsAfterEachCastEvenWhenTheProjectileDiesFirst) {
  CombatWorld w;
  Object* caster = nullptr;
  Object* field = nullptr;
  w.Load([&](engine::Scene& s) {
    caster = &w.Caster(s, "Bot1", "Bot", {0, 0, 0});
    field = &s.CreateObject("ForceField", &caster->transform());
    field->SetActive(false);
  });
  game::Spell shield;
  shield.spellType = SpellType::SHIELD;
  shield.spellProjectile = "Spells/Shield/ShieldProjectile";
  CombatWorld::Cast(*caster, shield);
  EXPECT_TRUE(field->activeSelf());
  // The shield's projectile goes early.
  for (Object* o : w.Named("ShieldProjectile")) engine::Destroy(*o);
  w.Run(1);
  CombatWorld::Cast(*caster, shield);
  w.Run(1.9f);
  EXPECT_TRUE(field->activeSelf());
  w.Run(0.2f);  // 3.1 s after the first cast
  EXPECT_FALSE(field->activeSelf());
  // Switched on by hand so that the second cast's own timer, due at 4 s, has something to switch
  // off.
  field->SetActive(true);
  w.Run(1.0f);  // 3.1 s after the second
  EXPECT_FALSE(field->activeSelf());
}

// The jump is scaled by the length of the latest frame, here the 0.02 s step that Load ran. The
// position is read without another frame, so the move happens within the cast.
TEST(BlinkTest, MovesTheCasterByThreeHundredTimesTheFrame) {
  CombatWorld w;
  Object* caster = nullptr;
  w.Load([&](engine::Scene& s) { caster = &w.Caster(s, "Bot1", "Bot", {0, 0, 0}); });
  game::Spell blink;
  blink.spellType = SpellType::BLINK;
  blink.spellProjectile = "Spells/Blink/BlinkProjectile";
  caster->transform().SetRotation(engine::Euler(0, 90, 0));
  CombatWorld::Cast(*caster, blink, {0, 1});  // the aim is ignored
  const Vec3 p = caster->transform().position();
  EXPECT_NEAR(p.x, 6, 1e-3f);  // 300 x 0.02 s along +x
  EXPECT_NEAR(p.z, 0, 1e-3f);
}

// Everyone stands 2 from the centre and well within the radius of 5, the player included, so the
// player is spared by a rule and not by distance.
TEST(BurstTest, HitsEachBotOnceAndNeverThePlayer) {
  CombatWorld w;
  Object* player = nullptr;
  std::vector<Object*> bots;
  w.Load([&](engine::Scene& s) {
    bots.push_back(&w.Character(s, "BotA", "Bot", {2, 0, 0}));
    bots.push_back(&w.Character(s, "BotB", "Bot", {-2, 0, 0}));
    bots.push_back(&w.Character(s, "BotC", "Bot", {0, 0, 2}));
    bots[2]->AddComponent<engine::BoxCollider>();  // two colliders, one hit
    player = &w.Character(s, "PlayerArmature", "Player", {0, 0, -2});
  });
  Object& burst = engine::Instantiate(*w.engine().resources().LoadTemplate("Test/Bolt"), {0, 1, 0},
                                      engine::kIdentity);
  auto& p = *burst.GetComponent<Projectile>();
  p.radius = 5;
  p.dot = 0;
  p.hitEffect.clear();
  // The burst is set off by hand with no physics step since the bolt was made, so the colliders
  // have to be brought in line with their transforms first.
  engine::Physics::SyncTransforms();
  p.AOE();
  for (Object* b : bots) EXPECT_EQ(b->GetComponent<Health>()->currentHealth, 90) << b->name();
  EXPECT_EQ(player->GetComponent<Health>()->currentHealth, 100);
}

// Seen from the origin, AtZero is at distance 0 and is skipped as the bolt's own spot, and the
// player at 1 is skipped although closest. First and Second tie at 2, and the earlier one wins.
TEST(HomingTest, PicksTheFirstOfTheClosestSkippingThePlayerAndItsOwnSpot) {
  CombatWorld w;
  std::vector<Object*> c;
  w.Load([&](engine::Scene& s) {
    c.push_back(&w.Character(s, "AtZero", "Bot", {0, 0, 0}));
    c.push_back(&w.Character(s, "First", "Bot", {2, 0, 0}));
    c.push_back(&w.Character(s, "Second", "Bot", {-2, 0, 0}));
    c.push_back(&w.Character(s, "PlayerArmature", "Player", {0, 0, 1}));
  });
  Object& bolt = engine::Instantiate(*w.engine().resources().LoadTemplate("Test/Bolt"), {0, 0, 0},
                                     engine::kIdentity);
  engine::Physics::SyncTransforms();
  auto& p = *bolt.GetComponent<Projectile>();
  engine::Collider* chosen = p.getClosestEnemy();
  ASSERT_NE(chosen, nullptr);
  EXPECT_EQ(chosen->object().name(), "First");
  // The call does more than return a collider: it also stores the chosen object as the
  // projectile's target.
  EXPECT_EQ(p.target.get(), c[1]);
}

// The floor's top is at y = 0, level with the target's position. A bolt steered at that point
// would dip from height 1 and burst on the ground before reaching the body; an effect would still
// appear, so the health check is what tells the two apart.
TEST(HomingTest, SteersAtTheBodyNotIntoTheGroundAtItsFeet) {
  CombatWorld w;
  Object* target = nullptr;
  w.Load([&](engine::Scene& s) {
    Object& floor = s.CreateObject("Ground");
    floor.transform().SetPosition({0, -0.5f, 0});
    floor.AddComponent<engine::BoxCollider>(Vec3{200, 1, 200});
    target = &w.Character(s, "Bot2", "Bot", {6, 0, 15});
  });
  Object& bolt = engine::Instantiate(*w.engine().resources().LoadTemplate("Test/Bolt"), {0, 1, 0},
                                     engine::kIdentity);
  // The bolt starts out facing +z with the target off to the side at x = 6, so it has to steer.
  // The way is about 16 units, some 1.6 s at speed 10.
  bolt.GetComponent<Projectile>()->isHoming = true;
  bolt.GetComponent<Projectile>()->dot = 0;
  ASSERT_TRUE(w.RunUntil([&] { return !w.Named("BoltHit").empty(); }, 4));
  EXPECT_EQ(target->GetComponent<Health>()->currentHealth, 90);
}

// The upgrades are a list of pairs because their order changes the result.
struct UpgradeCase {
  const char* name;
  float damage;
  std::vector<std::pair<UpgradeType, float>> upgrades;
  int dealt;
};

class UpgradeTest : public ::testing::TestWithParam<UpgradeCase> {};

TEST_P(UpgradeTest, AppliesInTheMapsOrder) {
  const UpgradeCase& c = GetParam();
  const float damage = Projectile::ApplyUpgrades(c.damage, c.upgrades);
  // The sum is kept as a float and its fraction is dropped at the end, not rounded.
  EXPECT_EQ(static_cast<int>(damage), c.dealt);
}

// Adding first gives (10 + 5) x 2 = 30, and doubling first gives 10 x 2 + 5 = 25. A doubling with
// the value 7 still multiplies by 2.
const UpgradeCase kUpgradeCases[] = {
    {"AddThenDouble", 10, {{UpgradeType::DAMAGE, 5}, {UpgradeType::DOUBLE_DAMAGE, 1}}, 30},
    {"DoubleThenAdd", 10, {{UpgradeType::DOUBLE_DAMAGE, 1}, {UpgradeType::DAMAGE, 5}}, 25},
    {"DoubleIgnoresItsValue", 10, {{UpgradeType::DOUBLE_DAMAGE, 7}}, 20},
    {"RangeAndTtlChangeNothing", 10, {{UpgradeType::RANGE, 3}, {UpgradeType::TTL, 3}}, 10},
    {"FractionsAreCutWhenDealt", 12.9f, {}, 12},
};

INSTANTIATE_TEST_SUITE_P(Projectile, UpgradeTest, ::testing::ValuesIn(kUpgradeCases),
                         [](const auto& info) { return std::string(info.param.name); });

// A stand-in for a controller's walking speed.
struct Walker : engine::Component {
  float MoveSpeed = 2;
};

// The result is worked out from the base speed and the changes still running, not by undoing each
// change on the current value. Adding 3 back to a speed held at 0 would give 3 when the first slow
// ends, while 2 - 1 = 1 is correct.
TEST(SpeedChangeTest, StackedSlowsStopAtZeroAndRestoreExactly) {
  CombatWorld w;
  Walker* walker = nullptr;
  w.Load([&](engine::Scene& s) { walker = &s.CreateObject("Walker").AddComponent<Walker>(); });
  // The duration is in milliseconds, so this slow ends after 5 s. The sum 2 - 3 would be -1 and is
  // held at 0.
  game::WalkSpeedChanges::Apply(*walker, walker->MoveSpeed, -3, 5000);
  EXPECT_EQ(walker->MoveSpeed, 0);
  w.Run(2);
  game::WalkSpeedChanges::Apply(*walker, walker->MoveSpeed, -1, 5000);
  EXPECT_EQ(walker->MoveSpeed, 0);
  w.Run(3.1f);  // the first slow is over
  EXPECT_EQ(walker->MoveSpeed, 1);
  game::WalkSpeedChanges::Apply(*walker, walker->MoveSpeed, 2, 5000);
  EXPECT_EQ(walker->MoveSpeed, 3);
  // The second slow ended at 7 s and the speed-up ends at 10.1 s; the run reaches 10.2 s, where
  // nothing is left but the base speed of 2.
  w.Run(5.1f);
  EXPECT_EQ(walker->MoveSpeed, 2);
}

}  // namespace
