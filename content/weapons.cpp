// The weapons a character can hold: a staff for the wizard, a sword for the warrior, a dagger for
// the rogue. Only the model differs in play; damage and range are kept for the definitions'
// sake and do not change spell damage.
#include "content/weapons.h"

#include "engine/core/engine.h"
#include "engine/core/mesh_renderer.h"
#include "engine/core/object.h"
#include "game/combat/weapon.h"

#include <string>

namespace content {
namespace {

struct WeaponRow {
  const char* path;
  float damage;
  float range;
  bool rightHanded;
  engine::Vec3 size;
  engine::Color color;
};

constexpr WeaponRow kWeapons[] = {
    {kStaffWeapon, 5, 2, true, {0.08f, 1.4f, 0.08f}, {0.45f, 0.3f, 0.15f, 1}},
    {kSwordWeapon, 8, 1.5f, true, {0.1f, 1.0f, 0.04f}, {0.8f, 0.82f, 0.88f, 1}},
    {kDaggerWeapon, 4, 1, false, {0.06f, 0.45f, 0.03f}, {0.6f, 0.62f, 0.7f, 1}},
};

}  // namespace

void RegisterWeapons(engine::Engine& engine) {
  for (const WeaponRow& row : kWeapons) {
    const std::string model = std::string(row.path) + "/Model";
    engine.resources().AddTemplate(model, {"WeaponModel", [&row](engine::Object& o) {
                                             auto& mesh = o.AddComponent<engine::MeshRenderer>(
                                                 engine::PrimitiveKind::Box, row.size, row.color);
                                             mesh.center = {0, row.size.y * 0.4f, 0};
                                             mesh.castShadow = false;
                                           }});
    auto weapon = std::make_shared<game::Weapon>();
    weapon->equippedTemplate = model;
    weapon->weaponDamage = row.damage;
    weapon->weaponRange = row.range;
    weapon->isRightHanded = row.rightHanded;
    engine.resources().AddAsset<game::Weapon>(row.path, weapon);
  }
}

}  // namespace content
