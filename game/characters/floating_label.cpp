/*
 * Collects the texts below its object once, schedules the object's destruction, then moves and
 * fades it by frame time.
 */
#include "game/characters/floating_label.h"

#include "engine/core/engine.h"
#include "engine/core/object.h"
#include "engine/ui/text.h"

#include <algorithm>

namespace game {

void FloatingLabel::Start() {
  for (engine::Text* text : object().GetComponentsInChildren<engine::Text>()) {
    mTexts.emplace_back(text);
  }
  engine::Destroy(object(), seconds);
}

void FloatingLabel::Update() {
  const float dt = object().engine().time().deltaTime();
  mAge += dt;
  transform().SetPosition(transform().position() + engine::Vec3{0, riseSpeed * dt, 0});
  // Full for the first half, then fading to nothing.
  const float alpha = std::clamp(2 * (1 - mAge / seconds), 0.0f, 1.0f);
  // With seconds at 1.2, alpha stays 1 until 0.6 s and is 0.5 at 0.9 s.
  for (const engine::Ref<engine::Text>& text : mTexts) {
    if (engine::Text* t = text.get()) t->color.a = alpha;
  }
}

}  // namespace game
