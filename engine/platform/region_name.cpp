// Region names from ICU's locale data.
#include "engine/platform/device.h"

#include <unicode/locid.h>
#include <unicode/unistr.h>

namespace engine {

std::string RegionNameOfLocale(std::string_view localeId) {
  const icu::Locale locale(std::string(localeId).c_str());
  if (locale.isBogus()) return std::string(kUnknownRegion);
  const std::string_view country = locale.getCountry();
  const std::string_view variant = locale.getVariant();
  if (country.empty() || variant == "POSIX") return std::string(kUnknownRegion);
  icu::UnicodeString name;
  locale.getDisplayCountry(icu::Locale::getEnglish(), name);
  std::string utf8;
  name.toUTF8String(utf8);
  // ICU echoes the code back when it has no name for it.
  if (utf8.empty() || utf8 == country) return std::string(kUnknownRegion);
  return utf8;
}

std::string DesktopDevice::RegionName() {
  return RegionNameOfLocale(icu::Locale::getDefault().getName());
}

}  // namespace engine
