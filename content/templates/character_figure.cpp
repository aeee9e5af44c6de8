/*
 * Describes each character as a list of coloured primitives fixed to joints, and hands that list
 * to a FigureRenderer along with the pose for each animator state. AddCharacterFigure picks the
 * builder for the requested look; the builders share Legs and Arms and add their own torso, head
 * and extras. Part fills in one entry, while Shirt and Glow wrap an entry to mark it. Offsets are
 * measured from the part's joint, which is why left and right limbs can use the same numbers.
 */
#include "content/templates/character_figure.h"

#include "engine/core/object.h"
#include "engine/core/transform.h"
#include "engine/fx/figure_renderer.h"

#include <vector>

namespace content {
namespace {

using engine::Color;
using engine::FigureJoint;
using engine::FigurePart;
using engine::FigureShape;
using engine::Vec3;
using Joint = FigureJoint;
using Shape = FigureShape;

// The four fixed colours stay the same whatever main colour the caller passes.
constexpr Color kSkin{0.93f, 0.74f, 0.6f, 1};
constexpr Color kSteel{0.7f, 0.72f, 0.78f, 1};
constexpr Color kLeather{0.38f, 0.24f, 0.13f, 1};
constexpr Color kDark{0.16f, 0.17f, 0.2f, 1};

// Sizes are full extents, not radii, and rotations are in degrees. The shirt and glow marks are
// left at their defaults.
FigurePart Part(Shape shape, Joint joint, Vec3 offset, Vec3 size, Color color, Vec3 rotation = {}) {
  FigurePart p;
  p.shape = shape;
  p.joint = joint;
  p.offset = offset;
  p.size = size;
  p.color = color;
  p.rotation = rotation;
  return p;
}

// Works on a copy and returns it, so it can wrap a Part call in place. Only parts marked here
// follow the avatar's shirt colour.
FigurePart Shirt(FigurePart p) {
  p.shirt = true;
  return p;
}

FigurePart Glow(FigurePart p) {
  p.glow = true;
  return p;
}

/// Both arms of one kind: a sleeve from the shoulder and a hand at its end.
void Arms(std::vector<FigurePart>& parts, float thickness, Color sleeve, bool shirt, Color hand) {
  for (Joint j : {Joint::LeftArm, Joint::RightArm}) {
    // 0.52 long and centred 0.22 below the shoulder, the sleeve ends at -0.48; the hand centred at
    // -0.47 therefore covers its open end.
    FigurePart s = Part(Shape::Capsule, j, {0, -0.22f, 0}, {thickness, 0.52f, thickness}, sleeve);
    parts.push_back(shirt ? Shirt(s) : s);
    parts.push_back(Part(Shape::Sphere, j, {0, -0.47f, 0}, Vec3{thickness * 0.95f}, hand));
  }
}

void Legs(std::vector<FigurePart>& parts, float thickness, Color trousers, Color boots) {
  for (Joint j : {Joint::LeftLeg, Joint::RightLeg}) {
    // The leg runs from -0.01 down to -0.79, and the boot from -0.75 to -0.85, so the two overlap
    // by 0.04 and show no gap.
    parts.push_back(
        Part(Shape::Cylinder, j, {0, -0.4f, 0}, {thickness, 0.78f, thickness}, trousers));
    parts.push_back(
        Part(Shape::Box, j, {0, -0.8f, 0.04f}, {thickness + 0.04f, 0.1f, 0.28f}, boots));
  }
}

std::vector<FigurePart> Wizard(Color robe) {
  std::vector<FigurePart> p;
  const Color hat{0.22f, 0.14f, 0.45f, 1};
  Legs(p, 0.13f, kDark, kLeather);
  p.push_back(Shirt(Part(Shape::Cone, Joint::Body, {0, -0.38f, 0}, {0.78f, 1.05f, 0.7f}, robe)));
  p.push_back(Shirt(Part(Shape::Capsule, Joint::Body, {0, 0.22f, 0}, {0.36f, 0.62f, 0.3f}, robe)));
  p.push_back(Part(Shape::Cylinder, Joint::Body, {0, 0.0f, 0}, {0.38f, 0.07f, 0.32f},
                   {0.95f, 0.78f, 0.25f, 1}));
  Arms(p, 0.14f, robe, true, kSkin);
  p.push_back(Part(Shape::Sphere, Joint::Head, {0, 0.17f, 0}, Vec3{0.32f}, kSkin));
  // Cones point up by default; the half turn about x makes this one hang point down, from 0.17 to
  // -0.17, as a beard.
  p.push_back(Part(Shape::Cone, Joint::Head, {0, 0.0f, 0.13f}, {0.22f, 0.34f, 0.14f},
                   {0.95f, 0.95f, 0.95f, 1}, {180, 0, 0}));
  p.push_back(Part(Shape::Cylinder, Joint::Head, {0, 0.3f, 0}, {0.6f, 0.04f, 0.6f}, hat));
  // A cone 0.6 high centred at 0.6 starts at 0.3, exactly where the brim lies. The small tilt tips
  // its point backwards.
  p.push_back(
      Part(Shape::Cone, Joint::Head, {0, 0.6f, -0.05f}, {0.36f, 0.6f, 0.36f}, hat, {-14, 0, 0}));
  return p;
}

std::vector<FigurePart> Warrior(Color tunic) {
  std::vector<FigurePart> p;
  Legs(p, 0.18f, kLeather, kDark);
  p.push_back(Shirt(Part(Shape::Box, Joint::Body, {0, 0.22f, 0}, {0.56f, 0.62f, 0.32f}, tunic)));
  // The tunic's front face is at 0.16 and this plate spans 0.12 to 0.18, so it is sunk into the
  // cloth and stands out by 0.02.
  p.push_back(Part(Shape::Box, Joint::Body, {0, 0.3f, 0.15f}, {0.48f, 0.36f, 0.06f}, kSteel));
  p.push_back(Part(Shape::Box, Joint::Body, {0, -0.05f, 0}, {0.6f, 0.1f, 0.36f}, kLeather));
  Arms(p, 0.16f, tunic, true, kSteel);
  for (Joint j : {Joint::LeftArm, Joint::RightArm}) {
    // Centred on the joint itself, the shoulder piece stays in place however far the arm swings.
    p.push_back(Part(Shape::Sphere, j, {0, 0.0f, 0}, Vec3{0.26f}, kSteel));
  }
  p.push_back(Part(Shape::Sphere, Joint::Head, {0, 0.16f, 0.01f}, Vec3{0.31f}, kSkin));
  // Larger than the head and shifted up and back, so it covers the crown and leaves the lower face
  // showing.
  p.push_back(Part(Shape::Sphere, Joint::Head, {0, 0.23f, -0.02f}, Vec3{0.36f}, kSteel));
  p.push_back(Part(Shape::Box, Joint::Head, {0, 0.16f, 0.16f}, {0.05f, 0.16f, 0.04f}, kSteel));
  const Color horn{0.95f, 0.9f, 0.78f, 1};
  // The two horns mirror each other: x and the roll about z both change sign, so each point leans
  // outwards.
  p.push_back(
      Part(Shape::Cone, Joint::Head, {-0.2f, 0.33f, 0}, {0.09f, 0.26f, 0.09f}, horn, {0, 0, 55}));
  p.push_back(
      Part(Shape::Cone, Joint::Head, {0.2f, 0.33f, 0}, {0.09f, 0.26f, 0.09f}, horn, {0, 0, -55}));
  return p;
}

std::vector<FigurePart> Rogue(Color jerkin) {
  std::vector<FigurePart> p;
  const Color cloak{0.12f, 0.22f, 0.16f, 1};
  Legs(p, 0.13f, kDark, kLeather);
  p.push_back(
      Shirt(Part(Shape::Capsule, Joint::Body, {0, 0.2f, 0}, {0.32f, 0.62f, 0.26f}, jerkin)));
  // The lean of 10 degrees brings the cloak's top towards the back and carries its hem out behind
  // the legs.
  p.push_back(
      Part(Shape::Box, Joint::Body, {0, 0.02f, -0.17f}, {0.44f, 0.9f, 0.04f}, cloak, {10, 0, 0}));
  p.push_back(
      Part(Shape::Box, Joint::Body, {0, -0.02f, 0}, {0.34f, 0.06f, 0.28f}, kLeather, {0, 0, 12}));
  Arms(p, 0.11f, jerkin, true, kDark);
  // The hood's front reaches 0.17 and the smaller face sphere's 0.20, so the face shows through
  // without an opening being modelled. The mask after it reaches 0.215 and lies over the face.
  p.push_back(Part(Shape::Sphere, Joint::Head, {0, 0.18f, -0.03f}, Vec3{0.4f}, cloak));
  p.push_back(Part(Shape::Sphere, Joint::Head, {0, 0.16f, 0.06f}, Vec3{0.28f}, kSkin));
  p.push_back(Part(Shape::Box, Joint::Head, {0, 0.14f, 0.19f}, {0.27f, 0.09f, 0.05f}, kDark));
  p.push_back(
      Part(Shape::Cone, Joint::Head, {0, 0.3f, -0.2f}, {0.18f, 0.3f, 0.18f}, cloak, {-60, 0, 0}));
  // The second dagger, in the right hand; the first is the weapon in the left.
  p.push_back(Part(Shape::Box, Joint::RightArm, {0, -0.6f, 0.06f}, {0.05f, 0.32f, 0.02f}, kSteel,
                   {-20, 0, 0}));
  return p;
}

std::vector<FigurePart> Bot(Color skin) {
  std::vector<FigurePart> p;
  const Color rags{0.45f, 0.16f, 0.12f, 1};
  Legs(p, 0.15f, skin, kLeather);
  // Leaning the torso 18 degrees forward gives the hunch; the head below is set lower and further
  // forward than the avatars' to match.
  p.push_back(
      Part(Shape::Box, Joint::Body, {0, 0.12f, 0.04f}, {0.5f, 0.52f, 0.36f}, rags, {18, 0, 0}));
  p.push_back(Part(Shape::Box, Joint::Body, {0, -0.12f, 0}, {0.54f, 0.2f, 0.38f}, kLeather));
  // Bare arms: passing false leaves them unmarked, so no shirt colour ever replaces the skin.
  Arms(p, 0.13f, skin, false, skin);
  p.push_back(Part(Shape::Sphere, Joint::Head, {0, 0.1f, 0.1f}, Vec3{0.4f}, skin));
  p.push_back(Part(Shape::Cone, Joint::Head, {-0.25f, 0.16f, 0.06f}, {0.11f, 0.34f, 0.06f}, skin,
                   {0, 0, 78}));
  p.push_back(Part(Shape::Cone, Joint::Head, {0.25f, 0.16f, 0.06f}, {0.11f, 0.34f, 0.06f}, skin,
                   {0, 0, -78}));
  // At this x and y the head's surface lies at about z 0.28, so each eye is half sunk and half
  // standing out.
  for (float x : {-0.08f, 0.08f}) {
    p.push_back(Glow(
        Part(Shape::Sphere, Joint::Head, {x, 0.15f, 0.28f}, Vec3{0.07f}, {1.0f, 0.2f, 0.1f, 1})));
  }
  p.push_back(
      Part(Shape::Cone, Joint::Head, {0, 0.06f, 0.31f}, {0.08f, 0.14f, 0.08f}, skin, {80, 0, 0}));
  // The fire it throws, always in its hand.
  p.push_back(Glow(Part(Shape::Sphere, Joint::RightArm, {0, -0.58f, 0.04f}, Vec3{0.17f},
                        {1.0f, 0.55f, 0.12f, 1})));
  return p;
}

}  // namespace

void AddCharacterFigure(engine::Object& o, CharacterLook look, Color color) {
  auto& figure = o.AddComponent<engine::FigureRenderer>();
  // A new look needs a case of its own here; without one the figure is given no parts.
  switch (look) {
    case CharacterLook::Bot:
      figure.parts = Bot(color);
      break;
    case CharacterLook::Wizard:
      figure.parts = Wizard(color);
      break;
    case CharacterLook::Warrior:
      figure.parts = Warrior(color);
      break;
    case CharacterLook::Rogue:
      figure.parts = Rogue(color);
      break;
  }
  using engine::FigurePose;
  // The keys must match the state names in CharacterAnimator letter for letter. Jump and InAir
  // share one pose, so passing from one to the other changes nothing in the figure's stance.
  figure.statePoses = {{"Locomotion", FigurePose::Walk}, {"Jump", FigurePose::Fall},
                       {"InAir", FigurePose::Fall},      {"Attack", FigurePose::Cast},
                       {"Blast", FigurePose::Blast},     {"Stagger", FigurePose::Stagger},
                       {"Die", FigurePose::Death}};
  // Looks at direct children only, and only once. The names are those BuildCharacterBody gives the
  // hands; a child that is absent is simply not attached.
  for (engine::Transform* child : o.transform().children()) {
    const std::string& name = child->object().name();
    if (name == "RightHand") figure.attachments.push_back({&child->object(), Joint::RightArm});
    if (name == "LeftHand") figure.attachments.push_back({&child->object(), Joint::LeftArm});
  }
}

}  // namespace content
