/*
 * Stores a line's points and converts them to world space on request. Set the count first:
 * SetPositions fills existing points and never adds any.
 */
#include "engine/fx/line_renderer.h"

#include "engine/core/object.h"

#include <algorithm>
#include <stdexcept>
#include <string>

namespace engine {

void LineRenderer::SetPositionCount(int count) {
  // A negative count empties the line; shrinking drops points from the end.
  mPositions.resize(static_cast<std::size_t>(std::max(0, count)), Vec3{0});
}

void LineRenderer::Check(int index) const {
  if (index < 0 || index >= positionCount()) {
    throw std::out_of_range("line point " + std::to_string(index) + " is outside the " +
                            std::to_string(positionCount()) + " points of the line");
  }
}

void LineRenderer::SetPosition(int index, const Vec3& position) {
  Check(index);
  mPositions[static_cast<std::size_t>(index)] = position;
}

Vec3 LineRenderer::GetPosition(int index) const {
  Check(index);
  return mPositions[static_cast<std::size_t>(index)];
}

void LineRenderer::SetPositions(const std::vector<Vec3>& positions) {
  // Three positions given to a five-point line replace the first three and leave the last two.
  const std::size_t n = std::min(positions.size(), mPositions.size());
  std::copy_n(positions.begin(), n, mPositions.begin());
}

Vec3 LineRenderer::WorldPosition(int index) const {
  // Goes through GetPosition for its range check.
  const Vec3 p = GetPosition(index);
  return useWorldSpace ? p : transform().TransformPoint(p);
}

}  // namespace engine
