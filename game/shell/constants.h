// Names the game shares with its store and its server: the stored profile keys and the server
// addresses. The addresses follow the run's Settings (--server), so they are functions.
#pragma once

#include <string>
#include <string_view>

namespace game {

struct Constants {
  static constexpr std::string_view PlayerNameKey = "playerName";
  static constexpr std::string_view PlayerColorKey = "playerColor-1";
  static constexpr std::string_view FpsEnabledKey = "fpsEnabled-1";
  static constexpr std::string_view VibrationEnabledKey = "vibrationEnabled";
  static constexpr std::string_view PlayerSpellsKey = "playerSpells";
  static constexpr std::string_view PlayerLevelsKey = "playerLevels-1";
  static constexpr std::string_view PlayerCharactersKey = "playerChars";
  static constexpr std::string_view PlayerKey = "player";
  /// 1 once the last level has been completed: it has no next level whose unlock records that.
  static constexpr std::string_view LastLevelCompletedKey = "lastLevelCompleted";
  /// 1 once the first Play has offered the tutorial (or the tutorial was started): asked once.
  static constexpr std::string_view TutorialOfferedKey = "tutorialOffered";
  /// The music's and the sound effects' volume, integers 0..100 (100 when absent).
  static constexpr std::string_view MusicVolumeKey = "musicVolume";
  static constexpr std::string_view EffectsVolumeKey = "effectsVolume";

  /// The deployed server's host and the local machine's; the run's --server picks the address.
  static constexpr std::string_view REMOTE_IP = "127.0.0.1";
  static constexpr std::string_view LOCALE_IP = "127.0.0.1";
  static constexpr int HEARTBEAT_PERIOD = 30;

  /// HTTP base address without a trailing "/", e.g. "http://127.0.0.1:8080".
  static std::string SERVER_ADDRESS();
  /// "ws://" + host:port of SERVER_ADDRESS + "/chat".
  static std::string WS_ADDRESS();
  /// The server's host (and port) part of SERVER_ADDRESS.
  static std::string IP();
};

}  // namespace game
