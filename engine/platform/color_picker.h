// The colour picker widget model: the colour the player has picked and a change signal. It can
// keep its colour between runs in the key-value store under a key of its own, restoring it when
// it starts; a restored colour is announced through onColorChange like a picked one. Main-thread
// only.
#pragma once

#include "engine/core/component.h"
#include "engine/core/math.h"
#include "engine/core/signal.h"

#include <optional>
#include <string>
#include <string_view>

namespace engine {

/// "RRGGBBAA": each channel clamped to 0..1, scaled to 0..255 and rounded, upper-case hex.
std::string ColorToHexRGBA(const Color& c);
/// Reads "RRGGBBAA" or "RRGGBB" (alpha 1), with or without a leading "#"; nullopt otherwise.
std::optional<Color> ColorFromHex(std::string_view hex);

class ColorPicker : public Component {
 public:
  Color color = Color::White();
  /// When not empty, the colour is kept under this key of the store (when one is installed).
  std::string persistenceKey;
  /// Raised with the new colour whenever it changes (picked, set or restored).
  Signal<Color> onColorChange;

  /// Picks `c`: stores it (with persistence on) and raises onColorChange when it differs.
  void SetColor(const Color& c);

  void Start() override;
};

}  // namespace engine
