/*
 * Each late step picks the living bots that need a marker and draws the result. LateUpdate
 * projects the bots and fills mMarkers, Arrow hands out the object for an index, and Draw lays
 * that object out. Arrows pair with markers by index, not by bot, so one arrow may serve different
 * bots from frame to frame and Draw sets everything that depends on the marker. Arrows left over
 * are hidden and kept for later frames.
 */
#include "game/characters/bot_markers.h"

#include "engine/core/camera.h"
#include "engine/core/engine.h"
#include "engine/core/object.h"
#include "engine/core/scene.h"
#include "engine/ui/image.h"
#include "engine/ui/screen.h"
#include "engine/ui/text.h"
#include "engine/ui/ui_rect.h"
#include "game/characters/bot_controller.h"
#include "game/combat/health.h"
#include "game/core/tags.h"

#include <algorithm>
#include <cmath>
#include <string>

namespace game {

namespace {

// An arrow is a triangle of round dots (rows of 1 to 6 from the tip), so it can point any
// way with widgets that do not rotate.
constexpr int kRows = 6;
constexpr int kDots = kRows * (kRows + 1) / 2;
constexpr engine::Vec2 kLabelSize{240, 44};
constexpr char kDotSprite[] = "disc";
constexpr char kLabelName[] = "Label";
constexpr char kLastBotText[] = "Last bot";

// Adds the rectangle only when it is missing, so the same call builds a widget and resizes it
// every frame.
engine::UiRect& Rect(engine::Object& o, engine::Vec2 size) {
  auto* rect = o.GetComponent<engine::UiRect>();
  if (rect == nullptr) rect = &o.AddComponent<engine::UiRect>();
  rect->sizeDelta = size;
  return *rect;
}

}  // namespace

void BotMarkers::Start() { mCamera = engine::Object::FindWithTag(tags::kMainCamera); }

engine::Object& BotMarkers::Arrow(std::size_t index) {
  while (mArrows.size() <= index) {
    engine::Scene& scene = object().scene();
    engine::Object& arrow =
        scene.CreateObject("BotArrow" + std::to_string(mArrows.size()), &transform());
    Rect(arrow, {arrowSize, arrowSize});
    // The dots must be the first children, in this order: Draw reaches them by child index 0 to
    // 20, and the label by name.
    for (int i = 0; i < kDots; ++i) {
      engine::Object& dot = scene.CreateObject("Dot" + std::to_string(i), &arrow.transform());
      Rect(dot, {0, 0});
      dot.AddComponent<engine::Image>(kDotSprite).raycastTarget = false;
    }
    engine::Object& label = scene.CreateObject(kLabelName, &arrow.transform());
    Rect(label, kLabelSize);
    auto& text = label.AddComponent<engine::Text>(kLastBotText);
    text.fontSize = 32;
    text.alignment = engine::TextAnchor::MiddleCenter;
    text.raycastTarget = false;
    label.SetActive(false);
    mArrows.emplace_back(&arrow);
  }
  return *mArrows[index];
}

void BotMarkers::Draw(engine::Object& arrow, const Marker& marker) {
  Rect(arrow, {arrowSize, arrowSize}).anchoredPosition = marker.tip;
  const engine::Vec2 d = marker.direction;
  // A quarter turn from the direction, so it runs along the rows: (0, -1) gives (1, 0).
  const engine::Vec2 side{-d.y, d.x};
  const float step = arrowSize / kRows;
  const engine::Color color = marker.last ? lastBotColor : arrowColor;
  int dot = 0;
  for (int row = 0; row < kRows; ++row) {
    for (int k = 0; k <= row; ++k) {
      engine::Object& o = arrow.transform().GetChild(static_cast<std::size_t>(dot++))->object();
      // Dots overlap a little so the triangle reads as one shape.
      const float size = step * 1.6f;
      // Centres the row on the arrow's axis: with arrowSize 84 a step is 14, so row 2 has dots at
      // -14, 0 and 14, and lies 35 behind the tip.
      const float across = (static_cast<float>(k) - static_cast<float>(row) / 2) * step;
      const engine::Vec2 at = -d * (step * (static_cast<float>(row) + 0.5f)) + side * across;
      Rect(o, {size, size}).anchoredPosition = at;
      o.GetComponent<engine::Image>()->color = color;
    }
  }
  engine::Object& label = arrow.transform().Find(kLabelName)->object();
  if (label.activeSelf() != marker.last) label.SetActive(marker.last);
  if (marker.last) {
    // Behind the arrow's base, clear of it, so it stays inside the screen whichever way the
    // arrow points.
    const engine::Vec2 clear = kLabelSize * 0.5f + engine::Vec2{arrowSize * 1.1f};
    // Scaled per axis: at arrowSize 84 clear is (212.4, 114.4), so above a downward arrow the
    // label's lower edge is 92.4 from the tip, past the base at 84.
    Rect(label, kLabelSize).anchoredPosition = -d * clear;
    label.GetComponent<engine::Text>()->color = lastBotColor;
  }
  if (!arrow.activeSelf()) arrow.SetActive(true);
}

void BotMarkers::LateUpdate() {
  mMarkers.clear();
  engine::Object* cam = mCamera.get();
  if (cam == nullptr) {
    cam = engine::Object::FindWithTag(tags::kMainCamera);
    mCamera = cam;
  }
  // Gathered in full before any marker is made, because being the last bot depends on the final
  // count. A bot without Health is left out.
  std::vector<engine::Object*> living;
  for (BotController* bot : object().engine().FindObjectsOfType<BotController>()) {
    const Health* health = bot->GetComponent<Health>();
    if (health != nullptr && !health->isDead) living.push_back(&bot->object());
  }
  const engine::UiSpace space = engine::UiSpaceOf(object());
  // When this fails mMarkers stays empty, and the loop at the end hides every arrow.
  if (cam != nullptr && space.onScreen) {
    const engine::Camera* lens = cam->GetComponent<engine::Camera>();
    const auto w = static_cast<float>(engine::Screen::width());
    const auto h = static_cast<float>(engine::Screen::height());
    const engine::Vec2 half = space.rect.size() * 0.5f;
    // Where a point of the view lands in this object's units, from its centre.
    const auto own = [&](engine::Vec2 fromCentre) {
      const engine::Vec2 pixels{w / 2 + fromCentre.x * h / 2, h / 2 + fromCentre.y * h / 2};
      return space.FromScreen(pixels) - space.rect.center();
    };
    for (engine::Object* bot : living) {
      Marker m;
      m.bot = bot;
      m.last = living.size() == 1;
      const engine::Vec3 feet = bot->transform().position();
      engine::Vec2 body;
      const bool ahead = engine::WorldToScreenPoint(cam->transform(), lens,
                                                    feet + engine::Vec3{0, bodyHeight, 0}, body);
      const engine::Vec2 at = ahead ? own(body) : engine::Vec2{0, 0};
      m.offScreen = !ahead || std::abs(at.x) > half.x || std::abs(at.y) > half.y;
      if (m.offScreen) {
        // Behind the camera the point's sideways offset still gives its way across the screen.
        const engine::Vec2 way = ahead ? at : body;
        const float length = glm::length(way);
        // With almost no offset to follow, the arrow points straight down instead of dividing by
        // zero.
        m.direction = length > 1e-5f ? way / length : engine::Vec2{0, -1};
        // At least 1 on each axis, so a margin wider than half the rectangle cannot flip the tip
        // to the opposite side.
        const engine::Vec2 room = glm::max(half - engine::Vec2{edgeMargin}, engine::Vec2{1});
        const float tx = std::abs(m.direction.x) > 1e-5f ? room.x / std::abs(m.direction.x) : 1e9f;
        const float ty = std::abs(m.direction.y) > 1e-5f ? room.y / std::abs(m.direction.y) : 1e9f;
        // The nearer edge wins: with room (890, 470) and direction (0.6, 0.8), tx is about 1483
        // and ty 587.5, so the tip is (352.5, 470). The 1e9 stands for an edge the direction never
        // reaches.
        m.tip = m.direction * std::min(tx, ty);
      } else if (m.last) {
        engine::Vec2 head;
        // The body is in front of the camera, but this higher point may not be; the bot then gets
        // no marker this frame.
        if (!engine::WorldToScreenPoint(cam->transform(), lens,
                                        feet + engine::Vec3{0, markerHeight, 0}, head)) {
          continue;
        }
        m.direction = {0, -1};
        m.tip = own(head);
      } else {
        continue;
      }
      mMarkers.push_back(m);
    }
  }
  for (std::size_t i = 0; i < mMarkers.size(); ++i) Draw(Arrow(i), mMarkers[i]);
  for (std::size_t i = mMarkers.size(); i < mArrows.size(); ++i) {
    if (engine::Object* arrow = mArrows[i].get(); arrow != nullptr && arrow->activeSelf()) {
      arrow->SetActive(false);
    }
  }
}

}  // namespace game
