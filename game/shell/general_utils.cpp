/*
 * Supplies the server address, time-outs, task pool and device id that ServerRequests takes as
 * arguments, drawing them from the current engine and the AutoHostClient instance. Telemetry is
 * held, dropped or sent according to that controller's link state, and FinishTelemetry settles the
 * state at exit before it waits for background work. The shirt helpers meet in DressShirt:
 * updateColor writes the profile key that DressStoredShirt later reads back.
 */
#include "game/shell/general_utils.h"

#include "engine/core/engine.h"
#include "engine/core/transform.h"
#include "engine/platform/avatar.h"
#include "engine/platform/color_picker.h"
#include "game/core/spell.h"
#include "game/shell/auto_host_client.h"
#include "game/shell/constants.h"
#include "game/shell/settings.h"

#include <algorithm>
#include <chrono>
#include <thread>

// [SECTION] Server requests
// [SECTION] Profile helpers

namespace game {

// [SECTION] Server requests

ServerEndpoint GeneralUtils::Server() {
  const Settings& settings = engine::Engine::current().App<Settings>();
  return {Constants::SERVER_ADDRESS(), settings.BlockingHttp(), settings.BackgroundHttp()};
}

void GeneralUtils::SendLogInfo(LogInfo logInfo) {
  AutoHostClient* controller = AutoHostClient::_instance();
  if (controller == nullptr) return;
  // Tested before isOnline, so that an entry logged while the set-up is unanswered is held instead
  // of being dropped as offline.
  if (controller->linkPending()) return controller->HoldTelemetry(std::move(logInfo));
  if (!controller->isOnline) return;
  // Read here rather than in the task: the task must not touch the scene from its thread.
  ServerRequests::SendLogInfo(engine::Engine::current().tasks(), Server(), std::move(logInfo),
                              controller->deviceId, AutoHostClient::region());
}

std::optional<std::string> GeneralUtils::GET(std::string_view url) {
  return ServerRequests::GET(Server(), url);
}

void GeneralUtils::GetAsync(std::string url,
                            std::function<void(std::optional<std::string> body)> answered) {
  engine::Engine& e = engine::Engine::current();
  ServerRequests::GetAsync(e.tasks(), e.mainThreadShared(), Server(), std::move(url),
                           std::move(answered));
}

void GeneralUtils::sendLog(std::string_view data) { ServerRequests::sendLog(Server(), data); }

void GeneralUtils::FinishTelemetry() {
  engine::Engine& e = engine::Engine::current();
  // A budget of 5000 ms is cut to 2000; a negative one becomes 0, which skips the wait loop below.
  const auto budget = std::clamp(e.App<Settings>().exitBudget, std::chrono::milliseconds(0),
                                 std::chrono::milliseconds(2000));
  const auto deadline = std::chrono::steady_clock::now() + budget;
  // A run may end before the server link's set-up answers (a short headless run always does):
  // its answer is awaited within the budget, so the telemetry it holds still goes out.
  AutoHostClient* controller = AutoHostClient::_instance();
  // This loop occupies the main thread, so it must drain the queue itself for main-thread
  // callbacks to run. The controller is fetched again after each pass because such a callback may
  // have changed the instance.
  while (controller != nullptr && controller->linkPending() &&
         std::chrono::steady_clock::now() < deadline) {
    e.mainThread().Drain();
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
    controller = AutoHostClient::_instance();
  }
  // Past the deadline the missing answer is reported as a failure, so the link no longer counts as
  // pending.
  if (controller != nullptr && controller->linkPending()) {
    controller->OnLinkAnswered("the server link's set-up did not answer before the exit");
  }
  // The closing handshake waits for the server as telemetry does: begun first, the two waits
  // overlap instead of adding up.
  AutoHostClient::link().BeginClose();
  // Only the time left is passed on: if the link took 1500 of 2000 ms, 500 remain. The max turns
  // an overrun into 0 rather than a negative wait.
  ServerRequests::FinishBackground(std::max(std::chrono::duration_cast<std::chrono::milliseconds>(
                                                deadline - std::chrono::steady_clock::now()),
                                            std::chrono::milliseconds(0)));
}

std::string GeneralUtils::RandomString(int length) {
  static constexpr std::string_view kChars = "ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
  engine::Random& random = engine::Engine::current().random();
  std::string out;
  for (int i = 0; i < length; ++i) {
    // The bound passed is 36, the number of characters, so this relies on Range excluding its
    // upper end; the last valid index is 35.
    out += kChars[static_cast<std::size_t>(random.Range(0, static_cast<int>(kChars.size())))];
  }
  return out;
}

// [SECTION] Profile helpers

bool GeneralUtils::IsSpellPurchased(const Spell* spell) {
  if (spell == nullptr) return false;
  const auto& owned = AutoHostClient::PlayerSpells();
  return std::find(owned.begin(), owned.end(), spell->spellType) != owned.end();
}

void GeneralUtils::DressShirt(const engine::Color& color, engine::Avatar& avatar,
                              bool forceUpdate) {
  engine::ColorRecord record;
  // Only the first channel follows `color`, and its second value has 0 in place of the alpha; the
  // other two are the same for every shirt.
  record.channels = {
      {color, {color.r, color.g, color.b, 0}},
      {engine::Color::White(), {0, 0, 0, 0}},
      {engine::Color::White(), {0, 0, 0, 0.435f}},
  };
  avatar.SetColor("Shirt", std::move(record), false);
  if (forceUpdate) avatar.ApplyColors();
}

bool GeneralUtils::DressStoredShirt(engine::Avatar& avatar) {
  std::optional<std::string> text;
  try {
    text = ProfileStore::ReadText(Constants::PlayerColorKey);
  } catch (const UnreadableValue& e) {
    ProfileStore::ReportUnreadable(Constants::PlayerColorKey, e.what());
    return false;
  }
  // Text that is not a colour returns false just as an absent key does, without being marked
  // unreadable.
  const auto color = text ? engine::ColorFromHex(*text) : std::nullopt;
  if (!color) return false;
  DressShirt(*color, avatar, true);
  return true;
}

std::string GeneralUtils::updateColor(const engine::Color& color, engine::Avatar* avatar,
                                      bool forceUpdate) {
  if (avatar != nullptr) DressShirt(color, *avatar, forceUpdate);
  const std::string hex = engine::ColorToHexRGBA(color);
  // Stored even when there is no avatar. The "#" is only in the stored form: black at alpha 0.2 is
  // stored as "#00000033" and returned as "00000033".
  ProfileStore::WriteChange(Constants::PlayerColorKey, "#" + hex);
  return hex;
}

void GeneralUtils::LookAt(engine::Transform& target, engine::Transform& source) {
  const engine::Vec3 d = target.position() - source.position();
  const float len = glm::length(d);
  const engine::Vec3 dir = len > 1e-5f ? d / len : engine::Vec3{0};
  // Height is dropped after normalising, so the vector can be shorter than 1: an offset of (3, 4,
  // 0) gives (0.6, 0, 0).
  source.SetRotation(engine::LookRotation({dir.x, 0, dir.z}));
}

}  // namespace game
