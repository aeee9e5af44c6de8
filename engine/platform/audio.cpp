/*
 * Turns PCM clips into sound through SDL_mixer and keeps voice volumes in step with their bus
 * levels. A source hands its clip to PlayOn, which scales the volume by the bus level and calls
 * the backend's Play; that converts a clip on its first use, caches the mixer chunk and starts it
 * on a free channel. The channel number is the voice that later Stop, SetVolume and IsPlaying
 * calls take. When no driver opened, those calls do nothing and Play returns -1.
 */
#include "engine/platform/audio.h"

#include "engine/core/console.h"
#include "engine/core/engine.h"

#include <SDL.h>
#include <SDL_mixer.h>

#include <algorithm>
#include <cstring>
#include <map>

namespace engine {

AudioClip::AudioClip(std::string name, Synth synth, int sampleRate, int channels)
    : mName(std::move(name)),
      mSynth(std::move(synth)),
      mSampleRate(sampleRate),
      mChannels(channels) {}

// The flag, not an emptiness test, records that synthesis ran, so a clip with no synth or an empty
// result is not tried again on every call.
const std::vector<std::int16_t>& AudioClip::samples() const {
  if (!mMade) {
    mMade = true;
    if (mSynth) mSamples = mSynth(mSampleRate, mChannels);
  }
  return mSamples;
}

double AudioClip::lengthSeconds() const {
  // The sample count covers all channels, so both factors divide it: 88200 samples at 44100 Hz
  // stereo last 1 second. Asking for the length synthesises the clip if needed.
  return static_cast<double>(samples().size()) / (mSampleRate * mChannels);
}

namespace {

// A WAV image of `clip`, so the mixer converts it to whatever format the device opened with.
std::vector<std::uint8_t> WavBytes(const AudioClip& clip) {
  const auto& pcm = clip.samples();
  const std::uint32_t dataBytes = static_cast<std::uint32_t>(pcm.size() * 2);
  std::vector<std::uint8_t> out;
  // The header takes 44 bytes: 12 for RIFF and WAVE, 24 for the format chunk and 8 for the data
  // chunk's head.
  out.reserve(44 + dataBytes);
  auto put = [&out](const void* p, std::size_t n) {
    const auto* b = static_cast<const std::uint8_t*>(p);
    out.insert(out.end(), b, b + n);
  };
  // Shifting the low byte out first gives WAV's little-endian order whatever the host's byte
  // order.
  auto u32 = [&put](std::uint32_t v) {
    const std::uint8_t b[4] = {std::uint8_t(v), std::uint8_t(v >> 8), std::uint8_t(v >> 16),
                               std::uint8_t(v >> 24)};
    put(b, 4);
  };
  auto u16 = [&put](std::uint16_t v) {
    const std::uint8_t b[2] = {std::uint8_t(v), std::uint8_t(v >> 8)};
    put(b, 2);
  };
  const auto channels = static_cast<std::uint16_t>(clip.channels());
  const auto rate = static_cast<std::uint32_t>(clip.sampleRate());
  put("RIFF", 4);
  // The RIFF size leaves out its own 8-byte head, hence 44 - 8 = 36 plus the samples.
  u32(36 + dataBytes);
  put("WAVEfmt ", 8);
  u32(16);
  u16(1);  // PCM
  u16(channels);
  u32(rate);
  // Bytes per second: 44100 Hz stereo gives 44100 * 2 * 2 = 176400.
  u32(rate * channels * 2);
  u16(static_cast<std::uint16_t>(channels * 2));
  u16(16);
  put("data", 4);
  u32(dataBytes);
  for (std::int16_t s : pcm) u16(static_cast<std::uint16_t>(s));
  return out;
}

}  // namespace

// Owns the mixer chunks, one per clip played, until the destructor frees them.
struct SdlMixerAudio::Impl {
  bool open = false;
  std::map<const AudioClip*, Mix_Chunk*> chunks;
  std::map<int, const AudioClip*> voices;
};

SdlMixerAudio::SdlMixerAudio(bool silent) : mImpl(std::make_unique<Impl>()) {
  auto tryOpen = [this](const char* driver) {
    if (driver != nullptr) SDL_SetHint(SDL_HINT_AUDIODRIVER, driver);
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) return false;
    if (Mix_OpenAudio(44100, AUDIO_S16SYS, 2, 2048) != 0) {
      // Undoes the init so that the next attempt can start the subsystem with another driver.
      SDL_QuitSubSystem(SDL_INIT_AUDIO);
      return false;
    }
    const char* name = SDL_GetCurrentAudioDriver();
    mDriver = name != nullptr ? name : "";
    return true;
  };
  // Short-circuiting sets the order: a silent run never tries a real device, and otherwise the
  // dummy driver is tried only after the default one fails.
  mImpl->open = (!silent && tryOpen(nullptr)) || tryOpen("dummy");
  if (!mImpl->open) {
    Debug::LogWarning(std::string("Audio: no driver opened (") + Mix_GetError() +
                      "); playing nothing");
    return;
  }
  // Caps simultaneous sounds at 16, so voices run from 0 to 15.
  Mix_AllocateChannels(16);
  Debug::Log("Audio: playing on the " + mDriver + " driver");
}

