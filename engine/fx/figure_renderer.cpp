/*
 * Turns an animator's current state into seven joint matrices and keeps the fading feedback values
 * for a figure. Evaluate asks PoseOf for a pose and a time, runs the matching pose function to
 * fill an Angles, blends in the getting-up motion after Death, and hands the result to Place,
 * which chains the joints. Evaluate keeps the last pose between calls, so it has to see Death
 * before it can start a revive. Flash and shake are stored as end times and worked out on demand
 * from the caller's clock, which must be the same one throughout.
 */
#include "engine/fx/figure_renderer.h"

#include "engine/anim/animator.h"

#include <glm/gtc/matrix_transform.hpp>

#include <algorithm>
#include <cmath>
#include <numbers>

namespace engine {
namespace {

constexpr float kPi = std::numbers::pi_v<float>;

// Pivots in the figure's rest pose: feet at the origin, +z forward, +x right.
constexpr Vec3 kHips{0, 0.9f, 0};
constexpr Vec3 kNeck{0, 0.55f, 0};  // from the hips
// Measured from the hips, so the right shoulder rests 0.9 + 0.45 = 1.35 m up; Place negates x for
// the left side.
constexpr Vec3 kShoulder{0.27f, 0.45f, 0};
// Measured from the root, not the hips, because the legs hang on the root.
constexpr Vec3 kHip{0.12f, 0.85f, 0};

/// Joint angles in degrees: x swings forward (negative) and back; z lifts an arm sideways.
struct Angles {
  // One sign of x moves a hanging limb and the upright body opposite ways: -35 swings a leg
  // forward, while -10 leans the body back. For z, outward is positive on the right arm and
  // negative on the left.
  Vec3 root{0}, body{0}, head{0}, leftArm{0}, rightArm{0}, leftLeg{0}, rightLeg{0};
  float lift = 0;  // root height change, metres
};

// Clamps before easing, so callers may pass a time beyond 1 and get the end value. 0.25 gives
// 0.0625 * 2.5 = 0.156.
float Smooth(float t) {
  t = Clamp01(t);
  return t * t * (3 - 2 * t);
}

Mat4 Rotate(const Vec3& degrees) { return glm::mat4_cast(Euler(degrees)); }

// Base for the other living poses, which overwrite the angles they need and leave the breathing in
// the rest.
Angles Idle(double now) {
  Angles a;
  const float breathe = std::sin(static_cast<float>(now) * 2.2f);
  a.body.x = 2 + breathe;
  a.leftArm.z = -6 - breathe;
  a.rightArm.z = 6 + breathe;
  return a;
}

// Arms counter the legs: at phase 0.25 the left leg and right arm are both fully forward. `stride`
// scales every swing, so 0 leaves plain Idle.
Angles Walk(float phase, float stride, double now) {
  Angles a = Idle(now);
  const float s = std::sin(phase * 2 * kPi);
  a.leftLeg.x = -35 * s * stride;
  a.rightLeg.x = 35 * s * stride;
  a.leftArm.x = 30 * s * stride;
  a.rightArm.x = -30 * s * stride;
  a.body.x += 8 * stride;
  // Highest at phases 0 and 0.5, when the legs pass each other, and 0 when they are furthest
  // apart.
  a.lift = 0.05f * std::abs(std::cos(phase * 2 * kPi)) * stride;
  return a;
}

/// The casting arm goes up and back until `release`, then throws forward and settles.
Angles Cast(float t, float release, double now) {
  Angles a = Idle(now);
  // A release of 0 never enters this branch, as t is at least 0, so the division below cannot be
  // by zero.
  if (t < release) {
    const float w = Smooth(t / release);
    a.rightArm.x = 150 * w;  // behind the head
    a.rightArm.z = 20 * w;
    a.body.x = -10 * w;
    a.leftArm.x = -30 * w;
  } else {
    // The floor keeps the division finite when release is 1.
    const float k = (t - release) / std::max(1 - release, 1e-3f);
    // Runs at 0.6 of the arm's pace, so the follow-through is not quite over at the end:
    // Smooth(0.6) is 0.648, which leaves the body 15 * 0.352 = 5.3 degrees forward.
    const float throwOut = 1 - Smooth(k * 0.6f);
    a.rightArm.x = Lerp(-95, -20, Smooth(k));
    a.rightArm.z = 10 * throwOut;
    a.body.x = 15 * throwOut;
    a.leftArm.x = -30 * throwOut;
  }
  return a;
}

/// Both arms rise overhead until `release`, then sweep down and out.
Angles Blast(float t, float release, double now) {
  Angles a = Idle(now);
  if (t < release) {
    const float w = Smooth(t / release);
    a.leftArm.x = a.rightArm.x = -170 * w;
    a.body.x = -12 * w;
    a.lift = 0.1f * w;
  } else {
    const float k = Smooth((t - release) / std::max(1 - release, 1e-3f));
    a.leftArm.x = a.rightArm.x = Lerp(-60, -10, k);
    a.leftArm.z = -Lerp(70, 8, k);
    a.rightArm.z = Lerp(70, 8, k);
    a.body.x = 20 * (1 - k);
    a.leftLeg.x = -20 * (1 - k);
    a.rightLeg.x = 20 * (1 - k);
  }
  return a;
}

Angles Stagger(float t, double now) {
  Angles a = Idle(now);
  // Starts at full recoil and fades to 0 by the end of the clip, taking the shudder with it.
  const float k = 1 - Smooth(t);
  const float shudder = std::sin(t * 40) * 6 * k;
  a.body.x = -25 * k + shudder;
  a.head.x = -20 * k;
  a.leftArm.z = -55 * k;
  a.rightArm.z = 55 * k;
  a.leftArm.x = a.rightArm.x = -20 * k;
  a.leftLeg.x = -15 * k;
  return a;
}

Angles Fall(double now) {
  Angles a = Idle(now);
  a.leftArm.z = -60;
  a.rightArm.z = 60;
  a.leftLeg.x = -35;
  a.rightLeg.x = 10;
  return a;
}

/// Falls backwards over the first 40% of the clip and lies still; `up` 0..1 undoes it.
Angles Death(float fallen) {
  // Starts from zero angles instead of Idle, so a dead figure does not breathe.
  Angles a;
  const float k = Smooth(fallen);
  a.root.x = -88 * k;
  // The sine arcs the root up mid-fall and vanishes at both ends: k = 0.5 gives 0.12 + 0.04 = 0.16
  // m, k = 1 leaves 0.08 m.
  a.lift = 0.12f * std::sin(k * kPi) + 0.08f * k;
  a.leftArm.z = -80 * k;
  a.rightArm.z = 80 * k;
  a.head.x = -15 * k;
  a.leftLeg.x = -12 * k;
  a.rightLeg.x = 8 * k;
  return a;
}

}  // namespace

// Expired numbers are dropped when a new one arrives, so until then the list may hold entries
// older than kNumberSeconds.
void FigureRenderer::AddNumber(int amount, double now, Color color) {
  std::erase_if(numbers, [now](const FloatingNumber& n) { return now - n.born > kNumberSeconds; });
  numbers.push_back({amount, now, color});
}

void FigureRenderer::Shake(double now, float strength, double seconds) {
  // Compares with what is left of the running shake, not its starting strength: a 0.4 shake
  // halfway through counts as 0.2, so a new 0.3 replaces it.
  if (ShakeAmount(now) > strength) return;  // a stronger shake already runs
  shakeUntil = now + seconds;
  shakeSeconds = seconds;
  shakeStrength = strength;
}

// Falls linearly from 1 to 0; the clamp also covers the initial flashUntil of -1 and flashes long
// past.
float FigureRenderer::FlashAmount(double now) const {
  return static_cast<float>(std::clamp((flashUntil - now) / kFlashSeconds, 0.0, 1.0));
}

float FigureRenderer::ShakeAmount(double now) const {
  if (now >= shakeUntil || shakeSeconds <= 0) return 0;
  return shakeStrength * static_cast<float>((shakeUntil - now) / shakeSeconds);
}

std::pair<FigurePose, float> FigureRenderer::PoseOf(const Animator* animator) const {
  if (animator == nullptr || !animator->runtimeAnimatorController()) return {FigurePose::Idle, 0};
  const AnimatorStateInfo info = animator->GetCurrentAnimatorStateInfo();
  FigurePose pose = FigurePose::Idle;
  // The search runs to the end, so the last entry wins if a state is listed twice.
  for (const auto& [state, p] : statePoses) {
    if (state == info.name) pose = p;
  }
  // A looping state at 2.3 gives 0.3; a one-shot state at 1.4 holds at 1.
  const float t = info.loop ? info.normalizedTime - std::floor(info.normalizedTime)
                            : std::clamp(info.normalizedTime, 0.0f, 1.0f);
  return {pose, t};
}

namespace {

// Chains each joint from its parent, so every matrix already includes the parent's motion. Head
// and arms follow the body; legs follow the root, so leaning the body leaves the feet in place.
FigureJoints Place(const Angles& a) {
  FigureJoints j;
  // Lift is applied outside the rotation, so it stays vertical in the object's space even when the
  // figure lies down.
  const Mat4 root = glm::translate(Mat4(1), Vec3{0, a.lift, 0}) * Rotate(a.root);
  const Mat4 body = root * glm::translate(Mat4(1), kHips) * Rotate(a.body);
  auto set = [&j](FigureJoint joint, const Mat4& m) {
    j.local[static_cast<std::size_t>(joint)] = m;
  };
  set(FigureJoint::Root, root);
  set(FigureJoint::Body, body);
  set(FigureJoint::Head, body * glm::translate(Mat4(1), kNeck) * Rotate(a.head));
  set(FigureJoint::LeftArm,
      body * glm::translate(Mat4(1), {-kShoulder.x, kShoulder.y, kShoulder.z}) * Rotate(a.leftArm));
  set(FigureJoint::RightArm, body * glm::translate(Mat4(1), kShoulder) * Rotate(a.rightArm));
  set(FigureJoint::LeftLeg,
      root * glm::translate(Mat4(1), {-kHip.x, kHip.y, kHip.z}) * Rotate(a.leftLeg));
  set(FigureJoint::RightLeg, root * glm::translate(Mat4(1), kHip) * Rotate(a.rightLeg));
  return j;
}

}  // namespace

const FigureJoints& FigureRenderer::Rest() {
  static const FigureJoints rest = Place(Angles{});
  return rest;
}

FigureJoints FigureRenderer::Evaluate(const Animator* animator, double now) {
  auto [pose, t] = PoseOf(animator);
  // Standing still in a walk state shows Idle: with the default fullStrideSpeed the limit is 0.125
  // units per second.
  if (pose == FigurePose::Walk && animator != nullptr &&
      animator->GetFloat("Speed") < 0.05f * fullStrideSpeed) {
    pose = FigurePose::Idle;
  }
  // Must run before mLastPose is overwritten, since only the step out of Death starts the revive
  // clock.
  if (mLastPose == FigurePose::Death && pose != FigurePose::Death) mReviveStart = now;
  mLastPose = pose;

  Angles a;
  switch (pose) {
    case FigurePose::Idle:
      a = Idle(now);
      break;
    case FigurePose::Walk: {
      const float stride = Clamp01(animator->GetFloat("Speed") / fullStrideSpeed);
      a = Walk(t, stride, now);
      break;
    }
    case FigurePose::Cast:
      a = Cast(t, castRelease, now);
      break;
    case FigurePose::Blast:
      a = Blast(t, blastRelease, now);
      break;
    case FigurePose::Stagger:
      a = Stagger(t, now);
      break;
    case FigurePose::Fall:
      a = Fall(now);
      break;
    case FigurePose::Death:
      // The fall fills the first 40% of the clip: t = 0.2 is half fallen, and Smooth's clamp holds
      // the lying pose after 0.4.
      a = Death(t / 0.4f);
      break;
  }
  const double sinceRevive = now - mReviveStart;
  // The initial mReviveStart lies far in the past, which keeps a figure that never died out of
  // this blend.
  if (pose != FigurePose::Death && sinceRevive >= 0 && sinceRevive < kReviveSeconds) {
    // Getting up: the lying pose eased back into whatever plays now.
    const float k = 1 - Smooth(static_cast<float>(sinceRevive / kReviveSeconds));
    const Angles lying = Death(1);
    // k runs from 1 (lying) to 0 (the current pose), so it is 0.5 after 0.3 s.
    auto mix = [k](Vec3& v, const Vec3& l) { v = v + (l - v) * k; };
    mix(a.root, lying.root);
    mix(a.body, lying.body);
    mix(a.leftArm, lying.leftArm);
    mix(a.rightArm, lying.rightArm);
    a.lift = a.lift + (lying.lift - a.lift) * k;
  }

  return Place(a);
}

}  // namespace engine
