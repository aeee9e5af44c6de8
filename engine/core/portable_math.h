// Trigonometry, exponentials and logarithms that give the same bits on every C library. glibc
// and the browser build's musl round some results of sinf, atan2f, expf and the like differently
// in the last place, and a last-place difference in a heading grows into a different game: game
// state computes with these, never with std::sin and its kin (rendering and sound may use
// either).
//
// Each works in double with plain arithmetic and sqrt (both exactly rounded everywhere) and
// rounds once to float, so results are within an ulp of the true value.
#pragma once

#include <glm/glm.hpp>
#include <glm/gtc/quaternion.hpp>

namespace engine {

float Sin(float x);
float Cos(float x);
float Tan(float x);
/// NaN outside [-1, 1].
float Asin(float x);
float Acos(float x);
/// The angle of (x, y) in (-pi, pi], with the C library's results for zeros and infinities.
float Atan2(float y, float x);
float Exp(float x);
float Exp2(float x);
float Log2(float x);

/// glm::angleAxis on these functions: a rotation by `radians` about the unit vector `axis`.
glm::quat AngleAxis(float radians, const glm::vec3& axis);

}  // namespace engine
