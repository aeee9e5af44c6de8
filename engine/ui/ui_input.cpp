/*
 * Turns raw pointer and text input into handler calls on UI objects. A press raycasts, climbs the
 * parent chain to pick the click, press and drag targets, and keeps them in `mDown` under the
 * pointer's id; later moves and the release work from that record. Text and editing keys go to the
 * field in `mFocused`. Handlers run in the middle of these methods and may feed input themselves,
 * so records are copied, or looked up again, around each delivery.
 */
#include "engine/ui/ui_input.h"

#include "engine/core/engine.h"
#include "engine/input/input_tape.h"
#include "engine/ui/graphic.h"
#include "engine/ui/input_field.h"
#include "engine/ui/ui_system.h"

#include <vector>

namespace engine {
namespace {

Object* ParentOf(Object* o) {
  Transform* p = o->transform().parent();
  return p ? &p->object() : nullptr;
}

// The interface pointer is cross-cast to Component to ask whether it is active. One active handler
// is enough, so an object whose handlers are all disabled is passed over and the search goes on to
// its parent.
template <class I>
bool Handles(const Object& o) {
  for (I* h : o.GetComponents<I>()) {
    if (auto* c = dynamic_cast<Component*>(h); c && c->isActiveAndEnabled()) return true;
  }
  return false;
}

// The nearest object from `start` upwards with an active handler of kind I.
template <class I>
Object* FindHandler(Object* start) {
  for (Object* o = start; o != nullptr; o = ParentOf(o)) {
    if (Handles<I>(*o)) return o;
  }
  return nullptr;
}

// Calls `f` on every active handler of kind I on `target`. A handler may destroy, disable or
// re-parent anything, so each one is checked again just before its call.
template <class I, class F>
void Send(Engine& engine, Object* target, const char* what, F&& f) {
  if (target == nullptr) return;
  // The handlers are gathered as Refs before the first call, so a handler that adds or removes
  // components does not disturb the loop.
  std::vector<Ref<Component>> handlers;
  for (I* h : target->GetComponents<I>()) handlers.emplace_back(dynamic_cast<Component*>(h));
  for (auto& r : handlers) {
    Component* c = r.get();
    if (c == nullptr || !c->isActiveAndEnabled()) continue;
    I* h = dynamic_cast<I*>(c);
    engine.SafeCall(*c, what, [&] { f(*h); });
  }
}

// One handler that declines the threshold is enough to make the whole object drag from the first
// move.
bool UsesThreshold(const Object* dragTarget) {
  if (dragTarget == nullptr) return true;
  for (IDragHandler* h : dragTarget->GetComponents<IDragHandler>()) {
    if (!h->UsesDragThreshold()) return false;
  }
  return true;
}

}  // namespace

UiInput::UiInput(Engine& engine, UiSystem& ui) : mEngine(engine), mUi(ui) {}

void UiInput::PointerDown(Vec2 screen, int pointerId) {
  InputTape::Entry tape(mEngine, [&] {
    return InputEvent{0, false, InputKind::PointerDown, pointerId, screen.x, screen.y, {}};
  });
  // The stored position is passed by value, so it outlives the record that PointerUp erases. The
  // old press gets its up, and any click or end of drag, before the new record replaces it.
  if (mDown.count(pointerId) != 0) PointerUp(mDown.at(pointerId).data.position, pointerId);
  mLastPosition = screen;
  // Fed between frames, so the press belongs to the next one.
  mDownFrame = mEngine.time().frameCount() + 1;

  Graphic* g = mUi.Raycast(screen);
  Object* hit = g ? &g->object() : nullptr;
  // The three targets are searched separately and can be different objects: pressing a button
  // inside a scroll view finds the button for the click and the press, but the scroll view for the
  // drag.
  Object* click = FindHandler<IPointerClickHandler>(hit);
  Object* press = FindHandler<IPointerDownHandler>(hit);
  // Without this, an object that takes both clicks and drags but has no pointer-down handler would
  // have a null press. PointerMove would see that as different from the drag target and cancel the
  // click.
  if (press == nullptr) press = click;
  Object* drag = FindHandler<IDragHandler>(hit);

  // Pressing anything but the focused field ends its edit.
  if (InputField* f = mFocused.get(); f != nullptr && press != &f->object()) SetFocus(nullptr);

  Pointer p;
  p.data.pointerId = pointerId;
  p.data.position = screen;
  p.data.pressPosition = screen;
  p.data.hit = hit;
  p.data.pointerPress = press;
  p.clickHandler = click;
  p.dragHandler = drag;
  p.dragThreshold = UsesThreshold(drag);
  mDown[pointerId] = p;

  // The record is already in `mDown` when the handlers run, so one that releases the pointer finds
  // it. They get a copy because that release erases the record.
  const PointerEventData event = p.data;
  Send<IPointerDownHandler>(mEngine, press, "OnPointerDown",
                            [&](IPointerDownHandler& h) { h.OnPointerDown(event); });
}

void UiInput::PointerMove(Vec2 screen, int pointerId) {
  InputTape::Entry tape(mEngine, [&] {
    return InputEvent{0, false, InputKind::PointerMove, pointerId, screen.x, screen.y, {}};
  });
  mLastPosition = screen;
  auto it = mDown.find(pointerId);
  // A pointer that is not down only updates the last position; no event is sent for hovering.
  if (it == mDown.end()) return;
  {
    Pointer& p = it->second;
    // The delta covers this move only: x going 100, 104, 110 gives 4, then 6. It must be taken
    // before the position is overwritten.
    p.data.delta = screen - p.data.position;
    p.data.position = screen;
    Graphic* g = mUi.Raycast(screen);
    p.data.hit = g ? &g->object() : nullptr;
  }

  Object* drag = it->second.dragHandler.get();
  if (drag == nullptr) return;
  if (!it->second.data.dragging) {
    Pointer& p = it->second;
    // Measured in a straight line from the press point, not along the path. With a threshold of 10
    // and a press at (100, 100), (106, 106) is about 8.5 away and waits, while (106, 108) is
    // exactly 10 and starts the drag.
    const float moved = glm::length(screen - p.data.pressPosition);
    if (p.dragThreshold && moved < dragThreshold) return;
    // Set before OnBeginDrag goes out, so a release made inside that handler still delivers
    // OnEndDrag.
    p.data.dragging = true;
    // Another object dragging takes the press over: the pressed one is released, unclicked.
    if (Object* press = p.data.pointerPress.get(); press != drag) {
      // Both fields change before the handlers run. PointerUp then finds no pressed object, so the
      // up is not sent a second time and no click follows.
      p.eligibleForClick = false;
      p.data.pointerPress = nullptr;
      const PointerEventData event = p.data;
      Send<IPointerUpHandler>(mEngine, press, "OnPointerUp",
                              [&](IPointerUpHandler& h) { h.OnPointerUp(event); });
    }
    it = mDown.find(pointerId);  // a handler may have released the pointer
    if (it == mDown.end()) return;
    const PointerEventData event = it->second.data;
    Send<IBeginDragHandler>(mEngine, drag, "OnBeginDrag",
                            [&](IBeginDragHandler& h) { h.OnBeginDrag(event); });
    it = mDown.find(pointerId);
    if (it == mDown.end()) return;
  }
  const PointerEventData event = it->second.data;
  Send<IDragHandler>(mEngine, drag, "OnDrag", [&](IDragHandler& h) { h.OnDrag(event); });
}

void UiInput::PointerUp(Vec2 screen, int pointerId) {
  InputTape::Entry tape(mEngine, [&] {
    return InputEvent{0, false, InputKind::PointerUp, pointerId, screen.x, screen.y, {}};
  });
  mLastPosition = screen;
  auto it = mDown.find(pointerId);
  if (it == mDown.end()) return;
  // The record is copied and erased before any handler runs, so a handler that presses the same
  // pointer again gets a fresh record that this release does not touch.
  Pointer p = it->second;
  mDown.erase(it);

  p.data.delta = screen - p.data.position;
  p.data.position = screen;
  Graphic* g = mUi.Raycast(screen);
  Object* hit = g ? &g->object() : nullptr;
  p.data.hit = hit;
  const PointerEventData event = p.data;

  Send<IPointerUpHandler>(mEngine, p.data.pointerPress.get(), "OnPointerUp",
                          [&](IPointerUpHandler& h) { h.OnPointerUp(event); });
  // Looked up after the up: its handlers may have changed what is under the pointer.
  Object* click = FindHandler<IPointerClickHandler>(hit);
  // A click needs the same handler object at press and release. Sliding from a button's label to
  // its icon still clicks, since both lead up to the button; releasing on another button does not.
  if (p.eligibleForClick && click != nullptr && click == p.clickHandler.get()) {
    Send<IPointerClickHandler>(mEngine, click, "OnPointerClick",
                               [&](IPointerClickHandler& h) { h.OnPointerClick(event); });
  }
  // The drag ends last, after the up and the click, and goes to the object chosen at the press
  // wherever the pointer is now.
  if (p.data.dragging) {
    Send<IEndDragHandler>(mEngine, p.dragHandler.get(), "OnEndDrag",
                          [&](IEndDragHandler& h) { h.OnEndDrag(event); });
  }
}

void UiInput::Tap(Vec2 screen, int pointerId) {
  PointerDown(screen, pointerId);
  PointerUp(screen, pointerId);
}

void UiInput::TypeText(std::string_view utf8) {
  InputTape::Entry tape(mEngine, [&] {
    return InputEvent{0, false, InputKind::TypeText, 0, 0, 0, std::string(utf8)};
  });
  if (InputField* f = mFocused.get()) mEngine.SafeCall(*f, "TypeText", [&] { f->Insert(utf8); });
}

void UiInput::Backspace() {
  InputTape::Entry tape(mEngine,
                        [&] { return InputEvent{0, false, InputKind::Backspace, 0, 0, 0, {}}; });
  if (InputField* f = mFocused.get())
    mEngine.SafeCall(*f, "Backspace", [&] { f->DeleteBackward(); });
}

void UiInput::Submit() {
  InputTape::Entry tape(mEngine,
                        [&] { return InputEvent{0, false, InputKind::Submit, 0, 0, 0, {}}; });
  if (InputField* f = mFocused.get()) mEngine.SafeCall(*f, "Submit", [&] { f->SubmitText(); });
}

void UiInput::SetFocus(InputField* field) {
  // Only dropping the focus can come from outside (the Escape key); taking it is a press.
  InputTape::Entry tape(
      mEngine, [&] { return InputEvent{0, false, InputKind::Unfocus, 0, 0, 0, {}}; },
      field == nullptr);
  InputField* old = mFocused.get();
  // Setting the same focus again, including null over null, must not end an edit twice.
  if (old == field) return;
  // The focus moves before onEndEdit is emitted, so listeners already see the new field in
  // focused(), and a focus they set themselves is not overwritten here.
  mFocused = field;
  if (old != nullptr) {
    // A copy, so a listener that edits the field does not change the text passed to the listeners
    // after it.
    const std::string text = old->text();
    mEngine.SafeCall(*old, "onEndEdit", [&] { old->onEndEdit.Emit(text); });
  }
}

void UiInput::ReleaseFocus(InputField& field) {
  if (mFocused.get() == &field) mFocused = nullptr;
}

bool UiInput::IsPointerHeld() const { return !mDown.empty(); }

// A press fed while the frame count is 41 stores 42, so this is true only while the count is 42.
bool UiInput::PointerWentDownThisFrame() const { return mDownFrame == mEngine.time().frameCount(); }

}  // namespace engine
