// What a fight on the Lava level tells the player at a glance: bots' projectiles carry a red
// rim and the player's do not, every hit effect flashes where it lands, the frost nova is a ring
// on the ground, the HUD names the wave bonus in force, arrows at the screen's edge point to bots
// out of view and the last bot is marked, and a kill's gold says "+10" (the first pile also says
// how it is taken).
#include "content/spells.h"
#include "content/templates/combat_templates.h"
#include "engine/core/object.h"
#include "engine/core/template.h"
#include "engine/fx/particle_system.h"
#include "engine/fx/spell_effect.h"
#include "engine/ui/ui.h"
#include "game/characters/bot_markers.h"
#include "game/characters/floating_label.h"
#include "game/characters/player_hud.h"
#include "game/combat/fighter.h"
#include "game/combat/gold_pickup.h"
#include "game/combat/health.h"
#include "game/combat/projectile.h"
#include "game/core/aim.h"
#include "game/core/event_manager.h"
#include "game/core/spell.h"
#include "game/level/level_manager.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/game/game_world.h"

namespace {

using engine::Object;
using engine::Vec2;
using engine::Vec3;
using game::SpellType;

// Compares the colour channels only and ignores alpha. The 1e-4 tolerance absorbs float rounding,
// so 0.5 and 0.50005 match while 0.5 and 0.501 do not.
bool SameColor(const engine::Color& a, const engine::Color& b) {
  return std::abs(a.r - b.r) < 1e-4f && std::abs(a.g - b.g) < 1e-4f && std::abs(a.b - b.b) < 1e-4f;
}

// Googletest builds a new fixture for each test, so each starts its own game and a bot killed in
// one test is alive in the next. SetUp must run in this order: the level is found only once its
// scene runs, and the bots only once they have joined. `bots` is a snapshot, so a bot that joins
// later is not in it.
class FightCues : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(game.StartGame());
    game.controller()->LoadPlayGroundScene("Lava");
    ASSERT_TRUE(game.RunUntilScene("Lava", 60));
    game.world.Frames(150);  // the first wave's bots join two seconds in
    level = Object::FindWithTag("LevelManager")->GetComponent<game::LevelManager>();
    player = Object::FindWithTag("Player");
    ASSERT_NE(player, nullptr);
    bots = engine::Object::FindGameObjectsWithTag("Bot");
    // The tests index bots[0] and bots[1] without checking, so a smaller first wave has to stop
    // here.
    ASSERT_GE(bots.size(), 2u);
    markers = game.engine().FindObjectOfType<game::BotMarkers>();
    ASSERT_NE(markers, nullptr);
  }
  // Matches by identity, not by name. The result points into the list that markers() exposes, so
  // read it before running more frames; the arrow test also turns it into an index by subtracting
  // the list's start. Null means the bot has no marker.
  const game::BotMarkers::Marker* MarkerOf(const Object& bot) {
    for (const auto& m : markers->markers()) {
      if (m.bot.get() == &bot) return &m;
    }
    return nullptr;
  }
  /// `ahead` metres along the camera's level heading and `right` metres to its right, on the
  /// ground the bot stands on.
  Vec3 FromCamera(const Object& bot, float ahead, float right) {
    // Needs a camera that is not looking straight up or down, since its flattened heading would
    // then have no length to normalise.
    const engine::Transform& cam = Object::FindWithTag("MainCamera")->transform();
    Vec3 f = cam.forward(), r = cam.right();
    // Flattened before normalising, so the camera's pitch does not shorten the distance. A forward
    // of (0, -0.6, 0.8) becomes (0, 0, 1), and 12 ahead is a full 12 on the ground rather than
    // 9.6.
    f.y = r.y = 0;
    const Vec3 at = cam.position() + glm::normalize(f) * ahead + glm::normalize(r) * right;
    return {at.x, bot.transform().position().y, at.z};
  }

  std::vector<Object*> Piles() {
    std::vector<Object*> piles;
    for (auto* p : game.engine().FindObjectsOfType<game::GoldPickup>())
      piles.push_back(&p->object());
    return piles;
  }

  // Declared before the pointers below, which own nothing: they refer to objects of this game and
  // are set by SetUp.
  testing_support::GameWorld game;
  game::LevelManager* level = nullptr;
  Object* player = nullptr;
  std::vector<Object*> bots;
  game::BotMarkers* markers = nullptr;
};

