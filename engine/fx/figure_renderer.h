// A character drawn as a low-poly figure of primitive parts hung on seven joints (root, body,
// head, arms, legs), posed each frame from the Animator on the same object: its current state
// picks a pose, the state's time runs the pose. Also carries the short-lived feedback the front
// end shows on a character: hit flash, floating damage numbers and camera shake. Presentation
// only: nothing in the simulation reads it. Main-thread only, like every component.
#pragma once

#include "engine/core/component.h"
#include "engine/core/math.h"
#include "engine/core/ref.h"

#include <array>
#include <string>
#include <utility>
#include <vector>

namespace engine {

class Animator;
class Object;

enum class FigureShape { Box, Sphere, Capsule, Cone, Cylinder };
enum class FigureJoint { Root, Body, Head, LeftArm, RightArm, LeftLeg, RightLeg };
inline constexpr int kFigureJointCount = 7;

enum class FigurePose { Idle, Walk, Cast, Blast, Stagger, Fall, Death };

struct FigurePart {
  FigureShape shape = FigureShape::Box;
  FigureJoint joint = FigureJoint::Body;
  /// Centre relative to the joint's pivot, in the figure's units (metres, +z forward).
  Vec3 offset{0};
  /// A box's edges; a sphere's diameter (x); a capsule's diameter (x) and height (y); a cone's or
  /// cylinder's base diameter (x, z) and height (y), standing along +y.
  Vec3 size{1};
  /// Euler degrees about the part's centre.
  Vec3 rotation{0};
  Color color = Color::White();
  /// Takes the avatar's "Shirt" colour when it has one.
  bool shirt = false;
  /// Glows: drawn unlit (a staff's orb, eyes).
  bool glow = false;
};

struct FloatingNumber {
  int amount = 0;
  double born = 0;
  Color color = Color::White();
};

/// Where every joint sits this frame, in the object's local space.
struct FigureJoints {
  std::array<Mat4, kFigureJointCount> local;
  const Mat4& operator[](FigureJoint j) const { return local[static_cast<std::size_t>(j)]; }
};

class FigureRenderer : public Component {
 public:
  /// Seconds a hit flash, a floating number and a revive last.
  static constexpr double kFlashSeconds = 0.15;
  static constexpr double kNumberSeconds = 0.9;
  static constexpr double kReviveSeconds = 0.6;

  std::vector<FigurePart> parts;
  /// Animator state name to pose; states not listed pose as Idle.
  std::vector<std::pair<std::string, FigurePose>> statePoses;
  /// Normalised time in the Cast and Blast states when the spell leaves the hand.
  float castRelease = 0.5f;
  float blastRelease = 0.56f;
  /// Child objects carried by a joint (a hand holding a weapon model): the front end moves what
  /// they draw with the joint. Their transforms stay as the scene set them.
  std::vector<std::pair<Ref<Object>, FigureJoint>> attachments;
  /// Walking speed (units per second) at which the walk cycle swings fully.
  float fullStrideSpeed = 2.5f;
  bool visible = true;

  /// Flashes the figure white now (`now` on the engine's clock).
  void Flash(double now) { flashUntil = now + kFlashSeconds; }
  /// Shows `amount` rising over the figure.
  void AddNumber(int amount, double now, Color color);
  /// Shakes the camera for `seconds` by up to `strength` metres.
  void Shake(double now, float strength, double seconds = 0.25);

  /// The pose and its time in [0, 1] (looping states count loops) for the animator's state.
  std::pair<FigurePose, float> PoseOf(const Animator* animator) const;
  /// The joints at `now`, from the animator (null: idle). Remembers the pose it saw last, so a
  /// figure leaving Death gets up over kReviveSeconds instead of snapping upright.
  FigureJoints Evaluate(const Animator* animator, double now);

  /// The joints with every angle at 0: where the attachments' transforms were set.
  static const FigureJoints& Rest();

  /// How much of the hit flash is left at `now`, 0 to 1.
  float FlashAmount(double now) const;
  /// The camera offset strength at `now`; 0 once the shake is over.
  float ShakeAmount(double now) const;

  // Feedback state, written by the game's feedback and read by the front end.
  double flashUntil = -1;
  double shakeUntil = -1;
  double shakeSeconds = 0;
  float shakeStrength = 0;
  std::vector<FloatingNumber> numbers;

 private:
  FigurePose mLastPose = FigurePose::Idle;
  double mReviveStart = -1e9;
};

}  // namespace engine
