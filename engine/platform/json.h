// JSON forms of stored records, on nlohmann-json. engine::Json keeps members in insertion order,
// so a record's to_json fixes its text byte for byte. Enumerations given EnumNames are integers
// (checked on read), a std::map keyed by one is an object keyed by value names, an empty
// std::optional is null. Read failures throw JsonError saying where and why. Stateless and
// thread-safe.
#pragma once

#include <nlohmann/json.hpp>

#include <cstdint>
#include <limits>
#include <map>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <type_traits>

namespace engine {

using Json = nlohmann::ordered_json;

/// A JSON text or value that does not have the expected form. Path() locates the failing value
/// ("PlayerLevels.LAVA.CurrentWave", empty for the top), Detail() says what was wrong.
class JsonError : public std::runtime_error {
 public:
  JsonError(std::string path, std::string detail);
  const std::string& Path() const { return mPath; }
  const std::string& Detail() const { return mDetail; }
  /// The same error seen from the enclosing value: `outer` (a member name) leads the path.
  JsonError Within(std::string_view outer) const;

 private:
  std::string mPath;
  std::string mDetail;
};

/// Value names of an enumeration, for JSON and telemetry. Specialise it next to the enumeration's
/// declaration (so every file that serializes the enumeration sees it), usually through
/// EnumNamesOf:
///   template <> struct engine::EnumNames<game::SpellType>
///       : engine::EnumNamesOf<game::SpellType, game::ToString, game::FromString<game::SpellType>>
///       {};
/// ToName returns the empty string for a value without a name.
template <class E>
struct EnumNames {};

template <class E, std::string_view (*ToNameFn)(E),
          std::optional<E> (*FromNameFn)(std::string_view)>
struct EnumNamesOf {
  static std::string_view ToName(E value) { return ToNameFn(value); }
  static std::optional<E> FromName(std::string_view name) { return FromNameFn(name); }
};

template <class E>
concept NamedEnum = std::is_enum_v<E> && requires(E value, std::string_view name) {
  { EnumNames<E>::ToName(value) } -> std::convertible_to<std::string_view>;
  { EnumNames<E>::FromName(name) } -> std::same_as<std::optional<E>>;
};

/// The value's name; empty when it has none.
template <NamedEnum E>
std::string_view EnumName(E value) {
  return EnumNames<E>::ToName(value);
}

/// The value named `name`; nullopt when no value has that name.
template <NamedEnum E>
std::optional<E> EnumFromName(std::string_view name) {
  return EnumNames<E>::FromName(name);
}

/// The value whose integer is `n`; nullopt when the enumeration has no such named value.
template <NamedEnum E>
std::optional<E> EnumFromInt(std::int64_t n) {
  using U = std::underlying_type_t<E>;
  if constexpr (std::is_signed_v<U>) {
    if (n < std::numeric_limits<U>::min() || n > std::numeric_limits<U>::max()) return std::nullopt;
  } else {
    if (n < 0 || static_cast<std::uint64_t>(n) > std::numeric_limits<U>::max()) return std::nullopt;
  }
  const E value = static_cast<E>(static_cast<U>(n));
  if (EnumName(value).empty()) return std::nullopt;
  return value;
}

namespace json_detail {

/// nlohmann's message without its "[json.exception.type_error.302] " prefix.
std::string Clean(const char* what);

/// The integer `j` holds, when it is an integer that fits T.
template <class T>
std::optional<T> FitInteger(const Json& j) {
  if (j.is_number_unsigned()) {
    const auto v = j.get<std::uint64_t>();
    if (v > static_cast<std::uint64_t>(std::numeric_limits<T>::max())) return std::nullopt;
    return static_cast<T>(v);
  }
  if (j.is_number_integer()) {
    const auto v = j.get<std::int64_t>();
    if constexpr (std::is_signed_v<T>) {
      if (v < std::numeric_limits<T>::min() || v > std::numeric_limits<T>::max())
        return std::nullopt;
    } else {
      if (v < 0 || static_cast<std::uint64_t>(v) > std::numeric_limits<T>::max())
        return std::nullopt;
    }
    return static_cast<T>(v);
  }
  return std::nullopt;
}

/// `j` converted to T, with integers checked to be whole and in range (nlohmann alone would
/// truncate 2.5 to 2 and wrap 2^40 into an int).
template <class T>
T Get(const Json& j) {
  if constexpr (std::is_integral_v<T> && !std::is_same_v<T, bool>) {
    if (!j.is_number()) {
      throw JsonError({}, std::string("expected an integer, got ") + j.type_name());
    }
    auto v = FitInteger<T>(j);
    if (!v) throw JsonError({}, "number " + j.dump() + " is not an integer in range");
    return *v;
  } else {
    return j.get<T>();
  }
}

}  // namespace json_detail

/// Reads member `name` of the object `j` into `out`. An absent member leaves `out` as it was, so
/// a record keeps its initial value for members that an older text lacks; a present member must
/// convert. Errors carry the member's name in their path.
template <class T>
void ReadMember(const Json& j, std::string_view name, T& out) {
  if (!j.is_object()) {
    throw JsonError({}, std::string("expected an object, got ") + j.type_name());
  }
  auto it = j.find(std::string(name));
  if (it == j.end()) return;
  try {
    out = json_detail::Get<T>(*it);
  } catch (const JsonError& e) {
    throw e.Within(name);
  } catch (const Json::exception& e) {
    throw JsonError(std::string(name), json_detail::Clean(e.what()));
  }
}

/// Parses `text`. Throws JsonError naming `what` (the key or file the text came from) and the
/// position of the syntax error.
Json ParseJson(std::string_view text, std::string_view what);

/// The compact text of `j` (no spaces; non-ASCII written as UTF-8). Throws JsonError when a
/// string in it is not valid UTF-8.
std::string DumpJson(const Json& j);

/// Reads a T from `text`; errors name `what` and where in the document the form was wrong.
template <class T>
T FromJsonText(std::string_view text, std::string_view what) {
  const Json j = ParseJson(text, what);
  try {
    return json_detail::Get<T>(j);
  } catch (const JsonError& e) {
    throw JsonError(std::string(what) + (e.Path().empty() ? "" : " at " + e.Path()), e.Detail());
  } catch (const Json::exception& e) {
    throw JsonError(std::string(what), json_detail::Clean(e.what()));
  }
}

/// The compact JSON text of `value`.
template <class T>
std::string ToJsonText(const T& value) {
  return DumpJson(Json(value));
}

}  // namespace engine

