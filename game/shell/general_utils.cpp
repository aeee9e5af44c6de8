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
  if (controller == nullptr || !controller->isOnline) return;
  // Read here rather than in the task: the task must not touch the scene from its thread.
  ServerRequests::SendLogInfo(engine::Engine::current().tasks(), Server(), std::move(logInfo),
                              controller->deviceId, AutoHostClient::region());
}

std::optional<std::string> GeneralUtils::GET(std::string_view url) {
  return ServerRequests::GET(Server(), url);
}

void GeneralUtils::sendLog(std::string_view data) { ServerRequests::sendLog(Server(), data); }

void GeneralUtils::FinishTelemetry() {
  engine::Engine& e = engine::Engine::current();
  // The closing handshake waits for the server as telemetry does: begun first, the two waits
  // overlap instead of adding up.
  AutoHostClient::link().BeginClose();
  const auto budget = e.App<Settings>().exitBudget;
  ServerRequests::FinishBackground(
      std::clamp(budget, std::chrono::milliseconds(0), std::chrono::milliseconds(2000)));
}

std::string GeneralUtils::RandomString(int length) {
  static constexpr std::string_view kChars = "ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
  engine::Random& random = engine::Engine::current().random();
  std::string out;
  for (int i = 0; i < length; ++i) {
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

std::string GeneralUtils::updateColor(const engine::Color& color, engine::Avatar* avatar,
                                      bool forceUpdate) {
  if (avatar != nullptr) {
    engine::ColorRecord record;
    record.channels = {
        {color, {color.r, color.g, color.b, 0}},
        {engine::Color::White(), {0, 0, 0, 0}},
        {engine::Color::White(), {0, 0, 0, 0.435f}},
    };
    avatar->SetColor("Shirt", std::move(record), false);
    if (forceUpdate) avatar->ApplyColors();
  }
  const std::string hex = engine::ColorToHexRGBA(color);
  ProfileStore::WriteChange(Constants::PlayerColorKey, "#" + hex);
  return hex;
}

void GeneralUtils::LookAt(engine::Transform& target, engine::Transform& source) {
  const engine::Vec3 d = target.position() - source.position();
  const float len = glm::length(d);
  const engine::Vec3 dir = len > 1e-5f ? d / len : engine::Vec3{0};
  source.SetRotation(engine::LookRotation({dir.x, 0, dir.z}));
}

}  // namespace game
