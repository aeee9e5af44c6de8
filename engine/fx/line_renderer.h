// LineRenderer: a polyline the front end draws, with a width that runs from startWidth at the
// first point to endWidth at the last and a colour that does the same. Data only; nothing in the
// simulation reads it. Main-thread only.
#pragma once

#include "engine/core/component.h"
#include "engine/core/math.h"

#include <vector>

namespace engine {

class LineRenderer : public Component {
 public:
  float startWidth = 0.1f;
  float endWidth = 0.1f;
  float widthMultiplier = 1;
  Color startColor = Color::White();
  Color endColor = Color::White();
  /// When false, points are in the object's local space.
  bool useWorldSpace = true;
  /// Joins the last point back to the first.
  bool loop = false;

  int positionCount() const { return static_cast<int>(mPositions.size()); }
  /// Resizes the line; new points start at the origin.
  void SetPositionCount(int count);
  /// Throws std::out_of_range naming the index and the count.
  void SetPosition(int index, const Vec3& position);
  Vec3 GetPosition(int index) const;
  /// Copies the first min(positionCount, positions.size()) points; the count does not change.
  void SetPositions(const std::vector<Vec3>& positions);
  const std::vector<Vec3>& positions() const { return mPositions; }
  /// Point `index` in world space.
  Vec3 WorldPosition(int index) const;

  void SetColor(const Color& c) { startColor = endColor = c; }
  void SetWidth(float w) { startWidth = endWidth = w; }
  /// Whether the front end has anything to draw.
  bool visible() const { return isActiveAndEnabled() && mPositions.size() >= 2; }

 private:
  void Check(int index) const;
  std::vector<Vec3> mPositions;
};

}  // namespace engine
