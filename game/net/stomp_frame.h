// STOMP command names. The game sends CONNECT and SUBSCRIBE and acts on MESSAGE; every other
// received command is ignored.
#pragma once

#include <string_view>

namespace game {

struct StompFrame {
  static constexpr std::string_view CONNECT = "CONNECT";
  static constexpr std::string_view DISCONNECT = "DISCONNECT";
  static constexpr std::string_view SUBSCRIBE = "SUBSCRIBE";
  static constexpr std::string_view UNSUBSCRIBE = "UNSUBSCRIBE";
  static constexpr std::string_view SEND = "SEND";
  static constexpr std::string_view CONNECTED = "CONNECTED";
  static constexpr std::string_view MESSAGE = "MESSAGE";
  static constexpr std::string_view ERROR = "ERROR";
};

}  // namespace game
