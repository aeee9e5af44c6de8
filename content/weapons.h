// Registers the weapon definitions ("Weapons/Staff", "Weapons/Sword", "Weapons/Dagger") and
// their hand models.
#pragma once

namespace engine {
class Engine;
}

namespace content {

inline constexpr const char* kStaffWeapon = "Weapons/Staff";
inline constexpr const char* kSwordWeapon = "Weapons/Sword";
inline constexpr const char* kDaggerWeapon = "Weapons/Dagger";

void RegisterWeapons(engine::Engine& engine);

}  // namespace content
