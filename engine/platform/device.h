// Device services: the stable device identifier, the current region's English name, the local
// clock and vibration. Device is the interface the game reads; DesktopDevice is the real one (an
// identifier generated once and kept in the profile folder, the region from ICU, the system clock,
// vibration written to the console). All methods are safe from any thread.
#pragma once

#include <chrono>
#include <filesystem>
#include <functional>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

namespace engine {

/// The region name reported when the platform does not know the region.
inline constexpr std::string_view kUnknownRegion = "Unknown";

/// A wall-clock time broken down in a time zone.
struct LocalDateTime {
  int year = 1970;
  int month = 1;  // 1-12
  int day = 1;    // 1-31
  int hour = 0;
  int minute = 0;
  int second = 0;
  int millisecond = 0;
  /// The zone's offset from UTC at that moment (daylight saving included), in minutes.
  int utcOffsetMinutes = 0;

  /// "2024-06-15 14:03:09", the sortable form used wherever a local time is stored as text.
  std::string ToString() const;
  bool operator==(const LocalDateTime&) const = default;
};

/// `time` in the process's local time zone (TZ, else the system's zone).
LocalDateTime ToLocalDateTime(std::chrono::system_clock::time_point time);

/// The English name of the region (country) of the locale `localeId` ("de_DE" -> "Germany",
/// "es_419" -> "Latin America"); kUnknownRegion when it names no region or is the POSIX locale
/// ("en_US_POSIX", what ICU reports for LANG=C) that a system falls back to, not a real choice.
std::string RegionNameOfLocale(std::string_view localeId);

class Device {
 public:
  virtual ~Device() = default;
  /// An identifier for this installation, the same on every call and every run.
  virtual std::string DeviceId() = 0;
  /// The English name of the current region, or kUnknownRegion.
  virtual std::string RegionName() = 0;
  /// Now, on the wall clock.
  virtual std::chrono::system_clock::time_point Now() = 0;
  /// Now in the local time zone.
  LocalDateTime LocalNow() { return ToLocalDateTime(Now()); }
  /// Vibrates the device briefly (a console line on desktop).
  virtual void Vibrate() = 0;
};

/// The identifier file could not be read or created; the message names its path.
class DeviceError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

class DesktopDevice final : public Device {
 public:
  /// The identifier file's name inside the profile folder.
  static constexpr std::string_view kIdFileName = "device-id";

  /// Keeps the identifier in `profileFolder` (which must exist). `now` replaces the system clock
  /// when given (tests).
  explicit DesktopDevice(std::filesystem::path profileFolder,
                         std::function<std::chrono::system_clock::time_point()> now = {});

  /// Reads the identifier file, creating it on first use with 32 random hex digits. A damaged
  /// file is replaced with a new identifier (and a warning). Throws DeviceError naming the file
  /// when it can be neither read nor written.
  std::string DeviceId() override;
  /// The default ICU locale's region (from LANG / LC_ALL at process start).
  std::string RegionName() override;
  std::chrono::system_clock::time_point Now() override;
  /// Writes "Vibrate" to the console.
  void Vibrate() override;

  /// Test seam: runs after DeviceId() has read the identifier file and before it decides what to
  /// write, where another process starting at the same moment may create the file.
  std::function<void()> afterIdRead;

 private:
  std::filesystem::path mFolder;
  std::function<std::chrono::system_clock::time_point()> mNow;
  std::mutex mMutex;  // guards mId and the identifier file
  std::optional<std::string> mId;
};

}  // namespace engine
