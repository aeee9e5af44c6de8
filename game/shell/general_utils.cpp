#include "game/shell/general_utils.h"

#include "engine/core/transform.h"
#include "engine/platform/avatar.h"
#include "engine/platform/color_picker.h"
#include "game/combat/spell.h"
#include "game/shell/auto_host_client.h"
#include "game/shell/constants.h"

#include <algorithm>

namespace game {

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
