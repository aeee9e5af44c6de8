/*
 * Plays the object's AudioSource at scene start; audioData stays empty in batch mode or without a
 * source.
 */
#include "game/menus/audio_manager.h"

#include "engine/core/engine.h"
#include "engine/platform/audio.h"

namespace game {

void AudioManager::Start() {
  if (object().engine().App<engine::RunMode>().batchMode) return;
  audioData = GetComponent<engine::AudioSource>();
  if (engine::AudioSource* source = audioData.get()) source->Play();
}

}  // namespace game