SdlMixerAudio::~SdlMixerAudio() {
  if (!mImpl->open) return;
  // Channels must stop before their chunks are freed, and the chunks must go before the mixer
  // closes.
  Mix_HaltChannel(-1);
  for (auto& [clip, chunk] : mImpl->chunks) Mix_FreeChunk(chunk);
  Mix_CloseAudio();
  SDL_QuitSubSystem(SDL_INIT_AUDIO);
}

int SdlMixerAudio::Play(const std::shared_ptr<const AudioClip>& clip, bool loop, float volume) {
  if (!mImpl->open || !clip) return -1;
  // A reference into the map: a new clip gets a null slot, which the load below fills for later
  // plays.
  Mix_Chunk*& chunk = mImpl->chunks[clip.get()];
  if (chunk == nullptr) {
    const std::vector<std::uint8_t> wav = WavBytes(*clip);
    // The mixer converts into its own buffer, so `wav` may die after this call; the final 1 makes
    // it close the stream.
    chunk = Mix_LoadWAV_RW(SDL_RWFromConstMem(wav.data(), static_cast<int>(wav.size())), 1);
    if (chunk == nullptr) {
      Debug::LogWarning("Audio: cannot load \"" + clip->name() + "\": " + Mix_GetError());
      // Removes the null slot, which leaves `chunk` dangling, so nothing may use it after this.
      mImpl->chunks.erase(clip.get());
      return -1;
    }
  }
  // The first -1 asks for any free channel and fails when all are busy; the loop count is -1 for
  // endless, 0 for once.
  const int voice = Mix_PlayChannel(-1, chunk, loop ? -1 : 0);
  if (voice < 0) return -1;
  // A channel keeps the volume of its previous sound, so each play sets it; 0.5 becomes 64 of 128.
  Mix_Volume(voice, static_cast<int>(std::clamp(volume, 0.0f, 1.0f) * MIX_MAX_VOLUME));
  mImpl->voices[voice] = clip.get();
  return voice;
}

void SdlMixerAudio::SetVolume(int voice, float volume) {
  // SDL_mixer reads channel -1 as all channels, so a failed Play's voice must not reach it.
  if (!mImpl->open || voice < 0) return;
  Mix_Volume(voice, static_cast<int>(std::clamp(volume, 0.0f, 1.0f) * MIX_MAX_VOLUME));
}

int AudioService::PlayOn(AudioBus bus, const std::shared_ptr<const AudioClip>& clip, bool loop,
                         float volume) {
  const int voice = Play(clip, loop, volume * busVolume(bus));
  // A voice number comes back once its sound has ended: the newest sound owns it.
  if (voice >= 0) mVoices[voice] = {bus, volume};
  return voice;
}

void AudioService::SetBusVolume(AudioBus bus, float level) {
  mLevels[static_cast<int>(bus)] = std::clamp(level, 0.0f, 1.0f);
  for (auto it = mVoices.begin(); it != mVoices.end();) {
    // Ended voices of both buses are dropped here, before a volume is set on them.
    if (!IsPlaying(it->first)) {
      it = mVoices.erase(it);
      continue;
    }
    if (it->second.bus == bus) SetVolume(it->first, it->second.volume * busVolume(bus));
    ++it;
  }
}

void SdlMixerAudio::Stop(int voice) {
  if (!mImpl->open || voice < 0) return;
  Mix_HaltChannel(voice);
  mImpl->voices.erase(voice);
}

bool SdlMixerAudio::IsPlaying(int voice) const {
  return mImpl->open && voice >= 0 && Mix_Playing(voice) != 0;
}

void AudioSource::Play() {
  Engine& e = object().engine();
  if (!e.HasService<AudioService>()) return;
  AudioService& audio = e.Service<AudioService>();
  // Replaying restarts the sound instead of layering a second voice that this source could no
  // longer stop.
  if (mVoice >= 0) audio.Stop(mVoice);
  mVoice = audio.PlayOn(bus, clip, loop, volume);
}

void AudioSource::Stop() {
  Engine& e = object().engine();
  if (mVoice >= 0 && e.HasService<AudioService>()) e.Service<AudioService>().Stop(mVoice);
  mVoice = -1;
}

bool AudioSource::isPlaying() const {
  Engine& e = object().engine();
  return mVoice >= 0 && e.HasService<AudioService>() && e.Service<AudioService>().IsPlaying(mVoice);
}

// Without this a looping clip would play on after its object is gone.
void AudioSource::OnDestroy() { Stop(); }

void InstallAudio(Engine& engine, bool silent) {
  engine.SetService<AudioService>(std::make_unique<SdlMixerAudio>(silent));
}

}  // namespace engine
