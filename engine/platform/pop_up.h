// A notification shown to the player outside the game's window, where the platform has a way;
// otherwise nothing. May block briefly: call it from a background task.
#pragma once

#include <string>

namespace engine {

void ShowPopUp(const std::string& title, const std::string& text);

}  // namespace engine
