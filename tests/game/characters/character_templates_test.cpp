// The character templates in an arena: what other components find on them by name, tag and
// layer, and the bot template's whole cast (trigger, release event, projectile), its stagger
// event, lava damage, and the casts a dead or hidden bot must not make.
#include "content/spells.h"
#include "content/templates/characters.h"
#include "engine/anim/animator.h"
#include "engine/core/engine.h"
#include "engine/core/object.h"
#include "engine/core/template.h"
#include "game/characters/bot_controller.h"
#include "game/characters/caster_inputs.h"
#include "game/characters/player_logic.h"
#include "game/characters/third_person_controller.h"
#include "game/combat/fighter.h"
#include "game/combat/health.h"
#include "game/combat/projectile.h"
#include "game/core/event_manager.h"
#include "game/core/spell.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/game/characters/arena_fixture.h"

using engine::Vec3;
using game::BotController;
using testing_support::Arena;

namespace {

// One row of the template check: the template to load and the name and tag its instance must
// carry. The tag also picks the controller the test expects, BotController for "Bot" and
// ThirdPersonController for the rest.
struct TemplateCase {
  const char* path;
  const char* objectName;
  const char* tag;
};

const TemplateCase kTemplates[] = {
    {content::kBotTemplate, "Bot", "Bot"},
    {content::kWizardTemplate, "PlayerWizard", "Player"},
    {content::kWarriorTemplate, "PlayerWarrior", "Player"},
    {content::kRogueTemplate, "PlayerRogue", "Player"},
};

// Holds no state; the test body builds its own Arena, so no scene carries over between templates.
class CharacterTemplate : public ::testing::TestWithParam<TemplateCase> {};

TEST_P(CharacterTemplate, CarriesWhatOtherPartsLookFor) {
  const TemplateCase& c = GetParam();
  Arena arena;
  engine::Object* o = nullptr;
  arena.Load([&](engine::Scene& s) { s.CreateObject("Bus").AddComponent<game::EventManager>(); });
  const engine::Template* t = arena.engine().resources().LoadTemplate(c.path);
  ASSERT_NE(t, nullptr) << c.path;
  o = &engine::Instantiate(*t, {0, 0.1f, 0}, engine::kIdentity);
  arena.Frames(2);

  EXPECT_EQ(o->name(), c.objectName);
  EXPECT_EQ(o->tag, c.tag);
  // The same layer Arena::Target uses by default for bodies that target searches should find.
  EXPECT_EQ(o->layer, arena.engine().layers().NameToLayer("Hitable"));
  for (const char* child : {"ForceField", "BurningEffect"}) {
    engine::Transform* t2 = o->transform().Find(child);
    ASSERT_NE(t2, nullptr) << child;
    EXPECT_FALSE(t2->object().activeSelf()) << child << " starts off";
  }
  EXPECT_EQ(o->transform().Find("Canvas/Text_Kills"), nullptr);  // kills show on the HUD
  EXPECT_NE(o->transform().Find("Canvas/Text_DisplayName"), nullptr);
  auto* fighter = o->GetComponent<game::Fighter>();
  ASSERT_NE(fighter, nullptr);
  // Asserted, not just expected, because the next line dereferences it. The hand must also have a
  // parent, so a transform at the scene root does not pass.
  ASSERT_TRUE(fighter->rightHandTransform);
  EXPECT_NE(fighter->rightHandTransform->transform().parent(), nullptr);
  EXPECT_NE(o->GetComponent<game::Health>(), nullptr);
  EXPECT_NE(o->GetComponent<game::CasterInputs>(), nullptr);
  EXPECT_NE(o->GetComponent<game::PlayerLogic>(), nullptr);
  auto* animator = o->GetComponent<engine::Animator>();
  ASSERT_NE(animator, nullptr);
  for (const char* p : {"Speed", "MotionSpeed", "Grounded", "Jump", "FreeFall", "stagger", "attack",
                        "stopAttack", "blast", "die", "resurrect"}) {
    EXPECT_TRUE(animator->HasParameter(engine::Animator::StringToHash(p))) << p;
  }
  const bool isBot = std::string(c.tag) == "Bot";
  // Comparing presence with the tag checks both directions. For "PlayerWizard" isBot is false, so
  // a BotController on it fails the test just as a missing ThirdPersonController does.
  EXPECT_EQ(o->GetComponent<BotController>() != nullptr, isBot);
  EXPECT_EQ(o->GetComponent<game::ThirdPersonController>() != nullptr, !isBot);
  if (isBot) {
    ASSERT_NE(o->GetComponent<BotController>()->botSpell, nullptr);
    EXPECT_EQ(o->GetComponent<BotController>()->botSpell->spellType, game::SpellType::FIREBALL);
  }
}

// The object name becomes the test's suffix, so each must be unique and made of letters, digits or
// underscores, as GoogleTest requires.
INSTANTIATE_TEST_SUITE_P(Content, CharacterTemplate, ::testing::ValuesIn(kTemplates),
                         [](const auto& info) { return std::string(info.param.objectName); });

// Every spell's cast trigger leads to a state whose clip releases the spell; a trigger the
// animator lacks would make the fighter cast at once, without its animation.
TEST(CharacterAnimator, EveryCastTriggerLeadsToAReleaseEvent) {
  Arena arena;
  const auto animator = content::CharacterAnimator();
  // Runs over the enum values from 1 to SHIELD inclusive. Each value in between must have a
  // loadable spell, and a type numbered above SHIELD would not be covered.
  for (int t = 1; t <= static_cast<int>(game::SpellType::SHIELD); ++t) {
    const auto type = static_cast<game::SpellType>(t);
    const auto* spell = arena.engine().resources().Load<game::Spell>(content::SpellPath(type));
    ASSERT_NE(spell, nullptr) << game::ToString(type);
    // A spell without a trigger name has no transition to look up.
    if (spell->spellAnimName.empty()) continue;
    bool released = false;
    for (const engine::AnimatorTransition& tr : animator->transitions) {
      // Only the first condition is compared, so a transition that lists the cast trigger second
      // does not count.
      if (tr.conditions.empty() || tr.conditions[0].parameter != spell->spellAnimName) continue;
      for (const engine::AnimatorState& state : animator->states) {
        if (state.name != tr.to) continue;
        for (const engine::AnimationEvent& e : animator->FindClip(state.clip)->events) {
          // The flag is never reset within a spell, so one release event in one matching state is
          // enough.
          released = released || e.function == "SpellFireAnimFinished";
        }
      }
    }
    EXPECT_TRUE(released) << game::ToString(type) << " trigger \"" << spell->spellAnimName << "\"";
  }
}

/// An arena with the event bus and bots made from the bot template.
class BotTemplate : public ::testing::Test {
 protected:
  // Unlike Arena::Bot, this bot keeps the components and speeds the template gives it. Call it
  // after Load, so that the floor and event bus are already there.
  BotController& Spawn(const Vec3& at) {
    const engine::Template* t = arena.engine().resources().LoadTemplate(content::kBotTemplate);
    return *engine::Instantiate(*t, at, engine::kIdentity).GetComponent<BotController>();
  }
  void Load(const std::function<void(engine::Scene&)>& build = {}) {
    arena.Load([&](engine::Scene& s) {
      s.CreateObject("Bus").AddComponent<game::EventManager>();
      if (build) build(s);
    });
  }
  // Searches afresh on each call, so ask again after running frames instead of holding on to an
  // old list.
  std::vector<game::Projectile*> Projectiles() {
    return arena.engine().FindObjectsOfType<game::Projectile>();
  }
  Arena arena;
};

TEST_F(BotTemplate, CastsItsFireballThroughTheCastAnimationAtTheClosestTarget) {
  const Vec3 enemy{-6, 1, 0};
  Load([&](engine::Scene& s) { Arena::Target(s, "Enemy", enemy); });
  BotController& bot = Spawn({0, 0.1f, 0});
  arena.Frames(1);
  bot.timeSinceLastRotationChange = -100;  // no wander during the cast
  auto* fighter = bot.GetComponent<game::Fighter>();
  // The two runs straddle the fire delay: nothing may have been released 0.05 s before it, and the
  // cast must be under way about 0.05 s after it.
  arena.Run(bot.fireDelay - 0.05f);
  ASSERT_TRUE(Projectiles().empty());
  arena.Run(0.1f);
  EXPECT_TRUE(fighter->animInProgress) << "the cast animation plays";
  EXPECT_EQ(bot.GetComponent<engine::Animator>()->GetCurrentStateName(), "Attack");
  const Vec3 at = bot.transform().position();
  // Height is dropped because the enemy stands at y = 1 and only the heading matters. A dot
  // product above 0.9999 leaves less than one degree of error.
  const Vec3 toEnemy = glm::normalize(Vec3{enemy.x - at.x, 0, enemy.z - at.z});
  EXPECT_GT(glm::dot(bot.transform().forward(), toEnemy), 0.9999f) << "turned to the target";

  // The projectile appears at the clip's release moment, 0.3 s into the cast.
  int frames = 0;
  // The limit of 30 frames, half a second, makes a cast that never releases fail at the size check
  // below instead of looping forever.
  while (Projectiles().empty() && frames < 30) {
    arena.Frames(1);
    ++frames;
  }
  const auto flying = Projectiles();
  ASSERT_EQ(flying.size(), 1u);
  // The cast is already about 0.05 s old when counting starts, so about 0.25 s of the 0.3 s
  // remains, or 15 frames.
  EXPECT_NEAR(frames * testing_support::kFrame, 0.25f, 0.05f);
  EXPECT_EQ(flying[0]->owner.get(), &bot.object());
  EXPECT_GT(glm::dot(flying[0]->transform().forward(), toEnemy), 0.9999f);
  EXPECT_NEAR(glm::length(bot.transform().position() - at), 0, 1e-3) << "no walking while casting";
  arena.Run(0.6f);
  EXPECT_FALSE(fighter->animInProgress) << "500 ms after the cast";
  arena.Run(0.5f);
  EXPECT_GT(glm::length(bot.transform().position() - at), 0.3f) << "walking again";
}

TEST_F(BotTemplate, StaggerEndsWithItsClipEvent) {
  Load();
  BotController& bot = Spawn({0, 0.1f, 0});
  bot.staggerMaxSeconds = 10;  // only the clip's event may end it here
  arena.Frames(2);
  bot.RpcAddImpact({1, 0, 0}, 30);
  arena.Frames(1);
  EXPECT_EQ(bot.GetComponent<engine::Animator>()->GetCurrentStateName(), "Stagger");
  // The two runs bracket the end of the clip: the stagger must still hold about 0.1 s before it
  // and be over about 0.05 s after it.
  arena.Run(content::kStaggerSeconds - 0.1f);
  EXPECT_TRUE(bot.isStaggerAnimInProgress);
  arena.Run(0.15f);
  EXPECT_FALSE(bot.isStaggerAnimInProgress);
}

TEST_F(BotTemplate, AHitDuringTheCastDropsItAndTheBotWalksAfterTheStagger) {
  Load([](engine::Scene& s) { Arena::Target(s, "Enemy", {-6, 1, 0}); });
  BotController& bot = Spawn({0, 0.1f, 0});
  arena.Frames(1);
  bot.timeSinceLastRotationChange = -100;
  auto* fighter = bot.GetComponent<game::Fighter>();
  arena.Run(bot.fireDelay + 0.1f);
  ASSERT_TRUE(fighter->animInProgress);
  // A force of 1, against 30 in the stagger test, shows that even a weak hit drops the cast. It
  // lands about 0.1 s in, so the release would have been due some 0.2 s later.
  bot.RpcAddImpact({0, 1, 0}, 1);  // before the release at 0.3 s
  arena.Run(content::kStaggerSeconds + 0.1f);
  EXPECT_TRUE(Projectiles().empty()) << "the interrupted cast never releases";
  EXPECT_FALSE(fighter->animInProgress);
  EXPECT_FALSE(bot.isStaggerAnimInProgress);
  const Vec3 p = bot.transform().position();
  arena.Run(0.5f);
  EXPECT_GT(glm::length(bot.transform().position() - p), 0.3f);
}

TEST_F(BotTemplate, LavaTakesThreeAPerTickWithoutADealer) {
  Load([](engine::Scene& s) { Arena::Lava(s, -2, 2, -2, 2); });
  BotController& bot = Spawn({0, 0.1f, 0});
  // Standing still keeps the bot on the 4 by 4 slab for the whole test.
  bot.MoveSpeed = 0;
  auto* health = bot.GetComponent<game::Health>();
  arena.Frames(2);
  EXPECT_EQ(health->currentHealth, 97);
  // 27 more frames bring the total to 29, about 0.48 s. Health of 97 and then 94 means exactly one
  // further tick of 3 fell in that time.
  arena.Run(0.45f);
  EXPECT_EQ(health->currentHealth, 94);
  EXPECT_FALSE(health->lastDamageDealer);
}

// Casts a dead or deactivated bot's firing timer must not make.
struct QuietCase {
  const char* name;
  bool kill;
  bool hide;
};

const QuietCase kQuietCases[] = {
    {"Dead", true, false},
    {"Hidden", false, true},
    {"DeadAndSwitchedOff", true, true},
};

// BotTemplate already derives from testing::Test, so the parameter comes through
// WithParamInterface; TestWithParam would bring in a second Test base.
class QuietBot : public BotTemplate, public ::testing::WithParamInterface<QuietCase> {};

TEST_P(QuietBot, CastsNothing) {
  Load([](engine::Scene& s) { Arena::Target(s, "Enemy", {-6, 1, 0}); });
  BotController& bot = Spawn({0, 0.1f, 0});
  // Lets the bot run a frame while alive and active before it is killed or hidden.
  arena.Frames(1);
  // In the case that does both, the damage is dealt while the object is still active.
  if (GetParam().kill) bot.GetComponent<game::Health>()->DealDamage(1000, nullptr);
  if (GetParam().hide) bot.object().SetActive(false);
  // Long enough for the first shot and two more periods, with half a second to spare for a
  // release.
  arena.Run(bot.fireDelay + bot.firePeriod * 2 + 0.5f);
  EXPECT_TRUE(Projectiles().empty());
  // A projectile appears only at the release moment, so this also catches a cast that has begun
  // but not yet released.
  EXPECT_FALSE(bot.GetComponent<game::Fighter>()->animInProgress);
}

INSTANTIATE_TEST_SUITE_P(Bot, QuietBot, ::testing::ValuesIn(kQuietCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(BotTemplate, DeadBotIsNotPushedAndDoesNotWalk) {
  Load();
  BotController& bot = Spawn({0, 0.1f, 0});
  // Half a second for the bot to settle from its spawn height before it is killed.
  arena.Frames(30);
  bot.GetComponent<game::Health>()->DealDamage(1000, nullptr);
  bot.RpcAddImpact({1, 0, 0}, 60);
  const Vec3 p = bot.transform().position();
  arena.Frames(1);
  // Compared exactly: the push of 60 must be cleared within one frame, not left to fade or to act
  // later.
  EXPECT_EQ(bot._impact, Vec3(0));
  arena.Run(1.0f);
  const Vec3 q = bot.transform().position();
  // Only x and z are compared, so vertical movement of the body does not matter here.
  EXPECT_NEAR(q.x, p.x, 1e-4);
  EXPECT_NEAR(q.z, p.z, 1e-4);
}

}  // namespace
