// Audio: clips of 16-bit PCM, the playback service, and the AudioSource component that plays a
// clip from a scene object. SdlMixerAudio plays through SDL2_mixer; asked to be silent (headless
// runs, tests), or where no sound device opens, it runs on SDL's dummy driver, which mixes and
// discards. Main-thread only; the mixer's own thread never calls back into the engine.
#pragma once

#include "engine/core/component.h"

#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace engine {

class Engine;

/// Interleaved signed 16-bit samples, synthesised on first use (so registering a clip is free).
class AudioClip {
 public:
  using Synth = std::function<std::vector<std::int16_t>(int sampleRate, int channels)>;
  AudioClip(std::string name, Synth synth, int sampleRate = 44100, int channels = 2);

  const std::string& name() const { return mName; }
  int sampleRate() const { return mSampleRate; }
  int channels() const { return mChannels; }
  const std::vector<std::int16_t>& samples() const;
  double lengthSeconds() const;

 private:
  std::string mName;
  Synth mSynth;
  int mSampleRate;
  int mChannels;
  mutable bool mMade = false;
  mutable std::vector<std::int16_t> mSamples;
};

/// The two volume controls a player has: background music, and every sound effect.
enum class AudioBus { Music, Effects };

class AudioService {
 public:
  virtual ~AudioService() = default;
  /// Starts `clip` and returns its voice (>= 0), or -1 when it cannot play.
  virtual int Play(const std::shared_ptr<const AudioClip>& clip, bool loop, float volume) = 0;
  virtual void Stop(int voice) = 0;
  virtual bool IsPlaying(int voice) const = 0;
  /// Changes the volume (0..1) of a voice that plays.
  virtual void SetVolume(int voice, float volume) = 0;

  /// Plays on `bus`, at `volume` times the bus's level; the voice follows later level changes.
  int PlayOn(AudioBus bus, const std::shared_ptr<const AudioClip>& clip, bool loop, float volume);
  /// Sets `bus`'s level (clamped to 0..1), at once for the voices that play on it.
  void SetBusVolume(AudioBus bus, float level);
  float busVolume(AudioBus bus) const { return mLevels[static_cast<int>(bus)]; }

 private:
  struct BusVoice {
    AudioBus bus;
    float volume;
  };
  std::array<float, 2> mLevels{1, 1};
  std::map<int, BusVoice> mVoices;
};

class SdlMixerAudio final : public AudioService {
 public:
  /// Opens the mixer; `silent` picks the dummy driver whatever devices there are. A failure to
  /// open any driver is logged and leaves a service that plays nothing.
  explicit SdlMixerAudio(bool silent);
  ~SdlMixerAudio() override;
  SdlMixerAudio(const SdlMixerAudio&) = delete;
  SdlMixerAudio& operator=(const SdlMixerAudio&) = delete;

  int Play(const std::shared_ptr<const AudioClip>& clip, bool loop, float volume) override;
  void Stop(int voice) override;
  bool IsPlaying(int voice) const override;
  void SetVolume(int voice, float volume) override;
  /// The SDL audio driver in use ("pulseaudio", "dummy", ...); empty when none opened.
  const std::string& driver() const { return mDriver; }

 private:
  struct Impl;
  std::unique_ptr<Impl> mImpl;
  std::string mDriver;
};

/// Whether the run plays for a person (a window) or in batch mode (headless, tests). Application
/// state, set by the binary; batch mode until told.
struct RunMode {
  bool batchMode = true;
};

/// Plays `clip` through the engine's AudioService (silently nothing without one).
class AudioSource : public Component {
 public:
  std::shared_ptr<const AudioClip> clip;
  /// Which of the player's volume controls this source follows.
  AudioBus bus = AudioBus::Effects;
  bool loop = true;
  /// 0..1.
  float volume = 1;

  void Play();
  void Stop();
  bool isPlaying() const;
  void OnDestroy() override;

 private:
  int mVoice = -1;
};

/// Installs SdlMixerAudio (`silent` as above) as the engine's AudioService.
void InstallAudio(Engine& engine, bool silent);

}  // namespace engine
