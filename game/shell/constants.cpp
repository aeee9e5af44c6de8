/*
 * Derives the HTTP base, host and WebSocket addresses from the one configured server URL, so the
 * three cannot disagree.
 */
#include "game/shell/constants.h"

#include "engine/core/engine.h"
#include "game/shell/settings.h"

namespace game {
namespace {

std::string_view StripScheme(std::string_view url) {
  if (auto p = url.find("://"); p != std::string_view::npos) url.remove_prefix(p + 3);
  return url;
}

}  // namespace

std::string Constants::SERVER_ADDRESS() {
  std::string url = engine::Engine::current().App<Settings>().serverUrl;
  while (!url.empty() && url.back() == '/') url.pop_back();
  return url;
}

std::string Constants::IP() {
  const std::string base = SERVER_ADDRESS();
  std::string_view host = StripScheme(base);
  host = host.substr(0, host.find('/'));
  return std::string(host);
}

std::string Constants::WS_ADDRESS() { return "ws://" + IP() + "/chat"; }

}  // namespace game