TEST_F(FightCues, BotProjectilesCarryTheRedRimAndThePlayersTheirOwnColours) {
  auto fireball =
      game.engine().resources().LoadShared<game::Spell>(content::SpellPath(SpellType::FIREBALL));
  ASSERT_NE(fireball, nullptr);
  player->GetComponent<game::Fighter>()->fireSpell(fireball.get(), Vec2{0, 0});
  auto* botFighter = bots[0]->GetComponent<game::Fighter>();
  botFighter->fireSpell(fireball.get(), Vec2{0, 0});
  int fromPlayer = 0, fromBots = 0;
  // Looks at every projectile in the scene, not just the two casts above, so the counts below are
  // lower bounds.
  for (game::Projectile* p : game.engine().FindObjectsOfType<game::Projectile>()) {
    const Object* owner = p->owner.get();
    // Without its caster a projectile cannot be assigned to a side, so it is left out of both
    // counts.
    if (owner == nullptr) continue;
    const bool hostile = owner->CompareTag("Bot");
    (hostile ? fromBots : fromPlayer) += 1;
    const auto effects = p->object().GetComponentsInChildren<engine::SpellEffect>();
    // An empty list would let the loop below pass without checking a colour.
    ASSERT_FALSE(effects.empty()) << p->object().name();
    for (const engine::SpellEffect* e : effects) {
      // Tests both directions at once: a bot's projectile must have the rim colour, and one from
      // any other caster must not.
      EXPECT_EQ(SameColor(e->accent, botFighter->hostileRim), hostile)
          << p->object().name() << " cast by " << owner->name();
    }
  }
  EXPECT_GE(fromPlayer, 1);
  EXPECT_GE(fromBots, 1);
}

TEST_F(FightCues, EveryHitFlashesWhereItLandsAndTheFrostNovaIsARingOnTheGround) {
  const engine::Resources& res = game.engine().resources();
  int hitEffects = 0;
  for (SpellType type : {SpellType::FIREBALL, SpellType::FROSTBOLT, SpellType::FROSTNOVA,
                         SpellType::LIGHTNING, SpellType::POISONBOLT, SpellType::METEOR,
                         SpellType::BLAST, SpellType::BLINK, SpellType::SHIELD}) {
    const std::string path = content::HitEffectTemplatePath(type);
    // An empty path means the spell has no hit effect of its own. The count after the loop keeps
    // this skip from hiding a general loss of effects.
    if (path.empty()) continue;
    ++hitEffects;
    Object& hit = engine::Instantiate(*res.LoadTemplate(path));
    bool flash = false;
    for (const engine::SpellEffect* e : hit.GetComponentsInChildren<engine::SpellEffect>()) {
      // One flash anywhere in the effect's hierarchy is enough; its other parts may be of other
      // kinds.
      flash = flash || e->kind == engine::EffectKind::Flash;
    }
    EXPECT_TRUE(flash) << path;
  }
  EXPECT_GE(hitEffects, 5);

  Object& nova =
      engine::Instantiate(*res.LoadTemplate(content::ProjectileTemplatePath(SpellType::FROSTNOVA)));
  const auto* ring = nova.GetComponent<engine::SpellEffect>();
  ASSERT_NE(ring, nullptr);
  EXPECT_EQ(ring->kind, engine::EffectKind::GroundRing);
  for (const engine::ParticleSystem* ps : nova.GetComponentsInChildren<engine::ParticleSystem>()) {
    EXPECT_LE(ps->main.startSize, 0.15f) << "the nova throws blobs over its ring";
  }
}

