// Casting: the aim turns the caster and the projectile, the spawn point uses the facing before
// the turn, the frost nova hides its caster for 1.5 s, the cast animation's release casts its
// pending spell once, a dropped cast gives its button back, the player's buttons and their
// cooldowns, and weapons in the hand.
#include "game/combat/weapon.h"
#include "game/shell/auto_host_client.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "tests/game/combat/combat_world.h"

using namespace combat_test;
using game::Fighter;
using game::Spell;
using game::SpellType;

namespace {

// Folds a heading into 0 up to 360, so that -90 reads as 270 and -180 and 180 both read as 180.
// The tests compare headings as plain numbers and would otherwise fail on two spellings of the
// same direction.
float Yaw(const engine::Quat& q) { return std::fmod(engine::ToEuler(q).y + 360.0f, 360.0f); }

// One row of input headings and the headings expected after the cast. The caster and the
// projectile have separate results because a frost nova turns one and not the other.
struct AimCase {
  const char* name;
  SpellType type;
  Vec2 aim;
  float cameraYaw;
  /// The caster faces this heading before the cast (0 = north, +z).
  float startYaw;
  float casterYaw;
  float projectileYaw;
};

// The turned rows fit the aim reversed and then rotated by the camera: {1, 0} reversed points
// along -x, heading 270, and a camera at 90 brings it to 360, read as 0. The start heading of 30
// differs from every turned result, so a caster that failed to turn cannot pass by chance.
const AimCase kAimCases[] = {
    {"DownFacesCameraForward", SpellType::FIREBALL, {0, -1}, 0, 30, 0, 0},
    {"UpFacesTheCamera", SpellType::FIREBALL, {0, 1}, 0, 30, 180, 180},
    {"CameraHeadingAdds", SpellType::FIREBALL, {1, 0}, 90, 30, 0, 0},
    {"NoAimKeepsFacing", SpellType::FIREBALL, kNoAim, 0, 30, 30, 30},
    {"ZeroAimKeepsFacing", SpellType::FIREBALL, {0, 0}, 0, 30, 30, 30},
    {"BlinkNeverTurns", SpellType::BLINK, {0, 1}, 0, 30, 30, 30},
    {"FrostNovaTurnsCasterNotNova", SpellType::FROSTNOVA, {0, 1}, 0, 30, 180, 0},
};

class AimTest : public ::testing::TestWithParam<AimCase> {};

// No frame runs between the cast and the checks, so the bolt is still at its spawn point and has
// not flown on.
TEST_P(AimTest, TurnsCasterAndProjectile) {
  const AimCase& c = GetParam();
  CombatWorld w;
  Object* caster = nullptr;
  w.Load([&](engine::Scene& s) { caster = &w.Caster(s, "Bot1", "Bot", {0, 0, 0}); });
  // Both rotations are set after Load, because the cast reads them as they are at that moment.
  w.camera->transform().SetRotation(engine::Euler(0, c.cameraYaw, 0));
  caster->transform().SetRotation(engine::Euler(0, c.startYaw, 0));
  Spell spell = CombatWorld::Bolt(c.type);
  CombatWorld::Cast(*caster, spell, c.aim);

  EXPECT_NEAR(Yaw(caster->transform().rotation()), c.casterYaw, 1e-3f);
  auto bolts = w.Named("Bolt");
  ASSERT_EQ(bolts.size(), 1u);
  EXPECT_NEAR(Yaw(bolts[0]->transform().rotation()), c.projectileYaw, 1e-3f);
  // The spawn point uses the facing from before the turn: 0.2 ahead and 1.0 up.
  const Vec3 before = engine::Euler(0, c.startYaw, 0) * engine::kForward;
  // With a start heading of 30 the old facing is (0.5, 0, 0.866), so the bolt belongs at (0.1, 1,
  // 0.173). Had the turned facing been used, the row that turns to 180 would give z = -0.2
  // instead.
  const Vec3 spawn = bolts[0]->transform().position();
  EXPECT_NEAR(spawn.x, 0.2f * before.x, 1e-4f);
  EXPECT_NEAR(spawn.y, 1.0f, 1e-4f);
  EXPECT_NEAR(spawn.z, 0.2f * before.z, 1e-4f);
}

INSTANTIATE_TEST_SUITE_P(Casting, AimTest, ::testing::ValuesIn(kAimCases),
                         [](const auto& info) { return std::string(info.param.name); });

// The cast moves its caster to layer 9 and a timer later puts it on 8. The end layer is a fixed
// one and not the layer found at the cast, which is why the test starts from 0.
TEST(CastingTest, FrostNovaHidesCasterOnHitablePlayerForAHalfSecondAndASecond) {
  CombatWorld w;
  Object* caster = nullptr;
  w.Load([&](engine::Scene& s) { caster = &w.Character(s, "Bot1", "Bot", {0, 0, 0}); });
  caster->layer = 0;  // whatever it was before, it ends on "Hitable"
  Spell nova = CombatWorld::Bolt(SpellType::FROSTNOVA);
  CombatWorld::Cast(*caster, nova, {0, 1});
  EXPECT_EQ(caster->layer, 9);
  // 70 frames and then 10 more place the two checks at 1.4 s and 1.6 s, on either side of the 1.5
  // s limit.
  w.Run(1.4f);
  EXPECT_EQ(caster->layer, 9);
  w.Run(0.2f);
  EXPECT_EQ(caster->layer, 8);
}

// The flag is raised by hand because this spell is cast without an animation; what is tested is
// the timer that lowers it. The checks fall after 23 and 26 frames, at 0.46 s and 0.52 s.
TEST(CastingTest, CastFlagDropsHalfASecondAfterTheCast) {
  CombatWorld w;
  Object* caster = nullptr;
  w.Load([&](engine::Scene& s) { caster = &w.Caster(s, "Bot1", "Bot", {0, 0, 0}); });
  Fighter& f = *caster->GetComponent<Fighter>();
  f.animInProgress = true;  // raised by an earlier animated request
  Spell spell = CombatWorld::Bolt();
  CombatWorld::Cast(*caster, spell);
  w.Run(0.46f);
  EXPECT_TRUE(f.animInProgress);
  w.Run(0.06f);
  EXPECT_FALSE(f.animInProgress);
}

// A caster with the cast animation: the release event casts the pending spell.
class AnimatedCastTest : public ::testing::Test {
 protected:
  // The animation name has to equal a trigger of CastController. Its "cast" clip then calls
  // SpellFireAnimFinished at 0.3 s, and that call is what produces the bolt in these tests.
  void SetUp() override {
    w.Load([&](engine::Scene& s) {
      caster = &w.Caster(s, "Bot1", "Bot", {0, 0, 0});
      caster->AddComponent<engine::Animator>(CastController());
    });
    spell.spellAnimName = "attack";
  }
  Fighter& fighter() { return *caster->GetComponent<Fighter>(); }

