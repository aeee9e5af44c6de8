// Region names from the browser's (or Node's) Intl instead of ICU.
#include "engine/platform/device.h"

#include <emscripten.h>

#include <cstdlib>
#include <memory>

namespace engine {
namespace {

// The English name of the region in a BCP 47 tag, or an empty string; malloc'ed.
EM_JS(char*, JsRegionName, (const char* tag), {
  var name = "";
  try {
    var region = new Intl.Locale(UTF8ToString(tag)).region;
    if (region)
      name = new Intl
                 .DisplayNames(["en"],
                               {
                                 type:
                                   "region"
                               })
                 .of(region) ||
             "";
    if (name == region) name = "";
  } catch (e) {
    name = "";
  }
  var size = lengthBytesUTF8(name) + 1;
  var out = _malloc(size);
  stringToUTF8(name, out, size);
  return out;
});

EM_JS(char*, JsDefaultLocale, (), {
  var tag = "";
  try {
    tag = (typeof navigator != "undefined" && navigator.language) ||
          Intl.DateTimeFormat().resolvedOptions().locale || "";
  } catch (e) {
    tag = "";
  }
  var size = lengthBytesUTF8(tag) + 1;
  var out = _malloc(size);
  stringToUTF8(tag, out, size);
  return out;
});

std::string Take(char* text) {
  const std::unique_ptr<char, decltype(&std::free)> owned(text, &std::free);
  return text ? std::string(text) : std::string();
}

}  // namespace

std::string RegionNameOfLocale(std::string_view localeId) {
  std::string tag(localeId);
  // POSIX ids ("es_419", "de_DE.UTF-8@euro") as BCP 47 tags.
  tag = tag.substr(0, tag.find_first_of(".@"));
  if (tag == "C" || tag == "POSIX" || tag.find("_POSIX") != std::string::npos) {
    return std::string(kUnknownRegion);
  }
  for (char& c : tag) {
    if (c == '_') c = '-';
  }
  const std::string name = Take(JsRegionName(tag.c_str()));
  return name.empty() ? std::string(kUnknownRegion) : name;
}

std::string DesktopDevice::RegionName() { return RegionNameOfLocale(Take(JsDefaultLocale())); }

}  // namespace engine
