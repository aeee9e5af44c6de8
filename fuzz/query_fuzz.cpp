// Query strings and request-target text as clients send them: the parsed keys and values are
// valid UTF-8, an error names its key only in printable form, and client text made printable
// holds no control character.
#include "server/log.h"
#include "server/query.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

namespace {

bool HasControl(std::string_view s) {
  for (size_t i = 0; i < s.size(); ++i) {
    const auto c = static_cast<unsigned char>(s[i]);
    if (c < 0x20 || c == 0x7F) return true;
    if (c == 0xC2 && i + 1 < s.size() && static_cast<unsigned char>(s[i + 1]) <= 0x9F) return true;
  }
  return false;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const std::string_view query = server::SplitTarget(text).second;
  const server::QueryResult parsed = server::ParseQuery(query);
  if (parsed.ok()) {
    for (const server::QueryParam& p : parsed.params) {
      if (!server::IsValidUtf8(p.key) || !server::IsValidUtf8(p.value)) std::abort();
      if (parsed.Find(p.key) != &p.value) std::abort();  // keys are unique
    }
  } else if (HasControl(parsed.error)) {
    std::abort();
  }
  const std::string shown = server::Printable(text);
  if (HasControl(shown) || !server::IsValidUtf8(shown)) std::abort();
  if (const auto n = server::ParseInt64(text)) {
    if (server::ParseInt64(std::to_string(*n)) != n) std::abort();
  }
  return 0;
}
