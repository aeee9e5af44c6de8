// Pop-ups through the browser's Notifications API, once the player has allowed them for the
// page; nothing otherwise (and under Node).
#include "engine/platform/pop_up.h"

#include <emscripten.h>

namespace engine {

void ShowPopUp(const std::string& title, const std::string& text) {
  // The page's window owns the API; the call waits for the main thread to make it.
  MAIN_THREAD_EM_ASM(
      {
        if (typeof Notification == "undefined" || Notification.permission != "granted") return;
        try {
          new Notification(UTF8ToString($0), {body : UTF8ToString($1)});
        } catch (e) {
        }
      },
      title.c_str(), text.c_str());
}

}  // namespace engine
