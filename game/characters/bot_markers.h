// BotMarkers: where the living bots are, on the level's HUD. A bot outside the view gets an
// arrow at the screen's edge pointing its way; the last bot alive of a wave is marked over its
// head (its arrow, when it is off-screen, takes the same colour), so the end of a wave is easy to
// find. Its object is a full-screen rectangle on the level canvas; the arrows are its children,
// made as needed. Presentation only: it changes nothing it reads. Main-thread only.
#pragma once

#include "engine/core/component.h"
#include "engine/core/math.h"
#include "engine/core/ref.h"

#include <vector>

namespace engine {
class Object;
}

namespace game {

class BotMarkers : public engine::Component {
 public:
  // Scene configuration.

  /// Distance in canvas units from the screen's edge to an arrow's tip.
  float edgeMargin = 70;
  /// Length of an arrow from its tip to its base, in canvas units.
  float arrowSize = 84;
  engine::Color arrowColor{1.0f, 0.3f, 0.2f, 0.95f};
  engine::Color lastBotColor{1.0f, 0.85f, 0.2f, 1};
  /// Metres over a bot's feet where its body is (what must be in view) and where the last bot's
  /// marker points.
  float bodyHeight = 1.0f;
  float markerHeight = 2.9f;

  /// One living bot's marker this frame, in the canvas units of this object (from its centre,
  /// +y up).
  struct Marker {
    engine::Ref<engine::Object> bot;
    /// The bot is outside the view: the arrow sits at the edge.
    bool offScreen = false;
    /// The only bot alive.
    bool last = false;
    /// Unit direction the arrow points.
    engine::Vec2 direction{0, 0};
    /// The arrow's tip.
    engine::Vec2 tip{0, 0};
  };

  // Engine callbacks.
  void Start() override;
  void LateUpdate() override;

  /// The markers drawn this frame: off-screen bots and the last bot.
  const std::vector<Marker>& markers() const { return mMarkers; }

 private:
  /// The index-th arrow object, made when first needed.
  engine::Object& Arrow(std::size_t index);
  void Draw(engine::Object& arrow, const Marker& marker);

  engine::Ref<engine::Object> mCamera;
  std::vector<Marker> mMarkers;
  std::vector<engine::Ref<engine::Object>> mArrows;
};

}  // namespace game
