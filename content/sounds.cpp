// Background music made from a few notes: a slow chord pad under an arpeggio, soft triangle
// voices with short fades so the loop point does not click.
#include "content/sounds.h"

#include "engine/core/engine.h"
#include "engine/platform/audio.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

namespace content {
namespace {

constexpr double kPi = 3.14159265358979323846;

double Triangle(double phase) {
  const double p = phase - std::floor(phase);
  return 4 * std::abs(p - 0.5) - 1;
}

double NoteHz(int semitonesFromA4) { return 440.0 * std::pow(2.0, semitonesFromA4 / 12.0); }

struct Tune {
  double beatSeconds;
  // Chord roots per bar (semitones from A4) and the arpeggio pattern over each chord.
  std::vector<int> roots;
  std::vector<int> pattern;
  double level;
};

std::vector<std::int16_t> Render(const Tune& tune, int rate, int channels) {
  const int beatsPerBar = static_cast<int>(tune.pattern.size());
  const double barSeconds = tune.beatSeconds * beatsPerBar;
  const double total = barSeconds * static_cast<double>(tune.roots.size());
  const auto frames = static_cast<std::size_t>(total * rate);
  std::vector<std::int16_t> out(frames * static_cast<std::size_t>(channels));
  for (std::size_t f = 0; f < frames; ++f) {
    const double t = static_cast<double>(f) / rate;
    const auto bar = static_cast<std::size_t>(t / barSeconds) % tune.roots.size();
    const int root = tune.roots[bar];
    const double inBar = std::fmod(t, barSeconds);
    const auto beat = static_cast<std::size_t>(inBar / tune.beatSeconds);
    const double inBeat = std::fmod(inBar, tune.beatSeconds);

    // Pad: root, third and fifth an octave down, swelling with each bar.
    const double swell = 0.6 + 0.4 * std::sin(kPi * inBar / barSeconds);
    double pad = 0;
    for (int interval : {0, 3, 7}) pad += Triangle(t * NoteHz(root + interval - 12));
    pad *= 0.12 * swell;

    // Arpeggio: a plucked note per beat that decays.
    const double hz = NoteHz(root + tune.pattern[beat]);
    const double pluck = std::exp(-4.0 * inBeat / tune.beatSeconds) * std::min(1.0, inBeat * 200.0);
    const double arp = 0.22 * pluck * Triangle(t * hz);

    // Fade the loop's ends so it repeats without a click.
    const double edge = std::min({1.0, t * 20.0, (total - t) * 20.0});
    const double v = std::clamp((pad + arp) * tune.level * edge, -1.0, 1.0);
    for (int c = 0; c < channels; ++c) {
      // A touch of width: the arpeggio leans left on even beats, right on odd ones.
      const double pan = channels == 2 ? (c == static_cast<int>(beat % 2) ? 1.0 : 0.8) : 1.0;
      out[f * channels + c] = static_cast<std::int16_t>(v * pan * 32767);
    }
  }
  return out;
}

}  // namespace

void RegisterSounds(engine::Engine& engine) {
  // A minor, F, C, G: calm for the menu.
  const Tune menu{0.3, {0, -4, 3, -2}, {0, 3, 7, 12, 7, 3, 0, 7}, 0.8};
  // Driving D minor for the arenas.
  const Tune level{0.2, {-7, -7, -2, 0}, {0, 12, 3, 7, 0, 10, 7, 3}, 0.7};
  engine.resources().AddAsset<engine::AudioClip>(
      kMenuMusic, std::make_shared<engine::AudioClip>(
                      "MenuMusic", [menu](int rate, int ch) { return Render(menu, rate, ch); }));
  engine.resources().AddAsset<engine::AudioClip>(
      kLevelMusic, std::make_shared<engine::AudioClip>("LevelMusic", [level](int rate, int ch) {
        return Render(level, rate, ch);
      }));
}

}  // namespace content
