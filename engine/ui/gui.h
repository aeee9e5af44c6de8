// The immediate-mode label: a component's OnGUI calls Gui::Label(rect, text) every frame it
// wants the label shown. Labels are collected per frame for the front end to draw (and tests to
// read); a frame's list starts empty, so a label not drawn this frame is gone. GUI rectangles
// are in screen pixels with the origin at the top left, y down. Main-thread only.
#pragma once

#include "engine/core/math.h"
#include "engine/ui/rect.h"
#include "engine/ui/text.h"

#include <string>
#include <string_view>
#include <vector>

namespace engine {

struct GuiStyle {
  /// 0 is the front end's default size.
  int fontSize = 0;
  Color textColor = Color::White();
  TextAnchor alignment = TextAnchor::UpperLeft;
};

/// The styles labels and boxes are drawn with; changes last until changed again.
struct GuiSkin {
  GuiStyle label;
  GuiStyle button;
  GuiStyle box;
};

struct GuiLabel {
  Rect rect;
  std::string text;
  GuiStyle style;
};

/// The per-engine state behind Gui (kept by UiSystem).
struct GuiState {
  GuiSkin skin;
  std::vector<GuiLabel> labels;
  int frame = -1;
};

class Gui {
 public:
  /// Shows `text` in `rect` this frame, in the skin's label style.
  static void Label(const Rect& rect, std::string_view text);
  static void Label(const Rect& rect, std::string_view text, const GuiStyle& style);
  static GuiSkin& skin();
  /// The labels drawn so far in the current frame, in call order.
  static const std::vector<GuiLabel>& Labels();
};

}  // namespace engine
