/*
 * Finds the tape that is currently recording, and builds the name path that identifies a stick's
 * object in an event.
 */
#include "engine/input/input_tape.h"

#include "engine/core/object.h"

namespace engine {

InputTape* InputTape::Recording(Engine& engine) {
  InputTape* tape = engine.FindSystem<InputTape>();
  return tape != nullptr && tape->recording ? tape : nullptr;
}

std::string InputTape::PathOf(const Object& object) {
  std::string path = object.name();
  for (const Transform* p = object.transform().parent(); p != nullptr; p = p->parent()) {
    // Each parent goes in front, so Spell1 grows to Spells/Spell1, then Canvas/Spells/Spell1; a
    // root object yields its bare name.
    path = p->object().name() + "/" + path;
  }
  return path;
}

}  // namespace engine
