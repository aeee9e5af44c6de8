// How the front end draws a named sprite without a picture file: a tint multiplied into the
// image's colour and an optional caption over it. Registered by content as a resource under the
// sprite's name (Resources::AddAsset<SpriteArt>); an image whose sprite has none draws plainly.
#pragma once

#include "engine/core/math.h"

#include <string>

namespace engine {

struct SpriteArt {
  Color tint = Color::White();
  std::string caption;
  /// In canvas units.
  int captionSize = 24;
  Color captionColor{0.08f, 0.08f, 0.1f, 1};
  /// A picture the front end draws over the tint ("flame", "snowflake", "nova", "bolt",
  /// "bubbles", "meteor", "burst", "blink", "shield"); empty for none. With a picture the caption
  /// moves to the bottom edge.
  std::string icon;
};

}  // namespace engine
