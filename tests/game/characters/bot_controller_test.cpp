// BotController on a small arena: the wander rhythm and the three other heading changes, lava
// ticks with the burning effect, knock-back and stagger, walking speed, and the target search.
#include "game/characters/bot_controller.h"

#include "engine/anim/animator.h"
#include "engine/core/engine.h"
#include "engine/physics/terrain.h"
#include "game/level/level_manager.h"
#include "game/shell/general_utils.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "tests/game/characters/arena_fixture.h"

using engine::Vec3;
using game::BotController;
using game::LevelType;
using testing_support::Arena;
using testing_support::Heading;

namespace {

// Puts a bot in a small arena, runs a known stretch of time and reads its heading, position and
// public timers. Arena::Bot() gives it speed 0 and a wander count of 0, so it stays put until a
// test sets one of them or brings in an obstacle, lava, a push or a target. The wander count also
// tells which kind of turn happened, as some turns restart it and others do not. AngleBetween()
// folds a difference into 0 to 180, so 350 and 10 are 20 apart.
float AngleBetween(float a, float b) {
  float d = std::fmod(std::abs(a - b), 360.0f);
  return d > 180 ? 360 - d : d;
}

TEST(BotWander, FirstFrameFacesARandomHeadingThenEveryFourSeconds) {
  Arena arena;
  BotController* bot = nullptr;
  arena.Load([&](engine::Scene& s) {
    bot = &Arena::Bot(s, {0, 0, 0});
    // Infinity is past any wait, so the very first frame picks a heading and sets the count to 0.
    bot->timeSinceLastRotationChange = std::numeric_limits<float>::infinity();
  });
  arena.Frames(1);
  engine::Transform& t = bot->transform();
  EXPECT_NEAR(t.forward().y, 0, 1e-5);
  const float first = Heading(t);
  EXPECT_EQ(bot->timeSinceLastRotationChange, 0);

  arena.Run(3.9f);
  EXPECT_FLOAT_EQ(Heading(t), first) << "no change before RotationChangeTime";
  // 3.9 s and 0.2 s pass the 4 s mark, so the restarted count is near 0.1; without a turn it would
  // be 4.1.
  arena.Run(0.2f);
  EXPECT_LT(bot->timeSinceLastRotationChange, 0.2f) << "a new heading after 4 s";
}

TEST(BotWander, ObstacleAheadTurnsBetween90And269DegreesWithoutRestartingTheWander) {
  Arena arena;
  BotController* bot = nullptr;
  arena.Load([&](engine::Scene& s) {
    bot = &Arena::Bot(s, {0, 0, 0});
    Arena::Box(s, "Wall", {0, 1, 0.9f}, {4, 2, 0.2f});  // 0.8 ahead along +z
  });
  arena.Frames(1);
  const float before = Heading(bot->transform());
  arena.Run(0.1f);
  // A value well above 0 and below 4: a restart would show as a drop, and the wander cannot turn
  // the bot in the next 0.15 s.
  bot->timeSinceLastRotationChange = 1.0f;
  arena.Run(0.15f);  // the first check at 0.2 s
  const float turned = AngleBetween(Heading(bot->transform()), before);
  // AngleBetween() folds the turn, so 269 degrees reads as 91 and the whole range of turns lands
  // between 90 and 180. Only the lower bound needs a check.
  EXPECT_GE(turned, 90 - 1e-3f);
  EXPECT_GT(bot->timeSinceLastRotationChange, 1.0f) << "the obstacle turn keeps the count";
}

TEST(BotWander, NothingAheadKeepsTheHeading) {
  Arena arena;
  BotController* bot = nullptr;
  arena.Load([&](engine::Scene& s) {
    bot = &Arena::Bot(s, {0, 0, 0});
    Arena::Box(s, "FarWall", {0, 1, 1.6f}, {4, 2, 0.2f});  // beyond the 1-unit ray
  });
  // Covers several obstacle checks but ends well before the 4 s wander turn, which would change
  // the heading for another reason.
  arena.Run(1.0f);
  EXPECT_FLOAT_EQ(Heading(bot->transform()), 0);
}

// A bot walks along +x into a low box (below the obstacle ray) tagged as the row says.
struct BumpCase {
  const char* name;
  const char* tag;
  bool turns;
};

// The obstacle ray passes over the box, so the contact alone decides. Ground and lava are walked
// on all the time and must not count as bumps.
const BumpCase kBumpCases[] = {
    {"UntaggedTurnsAway", "Untagged", true},
    {"GroundNeverTurns", "Ground", false},
    {"LavaNeverTurns", "Lava", false},
};

class BotBump : public ::testing::TestWithParam<BumpCase> {};

TEST_P(BotBump, FacesStraightAwayAndRestartsTheWanderCount) {
  Arena arena;
  BotController* bot = nullptr;
  arena.Load([&](engine::Scene& s) {
    bot = &Arena::Bot(s, {0, 0, 0});
    bot->MoveSpeed = 2;
    bot->transform().SetRotation(engine::Euler(0, 90, 0));
    // Pressed against the box, never stepping onto it (lava underfoot would turn it).
    bot->GetComponent<engine::CharacterController>()->stepOffset = 0.05f;
    // The near face is at x = 1.1, so a body of radius 0.3 stops near x = 0.8. The 0.3 shift in z
    // makes "away from the centre" about 249 degrees rather than a plain about-turn to 270.
    Arena::Box(s, "Crate", {1.6f, 0.2f, 0.3f}, {1, 0.4f, 1}, GetParam().tag);
  });
  arena.Frames(1);
  // Lets a restart show. Even after all 90 frames the count is only 3.5, so no wander turn mixes
  // in.
  bot->timeSinceLastRotationChange = 2.0f;
  float heading = Heading(bot->transform());
  // Stops at the frame in which the heading changes, while the bot still stands where the bump
  // happened.
  for (int i = 0; i < 90 && AngleBetween(heading, 90) < 1; ++i) {
    arena.Frames(1);
    heading = Heading(bot->transform());
  }
  if (!GetParam().turns) {
    EXPECT_NEAR(heading, 90, 1e-3);
    EXPECT_GT(bot->timeSinceLastRotationChange, 3.0f);
    EXPECT_GT(bot->transform().position().x, 0.6f) << "it did reach the box";
    return;
  }
  // Away from the crate's centre, seen from where the bump happened.
  const Vec3 p = bot->transform().position();
  const Vec3 away{p.x - 1.6f, 0, p.z - 0.3f};
  // HeadingOf() may return a negative angle; AngleBetween() treats -111 and 249 as the same
  // heading.
  EXPECT_NEAR(AngleBetween(heading, engine::HeadingOf(away)), 0, 1e-2);
  EXPECT_LT(bot->timeSinceLastRotationChange, 0.1f);
}

INSTANTIATE_TEST_SUITE_P(Bot, BotBump, ::testing::ValuesIn(kBumpCases),
                         [](const auto& info) { return std::string(info.param.name); });

// Frames of 1/64 s add up exactly, so "more than 0.4 s" falls on a known frame.
constexpr float kLavaFrame = 1.0f / 64.0f;

// The bot starts in the middle of a slab from x = 3 to 7. No frame runs in SetUp(), so each test
// sees the first lava tick itself.
class BotLava : public ::testing::Test {
 protected:
  void SetUp() override {
    arena.Load([&](engine::Scene& s) {
      bot = &Arena::Bot(s, {5, 0, 0});
      Arena::Lava(s, 3, 7, -2, 2);
    });
  }
  // Used instead of arena.Frames(), whose 1/60 s steps would not add up exactly for the equality
  // checks on the timer.
  void Frames(int n) { arena.game.world.Frames(n, kLavaFrame); }
  // Changes x alone, keeping the bot's height: 5 is on the slab, -5 on the bare floor.
  void MoveTo(float x) {
    const Vec3 p = bot->transform().position();
    bot->transform().SetPosition({x, p.y, p.z});
  }
  bool Burning() { return bot->burningEffect->activeSelf(); }
  Arena arena;
  BotController* bot = nullptr;
};

// The damage timer starts at infinity, so the first frame on lava already ticks. From x = 5 the
// centre lies along -x, which is heading 270.
TEST_F(BotLava, FirstFrameOnLavaTicksBurnsAndFacesTheCentre) {
  Frames(1);
  EXPECT_TRUE(Burning());
  EXPECT_EQ(bot->timeSinceLastLavaDamage, 0);
  EXPECT_NEAR(Heading(bot->transform()), 270, 1e-3) << "toward the centre at the origin";
}

TEST_F(BotLava, TicksEachTimeMoreThanPointFourSecondsGatherOnLava) {
  Frames(1);  // the first tick
  std::vector<int> tickFrames;
  for (int f = 1; f <= 60; ++f) {
    Frames(1);
    // A timer of exactly 0 after a frame means the tick fell in that frame.
    if (bot->timeSinceLastLavaDamage == 0) tickFrames.push_back(f);
  }
  // 25 frames are 0.390625 s, 26 are 0.40625 s.
  EXPECT_EQ(tickFrames, (std::vector<int>{26, 52}));
}

TEST_F(BotLava, OffLavaTheTimerKeepsItsValueAndTheEffectEndsPointEightAfterTheLastTick) {
  Frames(11);  // a tick, then 10 frames on lava
  EXPECT_EQ(bot->timeSinceLastLavaDamage, 10 * kLavaFrame);
  MoveTo(-5);
  Frames(40);  // 50 frames, 0.78 s, after the tick
  EXPECT_TRUE(Burning());
  EXPECT_EQ(bot->timeSinceLastLavaDamage, 10 * kLavaFrame);
  // 52 frames are 0.8125 s, just past the 0.8 s of the effect. Its end is timed off the lava too,
  // while the damage timer stands still there.
  Frames(2);
  EXPECT_FALSE(Burning());
  // Back on lava the count goes on from 10 frames: 15 more stay at 0.390625 s, the 16th ticks.
  MoveTo(5);
  Frames(15);
  EXPECT_EQ(bot->timeSinceLastLavaDamage, 25 * kLavaFrame);
  EXPECT_FALSE(Burning());
  Frames(1);
  EXPECT_EQ(bot->timeSinceLastLavaDamage, 0);
  EXPECT_TRUE(Burning());
}

// Ticks come 26 frames apart, about 0.41 s, so each one renews the 0.8 s effect before it can end.
// 200 frames span several renewals.
TEST_F(BotLava, ContinuousTicksKeepTheEffectOn) {
  for (int i = 0; i < 200; ++i) {
    Frames(1);
    ASSERT_TRUE(Burning()) << "frame " << i;
  }
}

// Painted terrain lava: a terrain tagged "Ground" whose layer 2 is painted under the bot (or not),
// on a level of the row's type.
struct PaintedCase {
  const char* name;
  LevelType level;
  bool painted;
  bool burns;
};

// The same paint burns on RUINS and OASIS but not on LAVA and ICE. The last row shows that the
// terrain alone, without paint, does not burn.
const PaintedCase kPaintedCases[] = {
    {"RuinsPaintBurns", LevelType::RUINS, true, true},
    {"OasisPaintBurns", LevelType::OASIS, true, true},
    {"LavaLevelIgnoresPaint", LevelType::LAVA, true, false},
    {"IceLevelIgnoresPaint", LevelType::ICE, true, false},
    {"RuinsGroundDoesNotBurn", LevelType::RUINS, false, false},
};

class BotPaintedLava : public ::testing::TestWithParam<PaintedCase> {};

TEST_P(BotPaintedLava, BurnsOnlyOnLevelsWithPaintedLava) {
  const PaintedCase& c = GetParam();
  Arena arena;
  BotController* bot = nullptr;
  arena.Load([&](engine::Scene& s) {
    auto& host = s.CreateObject("Level");
    host.tag = "LevelManager";
    auto& level = host.AddComponent<game::LevelManager>();
    level.activeLevel = c.level;
    level.tutorialEnabled = false;
    auto& ground = s.CreateObject("Terrain");
    ground.tag = "Ground";
    // The terrain reaches from -10 to 10 in x and z and lies 0.2 above the arena floor, so the
    // ground under the bot is the terrain.
    ground.transform().SetPosition({-10, 0.2f, -10});
    auto& t = ground.AddComponent<engine::Terrain>(5, Vec3{20, 0, 20}, 4);
    t.SetLayers({{"Ground"}, {"Sand"}, {"Lava"}});
    // Layer 2 is "Lava" in the list above, and the circle has the bot's x and z as its centre.
    if (c.painted) t.PaintCircle(2, {2, 0, 2}, 1);
    ground.AddComponent<engine::TerrainCollider>();
    bot = &Arena::Bot(s, {2, 0.2f, 2});
  });
  arena.Frames(3);
  EXPECT_EQ(bot->burningEffect->activeSelf(), c.burns);
  // The damage timer stays at infinity until the first tick, so a finite value proves that damage
  // was dealt and not just the effect shown.
  EXPECT_EQ(std::isinf(bot->timeSinceLastLavaDamage), !c.burns) << "a lava tick";
}

INSTANTIATE_TEST_SUITE_P(Bot, BotPaintedLava, ::testing::ValuesIn(kPaintedCases),
                         [](const auto& info) { return std::string(info.param.name); });

// The bot walks along +z at 2 units per second, so a stagger shows as a halt and a push along x
// stays apart from the walking.
class BotImpact : public ::testing::Test {
 protected:
  void SetUp() override {
    arena.Load([&](engine::Scene& s) {
      bot = &Arena::Bot(s, {0, 0, 0});
      bot->MoveSpeed = 2;
    });
    arena.Frames(2);
  }
  Arena arena;
  BotController* bot = nullptr;
};

// Only the horizontal part of a push moves a bot. A vertical one leaves _impact at zero but still
// starts the stagger, which holds back the walking.
TEST_F(BotImpact, VerticalPushStaggersWithoutMoving) {
  const Vec3 before = bot->transform().position();
  bot->RpcAddImpact({0, 1, 0}, 60);
  EXPECT_TRUE(bot->isStaggerAnimInProgress);
  EXPECT_EQ(bot->_impact, Vec3(0));
  arena.Run(0.5f);
  EXPECT_NEAR(glm::length(bot->transform().position() - before), 0, 1e-4)
      << "no push and no walking while staggered";
}

TEST_F(BotImpact, HorizontalPushMovesItAndDecays) {
  const Vec3 before = bot->transform().position();
  bot->RpcAddImpact({-1, 0.5f, 0}, 60);
  // The y part is dropped before the direction is normalized: 60 over a mass of 3 gives the full
  // 20. Normalizing with y kept would leave about 17.9 in x.
  EXPECT_NEAR(bot->_impact.x, -20, 1e-4) << "horizontal, force / mass";
  EXPECT_EQ(bot->_impact.y, 0);
  arena.Frames(1);
  // One frame takes away 5/60 of the push, from 20 to about 18.3.
  EXPECT_NEAR(bot->_impact.x, -20 * (1 - 5 * testing_support::kFrame), 1e-3);
  arena.Run(2.0f);
  // 20 units per second decaying at 5 per second cover about 4 units in all.
  EXPECT_LT(bot->transform().position().x, before.x - 3);
  EXPECT_LT(glm::length(bot->_impact), 0.01f);
}

TEST_F(BotImpact, StaggerEndsAtTheClipEventOrAfterTheClipLengthAtMost) {
  bot->staggerMaxSeconds = 0.6f;
  bot->RpcAddImpact({0, 1, 0}, 1);
  arena.Run(0.2f);
  // Called directly, in place of the event at the end of the clip.
  bot->StaggerFinished();
  EXPECT_FALSE(bot->isStaggerAnimInProgress);

  bot->RpcAddImpact({0, 1, 0}, 1);
  // The second stagger has its own 0.6 s. It still holds after 0.5 s, although 0.7 s have passed
  // since the first one began.
  arena.Run(0.5f);
  EXPECT_TRUE(bot->isStaggerAnimInProgress);
  arena.Run(0.15f);
  EXPECT_FALSE(bot->isStaggerAnimInProgress) << "no end event: walking resumes after 0.6 s";
  const float z = bot->transform().position().z;
  arena.Run(0.5f);
  EXPECT_GT(bot->transform().position().z, z + 0.5f);
}

// Two slows take MoveSpeed from 2 to -4, and only the walking speed is held at 0. Were MoveSpeed
// itself held at 0, taking the slows back would give 6 instead of 2.
TEST_F(BotImpact, StackedSlowsStopTheBotAndRestoreItsSpeedExactly) {
  for (int modifier : {-3, -3}) bot->MoveSpeed += static_cast<float>(modifier);
  arena.Run(0.5f);
  const Vec3 p = bot->transform().position();
  arena.Run(0.5f);
  EXPECT_NEAR(bot->transform().position().z, p.z, 1e-4) << "never walks backwards";
  EXPECT_GE(bot->_speed, 0);
  for (int modifier : {-3, -3}) bot->MoveSpeed -= static_cast<float>(modifier);
  EXPECT_EQ(bot->MoveSpeed, 2.0f);
  arena.Run(1.0f);
  EXPECT_FLOAT_EQ(bot->_speed, 2.0f);
}

TEST(BotMove, WalksAheadAtMoveSpeedAndTheDummyStandsStill) {
  Arena arena;
  BotController* walker = nullptr;
  BotController* dummy = nullptr;
  arena.Load([&](engine::Scene& s) {
    walker = &Arena::Bot(s, {-5, 0, 0}, "Walker");
    walker->MoveSpeed = 2;
    dummy = &Arena::Bot(s, {5, 0, 0}, "Dummy");
  });
  arena.Run(3.0f);
  EXPECT_FLOAT_EQ(walker->_speed, 2.0f);
  // 3 s at 2 units per second would be 6; the bot falls a little short because it has to gather
  // speed first. The run also ends before the 4 s wander turn.
  EXPECT_NEAR(walker->transform().position().z, 5.6f, 0.3f);
  EXPECT_NEAR(walker->transform().position().y, 0.08f, 0.05f) << "resting on the floor";
  EXPECT_TRUE(walker->Grounded);
  const Vec3 d = dummy->transform().position();
  EXPECT_NEAR(glm::length(Vec3{d.x, 0, d.z} - Vec3{5, 0, 0}), 0, 1e-4f);
}

// Target search: rows place "Hitable" and other bodies around a bot at the origin.
struct TargetCase {
  const char* name;
  std::vector<Vec3> targets;        // offsets from the bot of "T0", "T1", ... on "Hitable"
  std::vector<Vec3> hiddenPlayers;  // on "HitablePlayer" (just cast a frost nova)
  int expected;                     // index into targets, -1 for none
};

// Both limits are tested. {1, 1, 1} lies exactly at the square root of 3 and is skipped, while {1,
// 1, 1.01} at about 1.738 counts. The bot's own body is on "Hitable" as well, and the "None" row
// shows that it is not chosen.
const TargetCase kTargetCases[] = {
    {"None", {}, {}, -1},
    {"ExactlySqrt3IsSkipped", {{1, 1, 1}}, {}, -1},
    {"JustBeyondSqrt3IsChosen", {{1, 1, 1.01f}, {6, 0, 0}}, {}, 0},
    {"ClosestWins", {{8, 0, 0}, {0, 0, -3}, {5, 0, 0}}, {}, 1},
    {"TieGoesToTheFirstFound", {{0, 0, 4}, {4, 0, 0}}, {}, 0},
    {"BeyondTwelveIsIgnored", {{12.5f, 0, 0}}, {}, -1},
    {"FrostNovaCasterIsInvisible", {{9, 0, 0}}, {{3, 0, 0}}, 0},
};

class BotTargets : public ::testing::TestWithParam<TargetCase> {};

TEST_P(BotTargets, ClosestHitableWithinTwelve) {
  const TargetCase& c = GetParam();
  Arena arena;
  BotController* bot = nullptr;
  std::vector<engine::Object*> targets;
  std::vector<engine::Object*> hidden;
  arena.Load([&](engine::Scene& s) {
    bot = &Arena::Bot(s, {0, 0, 0});
    for (std::size_t i = 0; i < c.targets.size(); ++i) {
      targets.push_back(&Arena::Target(s, "T" + std::to_string(i), {0, 0, 0}));
    }
    for (std::size_t i = 0; i < c.hiddenPlayers.size(); ++i) {
      hidden.push_back(&Arena::Target(s, "Player", {0, 0, 0}, "HitablePlayer"));
    }
  });
  // The bot first settles on the floor. The targets are then placed relative to where it really
  // stands, because the boundary rows need exact distances.
  arena.Frames(2);
  const Vec3 at = bot->transform().position();
  for (std::size_t i = 0; i < targets.size(); ++i) {
    targets[i]->transform().SetPosition(at + c.targets[i]);
  }
  for (std::size_t i = 0; i < hidden.size(); ++i) {
    hidden[i]->transform().SetPosition(at + c.hiddenPlayers[i]);
  }
  // No frame runs between the moves and the search, so the new positions have to be handed to the
  // physics world here.
  engine::Physics::SyncTransforms();
  engine::Collider* found = bot->getClosestEnemy();
  if (c.expected < 0) {
    EXPECT_EQ(found, nullptr);
  } else {
    ASSERT_NE(found, nullptr);
    EXPECT_EQ(&found->object(), targets[static_cast<std::size_t>(c.expected)]);
  }
}

INSTANTIATE_TEST_SUITE_P(Bot, BotTargets, ::testing::ValuesIn(kTargetCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(BotFire, RhythmIsDrawnPerBotAndFireFacesTheTarget) {
  Arena arena;
  BotController* bot = nullptr;
  arena.Load([&](engine::Scene& s) {
    bot = &Arena::Bot(s, {0, 0, 0});
    // About 8.5 units away, inside the search range of 12, and in direction (-1, 0, 1), which is
    // heading 315.
    Arena::Target(s, "Enemy", {-6, 0, 6});
  });
  arena.Frames(1);
  EXPECT_GE(bot->fireDelay, 2.0f);
  EXPECT_LE(bot->fireDelay, 4.0f);
  EXPECT_GE(bot->firePeriod, 4.0f);
  EXPECT_LE(bot->firePeriod, 5.0f);
  EXPECT_TRUE(bot->IsInvoking(&BotController::Fire));
  // Just past the first shot of this bot; the delay was drawn at random, so the wait is taken from
  // its own field.
  arena.Run(bot->fireDelay + 0.05f);
  EXPECT_NEAR(Heading(bot->transform()), 315, 1e-2);
}

TEST(GeneralUtilsLookAt, TurnsOnTheHorizontalPlaneOnly) {
  Arena arena;
  engine::Object* source = nullptr;
  engine::Object* target = nullptr;
  arena.Load([&](engine::Scene& s) {
    source = &s.CreateObject("Source");
    target = &s.CreateObject("Target");
  });
  struct Row {
    Vec3 target;
    float heading;
  };
  for (const Row& r : {Row{{3, 5, 3}, 45}, Row{{0, -2, -4}, 180}, Row{{-1, 0, 0}, 270}}) {
    target->transform().SetPosition(r.target);
    // The target comes first and the transform that turns comes second.
    game::GeneralUtils::LookAt(target->transform(), source->transform());
    EXPECT_NEAR(source->transform().forward().y, 0, 1e-5);
    EXPECT_NEAR(Heading(source->transform()), r.heading, 1e-3);
  }
  // Straight above: nothing horizontal to face.
  target->transform().SetPosition({0, 4, 0});
  game::GeneralUtils::LookAt(target->transform(), source->transform());
  // Only the level forward axis is checked here, as no heading is defined; a direction of zero
  // length must not tilt the source.
  EXPECT_NEAR(source->transform().forward().y, 0, 1e-5);
}

}  // namespace
