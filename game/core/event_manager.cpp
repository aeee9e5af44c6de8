#include "game/core/event_manager.h"

#include "engine/core/console.h"
#include "engine/core/engine.h"

namespace game {
namespace {

// The one application-wide reference to the bus; lives in the engine so every run starts clean.
struct EventBusState {
  engine::Ref<EventManager> eventManager;
};

}  // namespace

engine::Ref<EventManager>& EventManager::StaticRef() {
  return engine::Engine::current().App<EventBusState>().eventManager;
}

EventManager* EventManager::instance() {
  auto& ref = StaticRef();
  if (EventManager* live = ref.get()) return live;
  EventManager* found = engine::Engine::current().FindObjectOfType<EventManager>();
  if (found == nullptr) {
    engine::Debug::LogError(
        "There needs to be one active EventManager script on a GameObject in your scene.");
    return nullptr;
  }
  ref = found;
  found->Init();
  engine::DontDestroyOnLoad(found->object());
  return found;
}

void EventManager::Init() {
  if (!eventDictionary) eventDictionary.emplace();
}

void EventManager::StartListening(Events eventName, Listener listener) {
  EventManager* bus = instance();
  if (bus == nullptr) return;
  (*bus->eventDictionary)[eventName].push_back(std::move(listener));
}

void EventManager::StopListening(Events eventName, const Listener& listener) {
  EventManager* bus = StaticRef().get();
  if (bus == nullptr || !bus->eventDictionary) return;
  auto it = bus->eventDictionary->find(eventName);
  if (it == bus->eventDictionary->end()) return;
  auto& list = it->second;
  for (auto r = list.rbegin(); r != list.rend(); ++r) {
    if (*r == listener) {
      list.erase(std::next(r).base());
      return;
    }
  }
}

void EventManager::TriggerEvent(Events eventName, ParamDict* params) {
  EventManager* bus = instance();
  if (bus == nullptr) return;
  auto it = bus->eventDictionary->find(eventName);
  if (it == bus->eventDictionary->end() || it->second.empty()) return;
  // A copy: listeners that subscribe or leave during the raise change the next raise only.
  std::erase_if(it->second, [](const Listener& l) { return !l.alive(); });
  const std::vector<Listener> listeners = it->second;
  for (const Listener& l : listeners) {
    if (l.alive()) l(params);  // an earlier listener may have destroyed this one's component
  }
}

}  // namespace game
