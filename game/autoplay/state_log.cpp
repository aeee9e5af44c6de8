/*
 * Builds a one-line picture of the session from what the scene holds at that moment. Update counts
 * casts in every frame, because a projectile's heading must be measured when it first appears, but
 * logs only once the wall clock has reached mNext. Line looks up the level, menu, player and
 * camera afresh on each call, so it keeps no pointers to them across scene changes. Both world
 * positions and the close button's centre end up as pixels from the top left.
 */
#include "game/autoplay/state_log.h"

#include "engine/core/camera.h"
#include "engine/core/console.h"
#include "engine/core/engine.h"
#include "engine/core/object.h"
#include "engine/core/scene.h"
#include "engine/ui/button.h"
#include "engine/ui/screen.h"
#include "engine/ui/ui_rect.h"
#include "game/characters/bot_controller.h"
#include "game/combat/health.h"
#include "game/combat/projectile.h"
#include "game/core/tags.h"
#include "game/level/level_manager.h"
#include "game/menus/menu_handler.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>
#include <numbers>

namespace game {

namespace {

/// Screen pixels from the top left of `world`, or "-" when it is not in front of the camera.
std::string OnScreen(const engine::Object* cam, const engine::Vec3& world) {
  engine::Vec2 p;
  if (cam == nullptr || !engine::WorldToScreenPoint(
                            cam->transform(), cam->GetComponent<engine::Camera>(), world, p)) {
    return "-";
  }
  const auto w = static_cast<float>(engine::Screen::width());
  const auto h = static_cast<float>(engine::Screen::height());
  char text[48];
  // The point is in half screen heights from the centre with y upward, so both axes scale by h /
  // 2. On a 1280 by 720 screen, 0.5 and 0.25 give 640 + 180 = 820 and 360 - 90 = 270.
  std::snprintf(text, sizeof text, "%.0f %.0f", w / 2 + p.x * h / 2, h / 2 - p.y * h / 2);
  return text;
}

/// ", ad close X Y" while an advertisement's close button takes a press, else ", ad -".
std::string AdClose() {
  const engine::Object* ad = engine::Object::Find("AdPlaceholder");
  const engine::Transform* close = ad != nullptr ? ad->transform().Find("Close") : nullptr;
  const auto* button = close != nullptr ? close->object().GetComponent<engine::Button>() : nullptr;
  if (button == nullptr || !button->IsInteractable()) return ", ad -";
  const engine::Vec2 c = engine::ScreenRectOf(close->object()).center();
  char text[48];
  // The rect's y grows upward from the bottom edge, hence the subtraction from the screen height.
  std::snprintf(text, sizeof text, ", ad close %.0f %.0f", c.x,
                static_cast<float>(engine::Screen::height()) - c.y);
  return text;
}

/// Degrees between the horizontal headings of `facing` and `to`, 0 to 180.
float DegreesOff(const engine::Vec3& facing, const engine::Vec3& to) {
  // The remainder wraps the difference into half a turn either way: headings of 170 and -170
  // degrees differ by -340, which becomes 20. Height plays no part.
  const float off = std::abs(std::remainder(std::atan2(to.x, to.z) - std::atan2(facing.x, facing.z),
                                            2 * std::numbers::pi_v<float>));
  return off * 180 / std::numbers::pi_v<float>;
}

}  // namespace

StateLog& StateLog::Install(engine::Engine& engine) {
  engine::Object& o = engine.scenes().GetActiveScene()->CreateObject("StateLog");
  engine::DontDestroyOnLoad(o);
  return o.AddComponent<StateLog>();
}

// Returns null when no living bot is left; bots without a Health are passed over too.
const engine::Object* StateLog::NearestBot(const engine::Vec3& at) const {
  const engine::Object* nearest = nullptr;
  float best = std::numeric_limits<float>::infinity();
  for (BotController* bot : object().engine().FindObjectsOfType<BotController>()) {
    const Health* health = bot->GetComponent<Health>();
    if (health == nullptr || health->isDead) continue;
    const float d = glm::length(bot->transform().position() - at);
    if (d < best) {
      best = d;
      nearest = &bot->object();
    }
  }
  return nearest;
}

void StateLog::CountCasts() {
  std::vector<const Projectile*> now;
  for (Projectile* p : object().engine().FindObjectsOfType<Projectile>()) {
    const engine::Object* owner = p->owner.get();
    if (owner == nullptr || !owner->CompareTag(tags::kPlayer)) continue;
    now.push_back(p);
    // Addresses are compared without being followed, so an entry whose projectile is gone does no
    // harm. The list is replaced each frame by the player's projectiles now in flight.
    if (std::find(mSeen.begin(), mSeen.end(), p) != mSeen.end()) continue;
    ++mCasts;
    // Measured in the frame of the cast, before the bot has moved on.
    const engine::Vec3 at = owner->transform().position();
    const engine::Object* bot = NearestBot(at);
    // The angle lies between the projectile's flight direction and the line from the player to the
    // bot. With no living bot it is -1, a value no real angle takes, which Line prints as "-".
    mCastOffBot = bot != nullptr
                      ? DegreesOff(p->transform().forward(), bot->transform().position() - at)
                      : -1;
  }
  mSeen = std::move(now);
}

std::string StateLog::Line() {
  engine::Engine& e = object().engine();
  const engine::Scene* scene = e.scenes().GetActiveScene();
  const LevelManager* level = e.FindObjectOfType<LevelManager>();
  const MenuHandler* menu = e.FindObjectOfType<MenuHandler>();
  const engine::Object* settings = menu != nullptr ? menu->m_SettingsMenu.get() : nullptr;
  const engine::Object* player = engine::Object::FindWithTag(tags::kPlayer);
  const engine::Object* cam = engine::Object::FindWithTag(tags::kMainCamera);

  char head[160];
  std::snprintf(head, sizeof head, "State: scene %s, paused %d, menu %d",
                scene != nullptr ? scene->name().c_str() : "-",
                level != nullptr && level->isPaused() ? 1 : 0,
                settings != nullptr && settings->activeInHierarchy() ? 1 : 0);
  // The first Play of a new profile offers the tutorial.
  const engine::Object* offer = engine::Object::Find("TutorialPrompt");
  std::string line = head + std::string(", offer ") + (offer != nullptr ? "1" : "0") + AdClose();
  char casts[64];
  if (mCastOffBot < 0) {
    std::snprintf(casts, sizeof casts, ", casts %d, last cast off bot -", mCasts);
  } else {
    std::snprintf(casts, sizeof casts, ", casts %d, last cast off bot %.0f", mCasts, mCastOffBot);
  }
  // Without a player there is no position to measure from, so the line ends here and both
  // on-screen entries are left out.
  if (player == nullptr) return line + ", player -" + casts;

  const engine::Vec3 at = player->transform().position();
  char where[64];
  std::snprintf(where, sizeof where, ", player %.2f %.2f %.2f", at.x, at.y, at.z);
  line += where;
  line += casts;
  // The projected point is one unit above the object's position, for the player here and for the
  // bot below.
  line += ", player on screen " + OnScreen(cam, at + engine::Vec3{0, 1, 0});
  const engine::Object* nearest = NearestBot(at);
  return line + ", bot on screen " +
         (nearest != nullptr
              ? OnScreen(cam, nearest->transform().position() + engine::Vec3{0, 1, 0})
              : std::string("-"));
}

void StateLog::Update() {
  CountCasts();
  // The steady clock runs on while game time stands still and does not jump when the system time
  // is changed.
  const auto now = std::chrono::steady_clock::now();
  if (now < mNext) return;
  // Counted from now rather than from the missed due time, so a long frame delays the next line
  // instead of causing a burst. A period of 0.25 gives 250 ms.
  mNext = now + std::chrono::milliseconds(static_cast<int>(periodSeconds * 1000));
  engine::Debug::Log(Line());
}

}  // namespace game
