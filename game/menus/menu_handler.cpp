/*
 * Opens and closes the settings panel of a level, pausing the level in step with it, and brings
 * the panel's toggles and volume sliders in line with the current settings. Start looks up the
 * objects, and those not found are skipped later. Resume closes an open panel through the same
 * toggle, and Restart and QuitToMenu call it first, so the pause is lifted before the level is
 * restarted or left.
 */
#include "game/menus/menu_handler.h"

#include "engine/core/console.h"
#include "engine/core/object.h"
#include "engine/ui/slider.h"
#include "engine/ui/text.h"
#include "engine/ui/toggle.h"
#include "game/core/tags.h"
#include "game/level/level_manager.h"
#include "game/net/log_info.h"
#include "game/shell/auto_host_client.h"
#include "game/shell/volumes.h"

namespace game {
namespace {

engine::Object* Child(engine::Object* parent, std::string_view name) {
  if (parent == nullptr) return nullptr;
  engine::Transform* t = parent->transform().Find(name);
  return t == nullptr ? nullptr : &t->object();
}

engine::Toggle* ToggleAt(engine::Object* parent, std::string_view name) {
  engine::Object* o = Child(parent, name);
  return o == nullptr ? nullptr : o->GetComponent<engine::Toggle>();
}

}  // namespace

void MenuHandler::Start() {
  if (engine::Transform* t = transform().Find("Canvas/SettingsMenu")) m_SettingsMenu = &t->object();
  vibrationToggle = ToggleAt(m_background.get(), "Vibration");
  fpsToggle = ToggleAt(m_background.get(), "Fps");
  if (engine::Object* level = engine::Object::FindWithTag(tags::kLevelManager)) {
    mLevel = level->GetComponent<LevelManager>();
  }
}

void MenuHandler::toggleSettingsMenu() {
  LevelManager* level = mLevel.get();
  if (engine::Object* panel = m_SettingsMenu.get()) {
    // A panel that is hidden because an ancestor is inactive counts as closed here.
    const bool open = !panel->activeInHierarchy();
    // Once the level is over the panel cannot be opened, but one already open can still be closed,
    // which also lifts the pause.
    if (open && level != nullptr && level->isLevelOver()) return;
    panel->SetActive(open);
    if (level != nullptr) level->SetPaused(open);
  }
  engine::Debug::Log(std::string("AutoHostClient.vibrationEnabled ") +
                     FlagText(AutoHostClient::vibrationEnabled()));
  engine::Debug::Log(std::string("AutoHostClient.fpsEnabled ") +
                     FlagText(AutoHostClient::fpsEnabled()));
  // Both toggles are set without notifying, so showing the current value does not run their change
  // listeners as a tap by the player would.
  if (engine::Toggle* t = vibrationToggle.get()) {
    t->SetIsOnWithoutNotify(AutoHostClient::vibrationEnabled());
  }
  if (engine::Toggle* t = fpsToggle.get()) t->SetIsOnWithoutNotify(AutoHostClient::fpsEnabled());
  // The volume sliders, where the panel has them, show what is stored.
  engine::Object* background = m_background.get();
  const struct {
    const VolumeSetting& setting;
    const char* slider;
    const char* text;
  } volumes[] = {{MusicVolume(), "MusicVolume", "MusicValue"},
                 {EffectsVolume(), "EffectsVolume", "EffectsValue"}};
  for (const auto& v : volumes) {
    engine::Object* slider = Child(background, v.slider);
    engine::Object* text = Child(background, v.text);
    // The slider is required and the text optional: a slider alone is loaded with a null text, a
    // text alone is skipped.
    if (slider == nullptr) continue;
    LoadVolume(v.setting, slider->GetComponent<engine::Slider>(),
               text != nullptr ? text->GetComponent<engine::Text>() : nullptr);
  }
}

void MenuHandler::Resume() {
  engine::Object* panel = m_SettingsMenu.get();
  // The check is needed because toggleSettingsMenu flips the state: called with the panel closed,
  // it would open it and pause the level.
  if (panel != nullptr && panel->activeInHierarchy()) toggleSettingsMenu();
}

void MenuHandler::Restart() {
  Resume();
  if (LevelManager* level = mLevel.get()) level->RestartLevel();
}

void MenuHandler::QuitToMenu() {
  Resume();
  if (LevelManager* level = mLevel.get()) level->LoadMainMenuScene();
}

}  // namespace game
