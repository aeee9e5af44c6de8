/*
 * Loads a clip and hands it to the audio service's effects bus; the component drops the result.
 */
#include "engine/platform/one_shot_sound.h"

#include "engine/core/engine.h"
#include "engine/core/object.h"
#include "engine/platform/audio.h"

namespace engine {

bool PlayOneShot(Engine& engine, const std::string& path, float volume) {
  // Checked before loading, so a batch run never loads the clip.
  if (engine.App<RunMode>().batchMode || !engine.HasService<AudioService>()) return false;
  auto clip = engine.resources().LoadShared<AudioClip>(path);
  if (!clip) return false;
  return engine.Service<AudioService>().PlayOn(AudioBus::Effects, clip, false, volume) >= 0;
}

void OneShotSound::Start() { PlayOneShot(object().engine(), clipPath, volume); }

}  // namespace engine
