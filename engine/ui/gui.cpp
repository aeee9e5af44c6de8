/*
 * Collects immediate-mode labels in the engine's GuiState, whose list is cleared by the first
 * label call or read of a new frame.
 */
#include "engine/ui/gui.h"

#include "engine/ui/ui_system.h"

namespace engine {
namespace {

// The current frame's state: a new frame starts with no labels.
GuiState& Current() {
  Engine& e = Engine::current();
  GuiState& g = e.System<UiSystem>().gui();
  if (g.frame != e.time().frameCount()) {
    g.labels.clear();
    g.frame = e.time().frameCount();
  }
  return g;
}

}  // namespace

void Gui::Label(const Rect& rect, std::string_view text) {
  GuiState& g = Current();
  // The style is copied, so later skin changes leave labels already queued as they were.
  g.labels.push_back({rect, std::string(text), g.skin.label});
}

void Gui::Label(const Rect& rect, std::string_view text, const GuiStyle& style) {
  Current().labels.push_back({rect, std::string(text), style});
}

// Bypasses Current(), so touching the skin never clears labels.
GuiSkin& Gui::skin() { return UiSystem::Get().gui().skin; }

const std::vector<GuiLabel>& Gui::Labels() { return Current().labels; }

}  // namespace engine
