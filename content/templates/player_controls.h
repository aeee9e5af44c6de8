// The player's controls: one spell button template per spell ("UI/SpellButton/" + the spell
// type's name), each an aiming joystick bound to its spell with its cooldown display; the
// area-spell reticle; and the level canvas's movement stick, jump button and the containers the
// casting component puts the buttons in.
#pragma once

namespace engine {
class Engine;
class Object;
}  // namespace engine

namespace content {

/// Registers the spell button templates and the area-spell reticle "UI/SpellTarget" (with its
/// range indicator "UI/SpellTarget/Range").
void RegisterPlayerControls(engine::Engine& engine);

/// Adds to a player avatar: the child "PlayerCameraRoot" the follow camera looks at, and the
/// aiming line ("Projection": DrawProjection with its line renderer, starting at chest height).
void AddPlayerAiming(engine::Object& avatar);

/// Adds to a level canvas: the movement joystick (bottom left) bound to the player's input, the
/// jump button, "JoystickUi" (tagged so, the parent of the spell buttons) and "SpellContainer"
/// (tagged so) whose three children mark where the spell buttons of slots 0-2 go.
void AddPlayerControls(engine::Object& canvas);

}  // namespace content
