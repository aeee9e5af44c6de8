/*
 * Asks UiSystem::Get() for the size on every call, so no copy is kept here.
 */
#include "engine/ui/screen.h"

#include "engine/ui/ui_system.h"

namespace engine {

int Screen::width() { return UiSystem::Get().screenWidth(); }
int Screen::height() { return UiSystem::Get().screenHeight(); }
void Screen::SetSize(int width, int height) { UiSystem::Get().SetScreenSize(width, height); }

}  // namespace engine
