// Each effect is a short formula of time: tones that sweep, noise that is shaped, and envelopes
// that decay, so a sound is a few lines to read and tune.
#include "content/sound_effects.h"

#include "engine/core/engine.h"
#include "engine/platform/audio.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

namespace content {
namespace {

using game::SpellType;
// Radians in one cycle. Phases in the voices count whole cycles, so they are scaled by this just
// before the sine.
constexpr double kTau = 6.283185307179586;

/// Deterministic white noise in [-1, 1]: the same sound every run.
struct Noise {
  std::uint32_t state = 0x9e3779b9u;
  double operator()() {
    // Unsigned arithmetic wraps at 32 bits, which this generator relies on. The low bits of such a
    // sequence repeat quickly, so only the upper 24 are used: 0 to 2^24 - 1, divided by 2^23, less
    // 1, gives -1 up to just below 1.
    state = state * 1664525u + 1013904223u;
    return static_cast<double>(state >> 8) / static_cast<double>(1u << 23) - 1;
  }
};

/// A one-pole low-pass over noise: rumbles and whooshes.
struct LowNoise {
  Noise noise;
  double value = 0;
  // Moves a fraction `amount` of the way to each new noise sample: at 0.1, two samples of 1 give
  // 0.1, then 0.19. A smaller amount sounds darker but also quieter, hence the gains around 3 in
  // the voices that use it. The step is per sample, so the tone shifts with the sample rate.
  double operator()(double amount) { return value += (noise() - value) * amount; }
};

// A linear rise over `attack` times a decay that already runs from t = 0, falling to about 37%
// after `decay` seconds. Both must be above zero. A negative t gives a negative level, so voices
// with a delayed part check the time first.
double Env(double t, double attack, double decay) {
  return std::min(1.0, t / attack) * std::exp(-t / decay);
}

/// A sweep from `f0` to `f1` Hz over `seconds`, as a phase integrated through time.
struct Sweep {
  double f0, f1, seconds, phase = 0;
  double operator()(double t, double dt) {
    const double k = std::clamp(t / seconds, 0.0, 1.0);
    // Adding up frequency times dt keeps the pitch right while it changes; halfway through a sweep
    // from 90 to 55 Hz each step adds 72.5 * dt cycles. It must therefore be called once per
    // sample, in order. Past `seconds` the clamp holds the pitch at f1.
    phase += (f0 + (f1 - f0) * k) * dt;
    return std::sin(kTau * phase);
  }
};

using Voice = std::function<double(double t, double dt)>;

// Calls the voice once per frame, in time order, and copies the result to every channel; calling
// it per channel would advance its noise and phases too fast.
std::vector<std::int16_t> Render(double seconds, Voice voice, int rate, int channels) {
  const auto frames = static_cast<std::size_t>(seconds * rate);
  std::vector<std::int16_t> out(frames * static_cast<std::size_t>(channels));
  const double dt = 1.0 / rate;
  for (std::size_t f = 0; f < frames; ++f) {
    const double t = static_cast<double>(f) * dt;
    // A few milliseconds of fade at both ends, so nothing clicks.
    const double edge = std::min({1.0, t / 0.003, (seconds - t) / 0.01});
    // The clamp comes before the conversion because a double outside the 16-bit range has no
    // defined result there. Full level becomes 30000, a little below the 32767 limit.
    const double v = std::clamp(voice(t, dt) * edge, -1.0, 1.0);
    for (int c = 0; c < channels; ++c) out[f * channels + c] = static_cast<std::int16_t>(v * 30000);
  }
  return out;
}

struct Effect {
  std::string path;
  double seconds;
  std::function<Voice()> make;  // a fresh voice per render: voices keep state
};

std::vector<Effect> Effects() {
  return {
      {CastSoundPath(SpellType::FIREBALL), 0.45,
       [] {
         return Voice([n = LowNoise{}, s = Sweep{90, 55, 0.45}](double t, double dt) mutable {
           return 0.7 * n(0.08) * Env(t, 0.06, 0.15) * 3 + 0.35 * s(t, dt) * Env(t, 0.02, 0.2);
         });
       }},
      {CastSoundPath(SpellType::FROSTBOLT), 0.4,
       [] {
         return Voice([s = Sweep{1900, 1200, 0.4}, n = Noise{}](double t, double dt) mutable {
           // Wavers between 0.2 and 1.0, 28 times a second.
           const double shimmer = 0.6 + 0.4 * std::sin(kTau * 28 * t);
           return 0.35 * s(t, dt) * shimmer * Env(t, 0.005, 0.12) + 0.12 * n() * Env(t, 0.01, 0.06);
         });
       }},
      {CastSoundPath(SpellType::FROSTNOVA), 0.7,
       [] {
         return Voice([n = Noise{}](double t, double) mutable {
           double v = 0;
           // Four steady sines can add up to 4, so the 0.14 below keeps them within 0.56 and
           // leaves room for the noise.
           for (double hz : {1568.0, 2093.0, 2637.0, 3136.0}) v += std::sin(kTau * hz * t);
           return 0.14 * v * Env(t, 0.004, 0.22) + 0.2 * n() * Env(t, 0.002, 0.05);
         });
       }},
      {CastSoundPath(SpellType::LIGHTNING), 0.45,
       [] {
         return Voice([n = Noise{}, gate = Noise{}, on = 0.0](double t, double) mutable {
           // Bursts of crackle switching on and off at random.
           if (gate() > 0.995) on = on > 0 ? 0 : 1;
           // Between bursts the level drops to 0.4 instead of silence; during one it is 1.0.
           return (0.4 + 0.6 * on) * n() * Env(t, 0.002, 0.18) * 0.8;
         });
       }},
      {CastSoundPath(SpellType::POISONBOLT), 0.4,
       [] {
         return Voice([phase = 0.0](double t, double dt) mutable {
           // The pitch wobbles between 170 and 350 Hz, 18 times a second, and is integrated into a
           // phase as in Sweep.
           phase += (260 + 90 * std::sin(kTau * 18 * t)) * dt;
           return 0.45 * std::sin(kTau * phase) * Env(t, 0.02, 0.15);
         });
       }},
      {CastSoundPath(SpellType::METEOR), 0.9,
       [] {
         return Voice([s = Sweep{1400, 250, 0.4}, n = LowNoise{}](double t, double dt) mutable {
           const double whistle = t < 0.4 ? 0.25 * s(t, dt) * std::min(1.0, t / 0.1) : 0;
           // The boom starts 0.05 s before the whistle ends, so they overlap. Its envelope gets
           // the time since 0.35, which restarts the attack there.
           const double boom = t >= 0.35 ? 3.2 * n(0.05) * Env(t - 0.35, 0.005, 0.18) : 0;
           return whistle + boom;
         });
       }},
      {CastSoundPath(SpellType::BLAST), 0.55,
       [] {
         return Voice([n = LowNoise{}](double t, double) mutable {
           return 3.0 * n(0.12) * Env(t, 0.003, 0.12) +
                  0.5 * std::sin(kTau * 55 * t) * Env(t, 0.005, 0.2);
         });
       }},
      {CastSoundPath(SpellType::BLINK), 0.25,
       [] {
         return Voice([s = Sweep{400, 2200, 0.2}](double t, double dt) mutable {
           return 0.35 * s(t, dt) * Env(t, 0.01, 0.08);
         });
       }},
      {CastSoundPath(SpellType::SHIELD), 0.6,
       [] {
         return Voice([](double t, double) {
           // Squared below, this is one slow swell: it peaks near 0.31 s and is almost back to
           // zero when the clip ends at 0.6 s.
           const double swell = std::sin(kTau * 0.8 * t);
           return 0.22 *
                  (std::sin(kTau * 220 * t) + std::sin(kTau * 330 * t) +
                   0.5 * std::sin(kTau * 440 * t)) *
                  swell * swell;
         });
       }},
      {kHitSound, 0.18,
       [] {
         return Voice([s = Sweep{160, 60, 0.15}, n = Noise{}](double t, double dt) mutable {
           return 0.7 * s(t, dt) * Env(t, 0.002, 0.05) + 0.3 * n() * Env(t, 0.001, 0.015);
         });
       }},
      {kDeathSound, 0.8,
       [] {
         return Voice([s = Sweep{420, 70, 0.7}](double t, double dt) mutable {
           // Sampled once and reused, since a second call would advance the phase again. Its sign
           // gives a square wave, mixed with the plain sine.
           const double v = s(t, dt);
           return 0.4 * (v > 0 ? 1.0 : -1.0) * 0.5 * Env(t, 0.01, 0.3) +
                  0.2 * v * Env(t, 0.01, 0.3);
         });
       }},
      {kGoldSound, 0.35,
       [] {
         return Voice([](double t, double) {
           const double hz = t < 0.08 ? 1318.5 : 1760.0;
           // Time since the current note began, so the second note gets its own attack: at t = 0.1
           // it is 0.02.
           const double local = t < 0.08 ? t : t - 0.08;
           return 0.3 * (std::sin(kTau * hz * t) + 0.3 * std::sin(kTau * 2 * hz * t)) *
                  Env(local, 0.002, 0.1);
         });
       }},
      {kClickSound, 0.04,
       [] {
         return Voice([](double t, double) {
           return 0.5 * std::sin(kTau * 2200 * t) * Env(t, 0.0005, 0.008);
         });
       }},
      {kWaveCompletedSound, 0.9,
       [] {
         return Voice([](double t, double) {
           // C, E, G, high C, each ringing on under the next.
           double v = 0;
           const double notes[] = {523.25, 659.25, 783.99, 1046.5};
           for (int i = 0; i < 4; ++i) {
             const double start = 0.12 * i;
             // Notes enter at 0, 0.12, 0.24 and 0.36 s; the check keeps Env from seeing a negative
             // time.
             if (t >= start) v += std::sin(kTau * notes[i] * t) * Env(t - start, 0.005, 0.3);
           }
           return 0.22 * v;
         });
       }},
  };
}

}  // namespace

// Effects() registers under these same paths, so playing and registering agree as long as both go
// through here. The last part is the enum's text from ToString, and changing that text moves the
// asset.
std::string CastSoundPath(SpellType type) {
  if (type == SpellType::NONE) return {};
  return "Audio/Cast/" + std::string(game::ToString(type));
}

void RegisterSoundEffects(engine::Engine& engine) {
  for (const Effect& e : Effects()) {
    // Copied because the table from Effects() is gone after the loop, while the clip's callback
    // runs later. The callback calls make() on each render, so every render starts from fresh
    // noise and phase.
    const auto make = e.make;
    const double seconds = e.seconds;
    engine.resources().AddAsset<engine::AudioClip>(
        e.path, std::make_shared<engine::AudioClip>(e.path, [make, seconds](int rate, int ch) {
          return Render(seconds, make(), rate, ch);
        }));
  }
}

}  // namespace content