TEST_F(FightCues, TheHudNamesTheDoubleDamageBonusWhileItLasts) {
  Object& label = *game.engine().FindObjectOfType<game::PlayerHud>()->bonusLabel;
  // The label is read after a frame has run, here and after each pick, so the HUD has had an
  // update in which to react.
  game.world.Frames(1);
  EXPECT_FALSE(label.activeSelf());
  const auto pick = [&](game::BonusType bonus) {
    game::ParamDict params{{"bonusType", bonus}};
    game::EventManager::TriggerEvent(game::Events::UPGRADE_PICKED_UP, &params);
    game.world.Frames(1);
  };
  pick(game::BonusType::DOUBLE_DAMAGE);
  EXPECT_TRUE(label.activeSelf());
  EXPECT_NE(label.GetComponent<engine::Text>()->text.find("double damage"), std::string::npos);
  // The next bonus replaces it.
  pick(game::BonusType::HEALTH_RESTORE);
  EXPECT_FALSE(label.activeSelf());
}

struct ArrowCase {
  const char* name;
  float ahead, right;
  /// The way the arrow points on the screen (+y up), toward the edge it sits at.
  Vec2 way;
};

// With 12 ahead and 45 to the side, the bot is about 75 degrees off the camera's heading. The one
// behind the camera is expected at the bottom edge, hence a `way` of -y.
const ArrowCase kArrowCases[] = {
    {"FarRight", 12, 45, {1, 0}},
    {"FarLeft", 12, -45, {-1, 0}},
    {"BehindTheCamera", -12, 0, {0, -1}},
};

TEST_F(FightCues, BotsOutOfViewGetAnArrowAtTheEdgePointingTheirWay) {
  level->SetPaused(true);  // nobody moves while the markers are read
  for (const ArrowCase& c : kArrowCases) {
    SCOPED_TRACE(c.name);
    Object& away = *bots[0];
    // The control: a bot 22 straight ahead must get no marker in the same frame in which the other
    // gets its arrow.
    Object& inView = *bots[1];
    away.transform().SetPosition(FromCamera(away, c.ahead, c.right));
    inView.transform().SetPosition(FromCamera(inView, 22, 0));
    game.world.Frames(1);
    EXPECT_EQ(MarkerOf(inView), nullptr) << "a bot in view got an arrow";
    const game::BotMarkers::Marker* m = MarkerOf(away);
    ASSERT_NE(m, nullptr);
    EXPECT_TRUE(m->offScreen);
    EXPECT_FALSE(m->last);
    // For a unit direction, 0.7 allows about 45 degrees either side of the expected way.
    EXPECT_GT(glm::dot(m->direction, c.way), 0.7f);
    // On the screen itself (pixels from the bottom left): within 200 pixels of that edge.
    const std::size_t index = static_cast<std::size_t>(m - markers->markers().data());
    // Relies on the marker objects being children in the same order as the list, so the index of a
    // marker is also that of its child.
    const engine::Rect r =
        engine::ScreenRectOf(markers->object().transform().GetChild(index)->object());
    const Vec2 screen{static_cast<float>(engine::Screen::width()),
                      static_cast<float>(engine::Screen::height())};
    const Vec2 fromCentre = r.center() - screen * 0.5f;
    // Distance from the arrow's centre to the edge it should sit at. On a 1280 by 720 screen with
    // `way` (1, 0), a centre at x = 1200 gives 640 - 560 = 80. The abs keeps the half-size
    // positive for left and down; a negative result means the centre is past the edge.
    const float toEdge = glm::dot(screen * 0.5f, glm::abs(c.way)) - glm::dot(fromCentre, c.way);
    EXPECT_GE(toEdge, 0);
    EXPECT_LT(toEdge, 200);
  }
}

