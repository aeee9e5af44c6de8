// The input tape: a record of every input a session received, with the frame it arrived in, so
// the session can be played again exactly. The input entry points (UiInput, InputActions,
// Joystick, the screen size) report to the engine's tape while one records. A call counts as
// input when it comes from outside the frame (the window's event pump) or from a driver that
// plays through the controls (inside an InputTape::Source); calls that game code makes in
// reaction, and calls nested inside a recorded one (a pointer dragging a stick), are not input
// and are not recorded. ReplayInput (engine/ui/input_replay.h) plays an entry back. Main-thread
// only.
#pragma once

#include "engine/core/engine.h"
#include "engine/core/math.h"

#include <string>
#include <vector>

namespace engine {

class Object;

enum class InputKind {
  PointerDown,
  PointerMove,
  PointerUp,
  TypeText,
  Backspace,
  Submit,
  Unfocus,
  Key,
  MouseDelta,
  GamepadAxis,
  GamepadButton,
  ReleaseDevices,
  Pointer,
  Move,
  Look,
  Jump,
  Sprint,
  PressJump,
  Spell,
  StickDrag,
  StickEnd,
  StickClick,
  ScreenSize,
  /// The front end's Escape action; what it does is the game's (its settings menu).
  Escape,
};

struct InputEvent {
  /// The engine's frame count when it arrived.
  int frame = 0;
  /// During that frame (a driver's Update); otherwise between that frame and the next.
  bool inFrame = false;
  InputKind kind = InputKind::PointerDown;
  /// Pointer id, key, axis, button, slot, held flag or width, by kind.
  int n = 0;
  float x = 0, y = 0;
  /// Typed text, or the path of names of the stick's object.
  std::string text;
};

class InputTape : public EngineSystem {
 public:
  explicit InputTape(Engine&) {}

  /// The engine's tape when one is recording, else null.
  static InputTape* Recording(Engine& engine);
  /// "Canvas/Spells/Spell1": the names from the root down, how a replay finds a stick again.
  static std::string PathOf(const Object& object);

  bool recording = true;
  const std::vector<InputEvent>& events() const { return mEvents; }

  /// Held by an entry point for the length of its call: records what `make` returns when the
  /// call is input (see above).
  class Entry {
   public:
    /// `when` false makes it no entry at all (a call that is never input).
    template <class Make>
    Entry(Engine& engine, Make&& make, bool when = true)
        : mTape(when ? Recording(engine) : nullptr) {
      if (mTape == nullptr) return;
      if (mTape->mDepth++ == 0 && (!engine.inFrame() || mTape->mSourceDepth > 0)) {
        InputEvent e = make();
        e.frame = engine.time().frameCount();
        e.inFrame = engine.inFrame();
        mTape->mEvents.push_back(std::move(e));
      }
    }
    ~Entry() {
      if (mTape != nullptr) --mTape->mDepth;
    }
    Entry(const Entry&) = delete;
    Entry& operator=(const Entry&) = delete;

   private:
    InputTape* mTape;
  };

  /// Marks what a driver does in its Update as input.
  class Source {
   public:
    explicit Source(Engine& engine) : mTape(Recording(engine)) {
      if (mTape != nullptr) ++mTape->mSourceDepth;
    }
    ~Source() {
      if (mTape != nullptr) --mTape->mSourceDepth;
    }
    Source(const Source&) = delete;
    Source& operator=(const Source&) = delete;

   private:
    InputTape* mTape;
  };

 private:
  std::vector<InputEvent> mEvents;
  int mDepth = 0;
  int mSourceDepth = 0;
};

}  // namespace engine
