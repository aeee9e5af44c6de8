/*
 * Sets an image's fill fraction, testing for NaN before the clamp.
 */
#include "engine/ui/image.h"

#include <cmath>

namespace engine {

void Image::SetFillAmount(float amount) { mFillAmount = std::isnan(amount) ? 0 : Clamp01(amount); }

}  // namespace engine
