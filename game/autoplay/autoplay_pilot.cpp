#include "game/autoplay/autoplay_pilot.h"

#include "engine/core/engine.h"
#include "engine/core/object.h"
#include "engine/core/portable_math.h"
#include "engine/core/random.h"
#include "engine/physics/physics_world.h"
#include "engine/ui/joystick.h"
#include "game/characters/joystick_binding.h"
#include "game/combat/gold_pickup.h"
#include "game/combat/health.h"
#include "game/combat/projectile.h"
#include "game/core/layer_names.h"
#include "game/core/spell.h"
#include "game/core/tags.h"

#include <cmath>
#include <limits>

namespace game {
namespace {

using engine::Vec2;
using engine::Vec3;

Vec3 Flat(Vec3 v) { return {v.x, 0, v.z}; }

Vec3 FlatDirection(Vec3 v) {
  v = Flat(v);
  const float len = glm::length(v);
  return len > 1e-5f ? v / len : Vec3{0};
}

/// How far the driver sees bots, and gold piles and projectiles.
constexpr float kSightRange = 45;
constexpr float kGoldSightRange = 15;

/// About how fast a bolt flies, in units a second: what the driver leads a moving bot by.
constexpr float kBoltSpeed = 9.5f;

/// What spells hit (every character but one hidden by a frost nova), and what stands in a shot's
/// way (all but the characters).
constexpr engine::LayerMask kHitableMask = layers::Bit(layers::kHitable);
constexpr engine::LayerMask kObstacles = engine::kDefaultRaycastLayers & ~layers::kCharactersMask;

/// Half the side of the square the driver keeps to (the arenas are 64 units across).
constexpr float kStayWithin = 24;

}  // namespace

void AutoplayPilot::NewLevel() {
  mSticks.clear();
  mMove = nullptr;
  mHeld = nullptr;
  mCamera = engine::Object::FindWithTag(tags::kMainCamera);
  mTutorialTarget = engine::Object::Find("LowPolySphere");
}

void AutoplayPilot::FindSticksWhileMissing(engine::Engine& engine) {
  if ((!mMove || mSticks.empty()) && engine.time().frameCount() % 30 == 0) FindSticks(engine);
}

void AutoplayPilot::LetGo() {
  if (mMove) mMove->EndDrag();
  if (engine::Joystick* held = mHeld.get()) held->EndDrag();
  mHeld = nullptr;
  mPush = Vec2{0, 0};
}

void AutoplayPilot::Play(engine::Engine& engine, engine::Object& player, engine::Random& random) {
  const float dt = engine.time().deltaTime();
  // Behind a rock the circling keeps its way round until the bot is in sight again.
  if (!mBlocked) mStrafeSwitchIn -= dt;
  if (mStrafeSwitchIn <= 0) {
    mStrafeSign = random.value() < 0.5f ? -1.0f : 1.0f;
    mStrafeSwitchIn = random.Range(1.5f, 3.5f);
  }
  if (--mLookIn <= 0) {
    Look(player);
    mLookIn = 6;
  }
  float botDistance = 0;
  engine::Object* bot = NearestBot(player.transform().position(), botDistance);
  mBlocked = bot != nullptr && !InSight(player, *bot);
  // How the nearest bot moves, as an eye follows it: smoothed over a few frames.
  if (bot != nullptr && bot == mTarget.get() && dt > 0) {
    const Vec3 v = Flat(bot->transform().position() - mTargetLast) / dt;
    mTargetVelocity += (v - mTargetVelocity) * 0.2f;
  } else {
    mTargetVelocity = Vec3{0};
  }
  mTarget = bot;
  if (bot != nullptr) mTargetLast = bot->transform().position();
  // A thumb on the movement stick corrects its push about twenty times a second.
  if (--mSteerIn <= 0) {
    Steer(player, bot, botDistance);
    mSteerIn = 3;
  }
  Cast(player, bot, botDistance, random, dt);
}

float AutoplayPilot::CameraHeading() const {
  return mCamera ? mCamera->transform().eulerAngles().y : 0.0f;
}

void AutoplayPilot::Look(const engine::Object& player) {
  // What the driver sees is refreshed a few times a second, as a person glances round; the
  // positions of what it saw are read every frame. It looks round itself (physics queries), never
  // through the whole scene.
  const Vec3 pos = player.transform().position();
  engine::PhysicsWorld& world = engine::Physics::world();
  mBots.clear();
  world.OverlapSphere(pos, kSightRange, mSeen, kHitableMask,
                      engine::QueryTriggerInteraction::Ignore);
  for (engine::Collider* c : mSeen) {
    if (c->object().CompareTag(tags::kBot))
      mBots.push_back({&c->object(), c->GetComponent<Health>()});
  }
  mGold.clear();
  mIncoming = false;
  const Vec3 chest = pos + Vec3{0, 1, 0};
  world.OverlapSphere(pos, kGoldSightRange, mSeen, engine::kAllLayers,
                      engine::QueryTriggerInteraction::Collide);
  for (engine::Collider* c : mSeen) {
    engine::Object& o = c->object();
    if (auto* gold = o.GetComponent<GoldPickup>()) mGold.push_back(gold);
    const auto* p = o.GetComponent<Projectile>();
    if (p == nullptr || p->owner.get() == &player) continue;
    const Vec3 to = chest - o.transform().position();
    const float d = glm::length(to);
    if (d < 5 && d > 1e-3f && glm::dot(o.transform().forward(), to / d) > 0.8f) mIncoming = true;
  }
}

Vec2 AutoplayPilot::StickFor(float heading) const {
  const float a = glm::radians(heading - CameraHeading());
  return {engine::Sin(a), engine::Cos(a)};
}

void AutoplayPilot::FindSticks(engine::Engine& engine) {
  mSticks.clear();
  mMove = nullptr;
  for (JoystickBinding* b : engine.FindObjectsOfType<JoystickBinding>()) {
    auto* stick = b->GetComponent<engine::Joystick>();
    if (stick == nullptr) continue;
    if (b->role == JoystickBinding::Role::Move) {
      mMove = stick;
    } else if (b->spell != nullptr) {
      mSticks.push_back({b, stick});
    }
  }
}

engine::Object* AutoplayPilot::NearestBot(const Vec3& from, float& outDistance) const {
  engine::Object* best = nullptr;
  outDistance = std::numeric_limits<float>::infinity();
  for (const SeenBot& seen : mBots) {
    engine::Object* bot = seen.bot.get();
    if (bot == nullptr || !bot->activeInHierarchy()) continue;
    if (const Health* h = seen.health.get(); h != nullptr && h->isDead) continue;
    const float d = glm::length(Flat(bot->transform().position() - from));
    if (d < outDistance) {
      outDistance = d;
      best = bot;
    }
  }
  return best;
}

engine::Object* AutoplayPilot::NearestGold(const Vec3& from, float& outDistance) const {
  engine::Object* best = nullptr;
  outDistance = std::numeric_limits<float>::infinity();
  for (const engine::Ref<GoldPickup>& ref : mGold) {
    const GoldPickup* gold = ref.get();
    if (gold == nullptr || gold->isTaken()) continue;
    const float d = glm::length(Flat(gold->transform().position() - from));
    if (d < outDistance) {
      outDistance = d;
      best = &gold->object();
    }
  }
  return best;
}

Vec3 AutoplayPilot::Lead(const engine::Object& player, const engine::Object& bot) const {
  const Vec3 at = bot.transform().position();
  const float flight = glm::length(Flat(at - player.transform().position())) / kBoltSpeed;
  return at + mTargetVelocity * std::min(flight, 1.5f);
}

bool AutoplayPilot::InSight(const engine::Object& player, const engine::Object& bot) const {
  const Vec3 from = player.transform().position() + Vec3{0, 1, 0};
  const Vec3 to = bot.transform().position() + Vec3{0, 1, 0};
  // Only what is not a character stands in the way.
  return !engine::Physics::Raycast(from, to - from, glm::length(to - from), kObstacles,
                                   engine::QueryTriggerInteraction::Ignore);
}

bool AutoplayPilot::OnLava(const Vec3& at) const {
  engine::RaycastHit hit;
  return engine::Physics::Raycast(at + Vec3{0, 1, 0}, {0, -1, 0}, 3, kObstacles, hit) &&
         hit.object().CompareTag(tags::kLava);
}

void AutoplayPilot::Steer(engine::Object& player, engine::Object* bot, float botDistance) {
  engine::Joystick* move = mMove.get();
  if (move == nullptr) return;
  const Vec3 pos = player.transform().position();
  Vec3 dir{0};
  float goldDistance = 0;
  engine::Object* gold = NearestGold(pos, goldDistance);
  if (engine::Object* sphere = mTutorialTarget.get(); sphere != nullptr && bot == nullptr) {
    dir = FlatDirection(sphere->transform().position() - pos);  // the tutorial's first step
  } else if (gold != nullptr && (bot == nullptr || botDistance > preferredMax)) {
    dir = FlatDirection(gold->transform().position() - pos);
  } else if (bot != nullptr) {
    const Vec3 away = FlatDirection(pos - bot->transform().position());
    if (mBlocked) {
      // Round the obstacle, closing in when far: a shot needs a clear line.
      dir = FlatDirection(Vec3{-away.z, 0, away.x} * mStrafeSign -
                          away * (botDistance > preferredMin ? 0.5f : 0.0f));
    } else if (botDistance < preferredMin) {
      dir = away;
    } else if (botDistance > preferredMax) {
      dir = -away;
    } else {
      dir = Vec3{-away.z, 0, away.x} * mStrafeSign;  // circle round it
    }
  } else if (glm::length(Flat(pos)) > 8) {
    dir = FlatDirection(-pos);
  }
  // Keep off the rim: the farther out, the harder it pulls back in.
  const float out = std::max(std::abs(pos.x), std::abs(pos.z));
  if (out > kStayWithin) dir = FlatDirection(dir + FlatDirection(-pos) * ((out - kStayWithin) / 2));

  if (glm::length(dir) < 0.5f) {
    move->EndDrag();
    mPush = Vec2{0, 0};
    return;
  }
  // Walk round lava rather than into it, but for a quick grab of gold lying close by on it.
  const bool grabbing =
      gold != nullptr && goldDistance < 3 && (bot == nullptr || botDistance > preferredMax);
  for (int turn = 0; !grabbing && turn < 4 && OnLava(pos + dir * 1.5f); ++turn) {
    dir = turn == 1 ? -dir : Vec3{-dir.z, 0, dir.x} * mStrafeSign;
  }
  // The stick keeps reporting its last push; it is moved again only when the push changes.
  const Vec2 push = StickFor(engine::HeadingOf(dir));
  if (!move->isDragging() || glm::length(push - mPush) > 0.03f) {
    move->DragOffset(push);
    mPush = push;
  }
}

void AutoplayPilot::Cast(engine::Object& player, engine::Object* bot, float botDistance,
                         engine::Random& random, float dt) {
  if (engine::Joystick* held = mHeld.get()) {
    if (--mHeldFrames > 0) {
      // The thumb follows the bot while aiming, ahead of it by the bolt's flight.
      if (mHeldBolt && bot != nullptr && bot == mTarget.get()) {
        mHeldAim = StickFor(engine::HeadingOf(Lead(player, *bot) - player.transform().position()));
      }
      held->DragOffset(mHeldAim);
      return;
    }
    held->EndDrag();
    mHeld = nullptr;
    return;
  }
  mNextCastIn -= dt;
  if (mNextCastIn > 0 || bot == nullptr || botDistance > castRange) return;

  const Vec3 pos = player.transform().position();
  const Vec3 toBot = FlatDirection(bot->transform().position() - pos);
  const bool threatened = botDistance < threatDistance || mIncoming;
  std::vector<Stick*> ready;
  for (Stick& s : mSticks) {
    engine::Joystick* j = s.joystick.get();
    JoystickBinding* b = s.binding.get();
    if (j == nullptr || b == nullptr || b->spell == nullptr || !j->IsInteractable()) continue;
    const SpellType type = b->spell->spellType;
    const bool defensive = type == SpellType::SHIELD || type == SpellType::BLINK;
    // A burst round the caster only strikes what is already close: an answer to a bot up
    // close as good as a shield, and wasted on one farther off.
    const float reach = type == SpellType::BLAST       ? blastReach
                        : type == SpellType::FROSTNOVA ? frostNovaReach
                                                       : 0.0f;
    if (reach > 0) {
      if (botDistance > reach) continue;
    } else if (defensive != threatened) {
      continue;
    }
    // A blink goes along the facing: only once walking away has turned the character round.
    if (type == SpellType::BLINK && glm::dot(player.transform().forward(), toBot) > -0.7f) {
      continue;
    }
    // A projectile would only hit the rock in between; a meteor falls from above.
    if (mBlocked && b->role != JoystickBinding::Role::AreaSpell && !defensive && reach == 0) {
      continue;
    }
    // A meteor this close would fall on the caster too.
    if (type == SpellType::METEOR && botDistance < 2.5f) continue;
    ready.push_back(&s);
  }
  if (ready.empty()) return;
  Stick& pick = *ready[static_cast<std::size_t>(random.Range(0, static_cast<int>(ready.size())))];
  mNextCastIn = random.Range(0.3f, 1.0f);
  engine::Joystick& stick = *pick.joystick;
  const SpellType type = pick.binding->spell->spellType;
  if (type == SpellType::SHIELD || type == SpellType::BLINK) {
    stick.Click();  // along the facing
    return;
  }
  const float heading = engine::HeadingOf(toBot);
  if (pick.binding->role == JoystickBinding::Role::AreaSpell) {
    // The handle's travel (50 UI units) is 50 / 12 units on the ground.
    mHeldAim = StickFor(heading) * std::min(botDistance * 12 / 50, 1.0f);
  } else {
    // Toward where the bolt should fly (the stick reports it reversed, as the cast wants).
    mHeldAim = StickFor(engine::HeadingOf(Lead(player, *bot) - pos));
  }
  mHeldBolt = pick.binding->role != JoystickBinding::Role::AreaSpell;
  stick.DragOffset(mHeldAim);
  mHeld = &stick;
  mHeldFrames = random.Range(aimFramesMin, aimFramesMax + 1);
}

}  // namespace game