namespace nlohmann {

// A named enumeration is its integer; reading checks that the integer names a value.
template <engine::NamedEnum E>
struct adl_serializer<E, void> {
  template <class BasicJson>
  static void to_json(BasicJson& j, E value) {
    const auto n = static_cast<std::underlying_type_t<E>>(value);
    if (engine::EnumName(value).empty()) {
      throw engine::JsonError({}, "enumeration value " + std::to_string(n) + " has no name");
    }
    j = n;
  }
  template <class BasicJson>
  static void from_json(const BasicJson& j, E& value) {
    auto n = engine::json_detail::FitInteger<std::int64_t>(j);
    if (!n) {
      throw engine::JsonError({}, "expected an enumeration value, got " + j.dump());
    }
    auto e = engine::EnumFromInt<E>(*n);
    if (!e) throw engine::JsonError({}, std::to_string(*n) + " is not a value of the enumeration");
    value = *e;
  }
};

// Without EnumNames an enumeration would silently fall back to nlohmann's own forms (and an
// enumeration-keyed map to an array of pairs), so using one is a compile error instead.
template <class E>
requires(std::is_enum_v<E> && !engine::NamedEnum<E>) struct adl_serializer<E, void> {
  template <class BasicJson>
  static void to_json(BasicJson&, E) {
    static_assert(sizeof(E) == 0, "give this enumeration an engine::EnumNames specialisation");
  }
  template <class BasicJson>
  static void from_json(const BasicJson&, E&) {
    static_assert(sizeof(E) == 0, "give this enumeration an engine::EnumNames specialisation");
  }
};

// A dictionary keyed by a named enumeration is an object whose member names are the value names.
template <engine::NamedEnum K, class V, class C, class A>
struct adl_serializer<std::map<K, V, C, A>, void> {
  template <class BasicJson>
  static void to_json(BasicJson& j, const std::map<K, V, C, A>& map) {
    j = BasicJson::object();
    for (const auto& [key, value] : map) {
      const std::string_view name = engine::EnumName(key);
      if (name.empty()) {
        throw engine::JsonError(
            {}, "enumeration key " + std::to_string(static_cast<std::underlying_type_t<K>>(key)) +
                    " has no name");
      }
      j[std::string(name)] = value;
    }
  }
  template <class BasicJson>
  static void from_json(const BasicJson& j, std::map<K, V, C, A>& map) {
    if (!j.is_object()) {
      throw engine::JsonError({}, std::string("expected an object, got ") + j.type_name());
    }
    std::map<K, V, C, A> result;
    for (auto it = j.begin(); it != j.end(); ++it) {
      auto key = engine::EnumFromName<K>(it.key());
      if (!key) throw engine::JsonError(it.key(), "not a value name of the enumeration");
      try {
        result.insert_or_assign(*key, engine::json_detail::Get<V>(it.value()));
      } catch (const engine::JsonError& e) {
        throw e.Within(it.key());
      } catch (const typename BasicJson::exception& e) {
        throw engine::JsonError(it.key(), engine::json_detail::Clean(e.what()));
      }
    }
    map = std::move(result);
  }
};

// An empty optional is null, and null reads as empty.
template <class T>
struct adl_serializer<std::optional<T>, void> {
  template <class BasicJson>
  static void to_json(BasicJson& j, const std::optional<T>& value) {
    if (value) {
      j = *value;
    } else {
      j = nullptr;
    }
  }
  template <class BasicJson>
  static void from_json(const BasicJson& j, std::optional<T>& value) {
    if (j.is_null()) {
      value.reset();
    } else {
      value = engine::json_detail::Get<T>(j);
    }
  }
};

}  // namespace nlohmann
