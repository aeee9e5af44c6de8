// The UI widget models in one include: layout (UiRect, Canvas, CanvasGroup), graphics (Image,
// Text), widgets (Button, Toggle, Slider, Scrollbar, InputField, Joystick), pointer events and
// their dispatch (UiInput), hits (UiSystem, UiRaycaster) and the immediate-mode label (Gui).
#pragma once

#include "engine/ui/button.h"
#include "engine/ui/canvas.h"
#include "engine/ui/canvas_group.h"
#include "engine/ui/graphic.h"
#include "engine/ui/gui.h"
#include "engine/ui/image.h"
#include "engine/ui/input_field.h"
#include "engine/ui/joystick.h"
#include "engine/ui/pointer.h"
#include "engine/ui/rect.h"
#include "engine/ui/screen.h"
#include "engine/ui/scroll_rect.h"
#include "engine/ui/scrollbar.h"
#include "engine/ui/selectable.h"
#include "engine/ui/slider.h"
#include "engine/ui/text.h"
#include "engine/ui/toggle.h"
#include "engine/ui/ui_input.h"
#include "engine/ui/ui_raycaster.h"
#include "engine/ui/ui_rect.h"
#include "engine/ui/ui_system.h"
