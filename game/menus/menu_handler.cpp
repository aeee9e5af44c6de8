/*
 * Shows and hides a level's settings panel and copies the vibration and frame-rate flags from
 * AutoHostClient onto its toggles. Start looks up the panel and toggles once, and
 * toggleSettingsMenu then works on those refs, so it has no effect on them before Start has run.
 */
#include "game/menus/menu_handler.h"

#include "engine/core/console.h"
#include "engine/core/object.h"
#include "engine/ui/toggle.h"
#include "game/net/log_info.h"
#include "game/shell/auto_host_client.h"

namespace game {
namespace {

// Null when the parent, the child or its Toggle is missing; toggleSettingsMenu then skips that
// toggle.
engine::Toggle* ToggleAt(engine::Object* parent, std::string_view name) {
  if (parent == nullptr) return nullptr;
  engine::Transform* t = parent->transform().Find(name);
  return t == nullptr ? nullptr : t->object().GetComponent<engine::Toggle>();
}

}  // namespace

void MenuHandler::Start() {
  if (engine::Transform* t = transform().Find("Canvas/SettingsMenu")) m_SettingsMenu = &t->object();
  vibrationToggle = ToggleAt(m_background.get(), "Vibration");
  fpsToggle = ToggleAt(m_background.get(), "Fps");
}

void MenuHandler::toggleSettingsMenu() {
  if (engine::Object* panel = m_SettingsMenu.get()) panel->SetActive(!panel->activeInHierarchy());
  engine::Debug::Log(std::string("AutoHostClient.vibrationEnabled ") +
                     FlagText(AutoHostClient::vibrationEnabled()));
  engine::Debug::Log(std::string("AutoHostClient.fpsEnabled ") +
                     FlagText(AutoHostClient::fpsEnabled()));
  // The flags are the source here, so they are written on every call, on hiding too.
  if (engine::Toggle* t = vibrationToggle.get()) {
    t->SetIsOnWithoutNotify(AutoHostClient::vibrationEnabled());
  }
  if (engine::Toggle* t = fpsToggle.get()) t->SetIsOnWithoutNotify(AutoHostClient::fpsEnabled());
}

}  // namespace game
