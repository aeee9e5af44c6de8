/*
 * Waits for the menu scene to load, starts the chosen level from it once, then destroys its own
 * object. The scene-loaded handler only notes the frame number; Update does the work in a later
 * frame, when the menu's components have started.
 */
#include "game/autoplay/level_launcher.h"

#include "engine/core/console.h"
#include "engine/core/engine.h"
#include "engine/core/object.h"
#include "engine/core/ref.h"
#include "engine/core/scene.h"
#include "game/core/scene_names.h"
#include "game/shell/auto_host_client.h"

namespace game {

LevelLauncher& LevelLauncher::Install(engine::Engine& engine, std::string level) {
  engine::Object& o = engine.scenes().GetActiveScene()->CreateObject("LevelLauncher");
  engine::DontDestroyOnLoad(o);
  auto& launcher = o.AddComponent<LevelLauncher>();
  launcher.level = std::move(level);
  return launcher;
}

void LevelLauncher::Awake() {
  engine::Engine& e = object().engine();
  // The handler checks through a Ref that the launcher still exists before it writes to it.
  mSceneLoaded = e.scenes().sceneLoaded.ConnectScoped(
      [self = engine::Ref<LevelLauncher>(this), &e](engine::Scene& s, engine::LoadSceneMode) {
        if (LevelLauncher* l = self.get(); l != nullptr && s.name() == scenes::kMenu) {
          l->mMenuLoadedFrame = e.time().frameCount();
        }
      });
}

void LevelLauncher::OnDestroy() { mSceneLoaded.Release(); }

void LevelLauncher::Update() {
  // The menu's components start in the first frame after its load, before any Update.
  if (mMenuLoadedFrame < 0 || object().engine().time().frameCount() <= mMenuLoadedFrame) return;
  AutoHostClient* host = AutoHostClient::_instance();
  // Nothing is reset here, so the launch is tried again on the next Update.
  if (host == nullptr) return;
  engine::Debug::Log("Starting level " + level + " from the menu");
  host->LoadPlayGroundScene(level);
  engine::Destroy(object());
}

}  // namespace game