TEST_F(FightCues, TheLastBotOfAWaveIsMarkedOverItsHead) {
  Object& last = *bots.back();
  // Pauses only for the placement and its one frame; the level runs again between the two looks.
  const auto placeAndLook = [&] {
    level->SetPaused(true);  // nobody moves while the markers are read
    last.transform().SetPosition(FromCamera(last, 22, 0));
    game.world.Frames(1);
    level->SetPaused(false);
  };
  placeAndLook();
  EXPECT_EQ(MarkerOf(last), nullptr) << "one of several bots in view was marked";
  for (Object* bot : bots) {
    // No attacker is given, so these deaths are not credited to the player.
    if (bot != &last) bot->GetComponent<game::Health>()->DealDamage(1000, nullptr);
  }
  placeAndLook();
  const game::BotMarkers::Marker* m = MarkerOf(last);
  ASSERT_NE(m, nullptr);
  EXPECT_TRUE(m->last);
  EXPECT_FALSE(m->offScreen);
  // The bots just killed must not keep markers of their own.
  EXPECT_EQ(markers->markers().size(), 1u);
  Object& arrow = markers->object().transform().GetChild(0)->object();
  ASSERT_TRUE(arrow.activeSelf());
  const engine::Transform* label = arrow.transform().Find("Label");
  ASSERT_NE(label, nullptr);
  EXPECT_TRUE(label->object().activeInHierarchy());
  EXPECT_EQ(label->object().GetComponent<engine::Text>()->text, "Last bot");
  // Over the bot: the arrow points down at it from above its feet, inside the screen.
  const engine::Rect r = engine::ScreenRectOf(arrow);
  EXPECT_GT(r.center().x, 0);
  EXPECT_LT(r.center().x, static_cast<float>(engine::Screen::width()));
  // Nearly straight down: for a unit direction, within about 8 degrees.
  EXPECT_LT(m->direction.y, -0.99f);
}

TEST_F(FightCues, APlayersKillShowsPlusTenWhereTheGoldDropsAndTheFirstPileSaysHowToTakeIt) {
  const auto kill = [&](Object& bot) {
    // Read before the damage, because the bot may not outlive the blow.
    const Vec3 at = bot.transform().position();
    bot.GetComponent<game::Health>()->DealDamage(1000, player);
    return at;
  };
  const Vec3 drop = kill(*bots[0]);
  std::vector<Object*> gains;
  // No frame has run since the kill, so the label and the pile must be created during DealDamage
  // itself.
  for (auto* l : game.engine().FindObjectsOfType<game::FloatingLabel>())
    gains.push_back(&l->object());
  ASSERT_EQ(gains.size(), 1u);
  const auto texts = gains[0]->GetComponentsInChildren<engine::Text>();
  ASSERT_EQ(texts.size(), 1u);
  EXPECT_EQ(texts[0]->text, "+10");
  const Vec3 shown = gains[0]->transform().position();
  // Only the height may differ from the place of death; the label floats above it.
  EXPECT_NEAR(shown.x, drop.x, 1e-4f);
  EXPECT_NEAR(shown.z, drop.z, 1e-4f);
  EXPECT_GT(shown.y, drop.y);

  const auto piles = Piles();
  ASSERT_EQ(piles.size(), 1u);
  EXPECT_TRUE(piles[0]->transform().Find("CollectHint")->object().activeSelf());
  kill(*bots[1]);
  for (Object* pile : Piles()) {
    // The first pile is known by its address and rightly keeps its hint; only later piles must go
    // without.
    if (pile == piles[0]) continue;
    EXPECT_FALSE(pile->transform().Find("CollectHint")->object().activeSelf())
        << "every pile repeats the hint";
  }
  // It rises and goes.
  game.world.Frames(30);
  // The label must still exist after 30 frames and be gone after 90, so gains[0] is not to be used
  // beyond this check.
  EXPECT_GT(gains[0]->transform().position().y, shown.y);
  game.world.Frames(60);
  EXPECT_TRUE(game.engine().FindObjectsOfType<game::FloatingLabel>().empty());
}

}  // namespace