  CombatWorld w;
  Object* caster = nullptr;
  // The fighter holds this spell by address while the cast is pending, so it is a fixture member
  // that stays in place while frames run.
  Spell spell = CombatWorld::Bolt();
};

// Follows one cast through its states: pending with the flag up and no bolt, then released with a
// bolt and nothing pending, then the flag down. Releases before and after the real one must add no
// bolt.
TEST_F(AnimatedCastTest, ReleaseCastsThePendingSpellOnce) {
  fighter().SpellFireAnimFinished();  // stray release: nothing pending, nothing cast
  EXPECT_TRUE(w.Named("Bolt").empty());

  CombatWorld::Cast(*caster, spell);
  EXPECT_TRUE(fighter().animInProgress);
  EXPECT_EQ(fighter().pendingSpell, &spell);
  EXPECT_TRUE(w.Named("Bolt").empty());
  // The release is due 0.3 s into the clip, well within the limit of 1 s. RunUntil tests its
  // condition before each step, so it stops on the first frame that has a bolt.
  ASSERT_TRUE(w.RunUntil([&] { return !w.Named("Bolt").empty(); }, 1));
  EXPECT_EQ(fighter().pendingSpell, nullptr);

  fighter().SpellFireAnimFinished();  // a repeated release
  EXPECT_EQ(w.Named("Bolt").size(), 1u);
  // The flag outlives the release by half a second, and 0.6 s covers that.
  w.Run(0.6f);
  EXPECT_FALSE(fighter().animInProgress);
}

TEST_F(AnimatedCastTest, AnInterruptedCastIsDroppedAndTheFlagCleared) {
  CombatWorld::Cast(*caster, spell);
  w.Run(0.1f);
  // At 0.1 s the clip has not reached its release at 0.3 s. Leaving the Cast state here means the
  // event does not come, so the fighter has to notice the lost cast without it.
  caster->GetComponent<engine::Animator>()->SetTrigger("stagger");
  w.Run(1.0f);
  EXPECT_TRUE(w.Named("Bolt").empty());
  EXPECT_EQ(fighter().pendingSpell, nullptr);
  EXPECT_FALSE(fighter().animInProgress);
}

// Covers both ways to a bolt: a cast already waiting for its release at the moment of death, and a
// new one that would need no animation.
TEST_F(AnimatedCastTest, ADeadCasterCastsNothing) {
  caster->AddComponent<game::Health>();
  // Health is added after Load has run its frame, so it needs one of its own to start before it
  // takes damage.
  w.Run(kFrame);
  CombatWorld::Cast(*caster, spell);  // pending when the caster dies
  caster->GetComponent<game::Health>()->DealDamage(1000, nullptr);
  // One second passes the release time of 0.3 s, so the pending cast has had its chance to go off.
  w.Run(1);
  spell.spellAnimName.clear();
  CombatWorld::Cast(*caster, spell);
  EXPECT_TRUE(w.Named("Bolt").empty());
  EXPECT_FALSE(fighter().animInProgress);
}

// The controller has no such parameter, so no clip would play and no release would arrive. Waiting
// for one would leave the spell pending for good.
TEST_F(AnimatedCastTest, WithoutTheTriggerTheSpellIsCastAtOnce) {
  spell.spellAnimName = "noSuchTrigger";
  CombatWorld::Cast(*caster, spell);
  EXPECT_EQ(w.Named("Bolt").size(), 1u);
  EXPECT_EQ(fighter().pendingSpell, nullptr);
}

// The player: buttons for the active slots, their cooldowns, and dropped casts.
class PlayerCastTest : public ::testing::Test {
 protected:
  // The slot list is filled before Load, since the buttons are made from it while the scene
  // starts. Filling it later would leave spellButtonInstance empty in the tests.
  void SetUp() override {
    for (auto* s : {&fireball, &shield, &empty}) s->spellButton = "Test/Button";
    fireball.spellAnimName = "attack";
    shield.spellType = SpellType::SHIELD;
    shield.spellAnimName = "attack";
    empty.spellType = SpellType::BLINK;
    empty.spellProjectile.clear();
    // The shared pointers refer to fixture members, so their deleters do nothing; a normal deleter
    // would free memory that was not allocated with new. The null in the middle is an empty slot
    // and checks that the shield keeps place 2 and does not move up to 1.
    slots = {std::shared_ptr<Spell>(&fireball, [](Spell*) {}), nullptr,
             std::shared_ptr<Spell>(&shield, [](Spell*) {})};
    game::AutoHostClient::ActiveSpells() = slots;
    w.Load([&](engine::Scene& s) {
      Object& ui = s.CreateObject("JoystickUi");
      ui.tag = "JoystickUi";
      ui.AddComponent<engine::UiRect>();
      Object& container = s.CreateObject("SpellContainer");
      container.tag = "SpellContainer";
      for (int i = 0; i < 3; ++i) {
        auto& r = s.CreateObject("Slot" + std::to_string(i), &container.transform())
                      .AddComponent<engine::UiRect>();
        r.anchoredPosition = {100.0f * static_cast<float>(i), -50};
      }
      player = &w.Caster(s, "PlayerArmature", "Player", {0, 0, 0});
      player->AddComponent<engine::Animator>(CastController());
    });
  }
  Fighter& fighter() { return *player->GetComponent<Fighter>(); }
  // Needs a spell whose button exists. Fireball and shield have one after SetUp; "empty" is in no
  // slot and has none until a test lends it one.
  static engine::Joystick& Stick(const Spell& s) {
    return *s.spellButtonInstance->GetComponent<engine::Joystick>();
  }
  static game::CooldownHandler& Cooldown(const Spell& s) {
    return *s.spellButtonInstance->GetComponent<game::CooldownHandler>();
  }

