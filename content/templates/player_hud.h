// The player's state on the level canvas: the gold label (tagged "Gold") and the player list
// panel ("PlayerList") with the combat log, which every character's PlayerLogic finds when it
// is created.
#pragma once

namespace engine {
class Object;
}

namespace content {

/// Adds the gold counter (top left, under the settings button) and the player list (left edge)
/// to a level canvas.
void AddPlayerHud(engine::Object& canvas);

}  // namespace content
