/*
 * Runs a slider in which item i of n sits at i / (n - 1) on the scroll bar. scroll_pos is the
 * place the slider settles around, and Update derives btnNumber, the centred item, from it. While
 * the pointer is held scroll_pos follows the bar; after release the bar eases to the nearest item.
 * WhichBtnClicked sets both values itself and starts a glide through runIt. currLevelHandler must
 * come first, since a tap on the centred item loads currLevel.
 */
#include "game/menus/swipe.h"

#include "engine/core/engine.h"
#include "engine/ui/ui.h"
#include "game/shell/auto_host_client.h"

#include <algorithm>
#include <cctype>
#include <limits>

namespace game {
namespace {

bool SameLetters(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           // The casts matter: tolower is undefined for a negative char.
           return std::tolower(static_cast<unsigned char>(x)) ==
                  std::tolower(static_cast<unsigned char>(y));
         });
}

float Lerp(float a, float b, float t) { return a + (b - a) * std::clamp(t, 0.0f, 1.0f); }

}  // namespace

void Swipe::Start() {
  for (engine::Transform* item : transform().children()) {
    engine::Transform* lock = item->Find("Lock");
    if (lock == nullptr) continue;
    // Items that match no owned level keep the lock and button state the scene gave them.
    for (LevelType level : AutoHostClient::PlayerLevels()) {
      if (!SameLetters(ToString(level), item->object().name())) continue;
      lock->object().SetActive(false);
      if (auto* button = item->object().GetComponent<engine::Button>()) button->interactable = true;
    }
  }
}

void Swipe::Update() {
  const auto& items = transform().children();
  const int n = static_cast<int>(items.size());
  pos.assign(n, 0);
  if (n == 0) return;
  // One item is the nearest to every position: an unbounded window instead of 1 / 0.
  const float d = n > 1 ? 1.0f / static_cast<float>(n - 1) : std::numeric_limits<float>::infinity();
  for (int i = 0; i < n; ++i) pos[i] = n > 1 ? d * static_cast<float>(i) : 0;
  // Three items give d = 0.5 and positions 0, 0.5 and 1, so 0.6 lies within item 1's window of
  // 0.25 to 0.75. The bounds are exclusive: at exactly 0.25 no item matches and btnNumber stays as
  // it was.
  auto within = [&](int i) { return pos[i] - d / 2 < scroll_pos && scroll_pos < pos[i] + d / 2; };

  engine::Scrollbar* bar = scrollbar.get();
  const float dt = object().engine().time().deltaTime();
  if (runIt) {
    GecisiDuzenle(d, pos, takeTheBtn.get());
    time += dt;
    if (time > 1.0f) {
      time = 0;
      runIt = false;
    }
  }

  if (engine::UiSystem::Get().input().IsPointerHeld()) {
    if (bar != nullptr) scroll_pos = bar->value();
  } else if (bar != nullptr) {
    for (int i = 0; i < n; ++i) {
      // Covers a tenth of the remaining way each frame: from 0 towards 0.5 the bar goes to 0.05,
      // then 0.095.
      if (within(i)) bar->SetValue(bar->value() + (pos[i] - bar->value()) * 0.1f);
    }
  }

  for (int i = 0; i < n; ++i) {
    if (!within(i)) continue;
    btnNumber = i;
    for (int j = 0; j < n; ++j) {
      engine::Transform& t = *items[j];
      // Sizes ease in the same way: an item at 0.7 that becomes centred grows to 0.73, then 0.757.
      const float target = j == i ? 1.0f : 0.7f;
      const engine::Vec3 s = t.localScale();
      t.SetLocalScale({Lerp(s.x, target, 0.1f), Lerp(s.y, target, 0.1f), 0});
    }
  }
}

void Swipe::GecisiDuzenle(float distance, const std::vector<float>& positions,
                          engine::Button* /*btn*/) {
  engine::Scrollbar* bar = scrollbar.get();
  // btnNumber indexes positions below, so it is checked against their count first.
  if (bar == nullptr || btnNumber < 0 || btnNumber >= static_cast<int>(positions.size())) return;
  const float dt = object().engine().time().deltaTime();
  for (float p : positions) {
    if (p - distance / 2 < scroll_pos && scroll_pos < p + distance / 2) {
      bar->SetValue(Lerp(bar->value(), positions[btnNumber], dt));
    }
  }
}

void Swipe::currLevelHandler(const std::string& level) { currLevel = level; }

int Swipe::ItemIndexOf(const engine::Button& btn) const {
  const auto& items = transform().children();
  for (std::size_t i = 0; i < items.size(); ++i) {
    // The button may be the item itself or lie anywhere beneath it.
    if (btn.transform().IsChildOf(*items[i]) || &btn.transform() == items[i]) {
      return static_cast<int>(i);
    }
  }
  return -1;
}

void Swipe::WhichBtnClicked(engine::Button& btn) {
  const int k = ItemIndexOf(btn);
  if (k < 0) return;
  if (k == btnNumber) {
    if (AutoHostClient* host = AutoHostClient::_instance()) host->LoadPlayGroundScene(currLevel);
    return;
  }
  btnNumber = k;
  takeTheBtn = &btn;
  // A tap during a glide gives the new target a full second.
  time = 0;
  const auto& items = transform().children();
  const int n = static_cast<int>(items.size());
  // Update recomputes btnNumber from scroll_pos, so without this the old item would become the
  // centred one again. Item 1 of 5 gives 0.25.
  scroll_pos = n > 1 ? static_cast<float>(k) / static_cast<float>(n - 1) : 0;
  runIt = true;
}

}  // namespace game
