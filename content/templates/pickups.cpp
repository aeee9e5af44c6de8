// The pickups: a weapon lying on a small plinth (taken by walking into it, back after its respawn
// time). The gold pile joins here once the player state that collects it exists.
#include "content/templates/combat_templates.h"

#include "content/weapons.h"
#include "engine/core/engine.h"
#include "engine/core/mesh_renderer.h"
#include "engine/core/object.h"
#include "engine/physics/collider.h"
#include "game/combat/weapon.h"
#include "game/combat/weapon_pickup.h"

#include <string>

namespace content {

void RegisterPickupTemplates(engine::Engine& engine) {
  struct Pickup {
    const char* name;
    const char* weaponPath;
  };
  for (const Pickup& p : {Pickup{"Staff", kStaffWeapon}, Pickup{"Sword", kSwordWeapon},
                          Pickup{"Dagger", kDaggerWeapon}}) {
    const std::string path = std::string("Pickups/WeaponPickup/") + p.name;
    const char* weaponPath = p.weaponPath;
    engine.resources().AddTemplate(
        path, {"WeaponPickup", [weaponPath](engine::Object& o) {
                 engine::Engine& e = engine::Engine::current();
                 auto& trigger = o.AddComponent<engine::BoxCollider>(engine::Vec3{1, 2, 1});
                 trigger.isTrigger = true;
                 trigger.center = {0, 1, 0};
                 o.AddComponent<game::WeaponPickup>().weapon =
                     e.resources().LoadShared<game::Weapon>(weaponPath);
                 engine::Object& look = o.scene().CreateObject("Look", &o.transform());
                 look.transform().SetLocalPosition({0, 0.6f, 0});
                 look.AddComponent<engine::MeshRenderer>(engine::PrimitiveKind::Box,
                                                         engine::Vec3{0.6f, 0.2f, 0.6f},
                                                         engine::Color{0.9f, 0.75f, 0.2f, 1});
                 if (const engine::Template* model = e.resources().LoadTemplate(
                         std::string(weaponPath) + "/Model")) {
                   engine::Object& shown = engine::Instantiate(*model, &look.transform());
                   shown.transform().SetLocalPosition({0, 0.1f, 0});
                 }
               }});
  }
}

}  // namespace content
