// The front end's quality setting: "high" draws the key light's shadow map and the bloom of
// glowing surfaces, "low" neither (a soft blob under each shape instead of its cast shadow). It is
// kept in the profile's key-value store, and a window that spends too long on its frames lowers
// it by itself (QualityWatch). Main thread only.
#pragma once

#include <deque>
#include <optional>
#include <string_view>

namespace engine {
class KeyValueStore;
}

namespace engine::render {

enum class RenderQuality { Low, High };

/// The store key and its two values.
inline constexpr std::string_view kQualityKey = "GraphicsQuality";
inline constexpr std::string_view QualityName(RenderQuality q) {
  return q == RenderQuality::Low ? "low" : "high";
}
/// The quality named `name` ("low", "high"), or none.
std::optional<RenderQuality> ParseQuality(std::string_view name);

/// A quality picked while the game runs (application state, Engine::App): a window draws at it
/// from its next frame. Whoever picks it also stores it under kQualityKey.
struct QualityRequest {
  std::optional<RenderQuality> picked;
};

/// The stored quality; high when nothing (or something unknown) is stored.
RenderQuality LoadQuality(const KeyValueStore& store);
void SaveQuality(KeyValueStore& store, RenderQuality quality);

/// Watches frame times on the wall clock: once more than half of the frames of the last two
/// seconds took longer than 25 ms, it says to drop to low (once; it stays quiet afterwards). By
/// the share of slow frames, so that a fast frame now and then does not keep a slow game at high
/// and one hitch among fast frames does not lower it.
class QualityWatch {
 public:
  static constexpr double kSlowFrameSeconds = 0.025;
  static constexpr double kSlowForSeconds = 2.0;

  /// Takes one frame's duration; true on the frame that decides to lower the quality.
  bool Frame(double seconds);

 private:
  std::deque<double> mFrames;  // the last two seconds' frames, oldest first
  double mSpan = 0;            // their total duration
  int mSlow = 0;               // how many of them were slow
  bool mFired = false;
};

}  // namespace engine::render
