// The main menu's horizontal level slider: a scroll bar over a row of level items (this object's
// direct children) that snaps to the nearest item, enlarges the centred item and shrinks the
// others, unlocks the items of the levels the player owns, and starts a level when its centred
// item is tapped. Each level item is named after its level and has a child "Lock"; its button
// calls currLevelHandler with the level's scene name, then WhichBtnClicked. Main-thread only.
#pragma once

#include "engine/core/component.h"
#include "engine/core/ref.h"

#include <string>
#include <vector>

namespace engine {
class Button;
class Scrollbar;
}  // namespace engine

namespace game {

class Swipe : public engine::Component {
 public:
  // Scene configuration.

  /// Value 0 at the first item, 1 at the last.
  engine::Ref<engine::Scrollbar> scrollbar;

  // Run-time state.

  float scroll_pos = 0;
  /// Each item's position in scroll-bar units, rebuilt every frame.
  std::vector<float> pos;
  bool runIt = false;
  float time = 0;
  engine::Ref<engine::Button> takeTheBtn;
  int btnNumber = 0;
  std::string currLevel;

  // Engine callbacks.
  void Start() override;
  void Update() override;

  void currLevelHandler(const std::string& level);
  /// Glides to `btn`'s item, or starts currLevel when that item is already centred.
  void WhichBtnClicked(engine::Button& btn);
  /// One glide step towards pos[btnNumber], by the frame time's fraction.
  void GecisiDuzenle(float distance, const std::vector<float>& positions, engine::Button* btn);

 private:
  /// Index of the item `btn` belongs to among this object's children, or -1.
  int ItemIndexOf(const engine::Button& btn) const;
};

}  // namespace game
