// Image: a sprite (or a plain coloured rectangle: a panel) in a UI tree. A filled image shows
// only fillAmount of itself, cut by its fill method; health bars and cooldown rings use it. The
// front end draws activeSprite() with DrawColor(). Main-thread only.
#pragma once

#include "engine/ui/graphic.h"

#include <string>

namespace engine {

enum class ImageType { Simple, Sliced, Tiled, Filled };

enum class FillMethod { Horizontal, Vertical, Radial90, Radial180, Radial360 };

class Image : public Graphic {
 public:
  Image() = default;
  explicit Image(std::string spriteName) : sprite(std::move(spriteName)) {}

  /// Sprite resource name; empty draws a plain rectangle in the colour.
  std::string sprite;
  /// When not empty, shown instead of `sprite` without replacing it.
  std::string overrideSprite;
  ImageType type = ImageType::Simple;
  FillMethod fillMethod = FillMethod::Radial360;
  /// Where filling starts: for Horizontal 0 = left, 1 = right; for Vertical 0 = bottom,
  /// 1 = top; for radial fills 0..3 = bottom, right, top, left.
  int fillOrigin = 0;
  bool fillClockwise = true;
  bool preserveAspect = false;

  const std::string& activeSprite() const {
    return overrideSprite.empty() ? sprite : overrideSprite;
  }

  /// 0..1: how much of a filled image shows.
  float fillAmount() const { return mFillAmount; }
  /// Clamped to 0..1; not-a-number (say, a ratio over a zero maximum) reads as 0.
  void SetFillAmount(float amount);

 private:
  float mFillAmount = 1;
};

}  // namespace engine
