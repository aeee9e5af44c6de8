/*
 * Turns nlohmann's exceptions into JsonError when parsing and dumping, and builds the dotted path
 * that locates a failing value.
 */
#include "engine/platform/json.h"

#include <fmt/format.h>

namespace engine {

// The base class is initialised first, so the message is composed before path and detail are moved
// from.
JsonError::JsonError(std::string path, std::string detail)
    : std::runtime_error(path.empty() ? detail : path + ": " + detail),
      mPath(std::move(path)),
      mDetail(std::move(detail)) {}

// Each enclosing level leads the path: from an empty path, Within("b") gives "b", then Within("a")
// gives "a.b".
JsonError JsonError::Within(std::string_view outer) const {
  if (mPath.empty()) return JsonError(std::string(outer), mDetail);
  return JsonError(fmt::format("{}.{}", outer, mPath), mDetail);
}

namespace json_detail {

std::string Clean(const char* what) {
  std::string_view text(what);
  if (text.starts_with("[json.exception.")) {
    const auto end = text.find("] ");
    if (end != std::string_view::npos) text.remove_prefix(end + 2);
  }
  return std::string(text);
}

}  // namespace json_detail

Json ParseJson(std::string_view text, std::string_view what) {
  try {
    return Json::parse(text);
  } catch (const Json::exception& e) {
    throw JsonError(std::string(what), json_detail::Clean(e.what()));
  }
}

std::string DumpJson(const Json& j) {
  try {
    return j.dump();
  } catch (const Json::exception& e) {
    throw JsonError({}, json_detail::Clean(e.what()));
  }
}

}  // namespace engine