  CombatWorld w;
  Object* player = nullptr;
  Spell fireball = CombatWorld::Bolt();
  Spell shield = CombatWorld::Bolt();
  Spell empty = CombatWorld::Bolt();
  // Kept beside the active list so that a test can change one entry and assign the whole list
  // again.
  std::vector<std::shared_ptr<Spell>> slots;
};

// The slots stand 100 apart, so index 0 gives x = 0 and index 2 gives x = 200.
TEST_F(PlayerCastTest, ButtonsTakeTheirSlotsPlaces) {
  ASSERT_TRUE(fireball.spellButtonInstance);
  ASSERT_TRUE(shield.spellButtonInstance);
  auto at = [](const Spell& s) {
    return s.spellButtonInstance->GetComponent<engine::UiRect>()->anchoredPosition;
  };
  EXPECT_EQ(at(fireball), (Vec2{0, -50}));
  EXPECT_EQ(at(shield), (Vec2{200, -50}));
  // The slots under SpellContainer lend only their positions; the buttons themselves hang under
  // JoystickUi.
  EXPECT_EQ(fireball.spellButtonInstance->transform().parent()->object().name(), "JoystickUi");
}

// Both casts go through the event bus, as a joystick's would. The second arrives while the first
// still waits for its release, so the first is dropped and its button must be usable again at
// once, without a cooldown.
TEST_F(PlayerCastTest, AReplacedCastGivesItsButtonBack) {
  Stick(fireball).interactable = false;  // its joystick fired
  game::ParamDict first{{"spell", &fireball}, {"attackVector", kNoAim}};
  game::EventManager::TriggerEvent(game::Events::SPELL_FIRED, &first);
  Stick(shield).interactable = false;
  game::ParamDict second{{"spell", &shield}, {"attackVector", kNoAim}};
  game::EventManager::TriggerEvent(game::Events::SPELL_FIRED, &second);
  EXPECT_TRUE(Stick(fireball).interactable);
  EXPECT_EQ(fighter().pendingSpell, &shield);

  // The release casts the shield: its button cools down; the fireball's stays free.
  ASSERT_TRUE(w.RunUntil([&] { return fighter().pendingSpell == nullptr; }, 1));
  // The wait ends on the frame that clears the pending spell, so nearly all of the shield's 3 s
  // cooldown is still to run.
  EXPECT_TRUE(Cooldown(shield).isCooling());
  EXPECT_FALSE(Cooldown(fireball).isCooling());
  EXPECT_TRUE(Stick(fireball).interactable);
}

TEST_F(PlayerCastTest, AnInterruptedCastGivesItsButtonBack) {
  Stick(fireball).interactable = false;
  game::ParamDict cast{{"spell", &fireball}, {"attackVector", kNoAim}};
  game::EventManager::TriggerEvent(game::Events::SPELL_FIRED, &cast);
  w.Run(0.1f);
  // A hit restarts the animator: the cast state and its release are gone.
  auto* animator = player->GetComponent<engine::Animator>();
  // Off and on again between two frames, 0.1 s into the clip, so no frame sees the animator
  // disabled. The fighter has to find out from the lost cast state instead.
  animator->SetEnabled(false);
  animator->SetEnabled(true);
  w.Run(0.1f);
  EXPECT_TRUE(Stick(fireball).interactable);
  EXPECT_FALSE(fighter().animInProgress);
  EXPECT_EQ(fighter().pendingSpell, nullptr);
}

// fireSpell is called directly, past the bus and the animation, to show that the cooldown does not
// depend on a projectile being made.
TEST_F(PlayerCastTest, ASpellWithoutProjectileStillCoolsItsButton) {
  slots[1] = std::shared_ptr<Spell>(&empty, [](Spell*) {});
  game::AutoHostClient::ActiveSpells() = slots;
  empty.spellButtonInstance = fireball.spellButtonInstance;  // share a button for the check
  empty.cooldown = 1;
  fighter().fireSpell(&empty, kNoAim);
  EXPECT_TRUE(w.Named("Bolt").empty());
  EXPECT_TRUE(Cooldown(empty).isCooling());
  EXPECT_FALSE(Stick(empty).interactable);
  // The cooldown is 1 s, and the button is freed one frame after the count reaches zero; 1.1 s
  // leaves room for both.
  w.Run(1.1f);
  EXPECT_TRUE(Stick(empty).interactable);
}

// Bot7 has a Fighter but no "Player" tag. The frame lets it start, which is when it could have
// begun listening; had it done so, the event would give two bolts.
TEST_F(PlayerCastTest, BotFightersIgnoreTheBus) {
  Object* bot = nullptr;
  bot = &w.engine().scenes().GetActiveScene()->CreateObject("Bot7");
  bot->AddComponent<Fighter>();
  w.Run(kFrame);
  Spell instant = CombatWorld::Bolt();
  game::ParamDict cast{{"spell", &instant}, {"attackVector", kNoAim}};
  game::EventManager::TriggerEvent(game::Events::SPELL_FIRED, &cast);
  EXPECT_EQ(w.Named("Bolt").size(), 1u);  // the player's only
}

TEST(CooldownTest, CountsDownWholeSecondsAndFreesTheButton) {
  CombatWorld w;
  Object* button = nullptr;
  w.Load([&](engine::Scene& s) {
    // Created inside Load so that the frame at its end starts the cooldown handler before the test
    // triggers it.
    button = &engine::Instantiate(*w.engine().resources().LoadTemplate("Test/Button"));
    (void)s;
  });
  auto& cd = *button->GetComponent<game::CooldownHandler>();
  auto& text =
      *button->transform().Find("Image_Handle/Cooldown")->object().GetComponent<engine::Text>();
  auto& icon =
      *button->transform().Find("Image_Handle/Mask/Icon")->object().GetComponent<engine::Image>();
  cd.triggerCooldown(3);
  EXPECT_EQ(icon.color, engine::Color::Gray());
  EXPECT_FALSE(button->GetComponent<engine::Joystick>()->interactable);
  struct Check {
    float after;
    const char* text;
  };
  // Seconds since the trigger: 0.02 (first frame), 1.0, 2.5, 3.0.
  float elapsed = 0;
  // The label is the time left rounded up: 2.98 s reads "3", exactly 2 s reads "2" and 0.5 s reads
  // "1".
  for (const Check& c : {Check{0.02f, "3"}, Check{1.0f, "2"}, Check{2.5f, "1"}, Check{3.0f, "0"}}) {
    w.Run(c.after - elapsed);
    elapsed = c.after;
    EXPECT_EQ(text.text, c.text) << "after " << c.after << " s";
  }
  // The "0" stays for one frame; the next one clears the label and gives back the icon's colour
  // and the button.
  w.Run(kFrame);
  EXPECT_EQ(text.text, "");
  EXPECT_EQ(icon.color, engine::Color::White());
  EXPECT_TRUE(button->GetComponent<engine::Joystick>()->interactable);
  EXPECT_FALSE(cd.isCooling());
}

// The second call comes before any frame has run, so it must remove a model that was made a moment
// earlier. The child count catches leftovers of any name, and the name count shows that the
// remaining child is the weapon.
TEST(WeaponTest, EquippingTwiceInOneFrameLeavesOneModel) {
  CombatWorld w;
  Object* caster = nullptr;
  Object* hand = nullptr;
  w.Load([&](engine::Scene& s) {
    caster = &w.Caster(s, "Bot1", "Bot", {0, 0, 0});
    hand = &s.CreateObject("RightHand", &caster->transform());
    caster->GetComponent<Fighter>()->rightHandTransform = hand;
  });
  auto staff = w.engine().resources().LoadShared<game::Weapon>("Weapons/Staff");
  ASSERT_TRUE(staff);
  caster->GetComponent<Fighter>()->EquipWeapon(staff);
  caster->GetComponent<Fighter>()->EquipWeapon(staff);
  w.Run(kFrame);
  int models = 0;
  for (engine::Transform* c : hand->transform().children())
    models += c->object().name() == "Weapon";
  EXPECT_EQ(hand->transform().childCount(), 1u);
  EXPECT_EQ(models, 1);
}

TEST(WeaponTest, AWeaponsAnimationSetReplacesTheCastersAndGoesWithIt) {
  CombatWorld w;
  Object* caster = nullptr;
  auto base = CastController();
  w.Load([&](engine::Scene& s) {
    caster = &w.Caster(s, "Bot1", "Bot", {0, 0, 0});
    caster->AddComponent<engine::Animator>(base);
  });
  auto sword = std::make_shared<game::Weapon>();
  // The override wraps the same base controller that the animator already has, which gives a later
  // weapon without a set something to return to.
  sword->animatorOverride = std::make_shared<engine::AnimatorOverrideController>(base);
  auto staff = std::make_shared<game::Weapon>();
  auto& animator = *caster->GetComponent<engine::Animator>();
  Fighter& f = *caster->GetComponent<Fighter>();
  f.EquipWeapon(sword);
  EXPECT_EQ(animator.runtimeAnimatorController(), sword->animatorOverride);
  f.EquipWeapon(staff);  // no set of its own: the sword's is dropped
  EXPECT_EQ(animator.runtimeAnimatorController().get(), base.get());
  // With no override left to drop, equipping again must leave the base controller alone and not
  // clear it.
  f.EquipWeapon(staff);
  EXPECT_EQ(animator.runtimeAnimatorController().get(), base.get());
  EXPECT_EQ(f.currentWeapon, staff);
}

}  // namespace
