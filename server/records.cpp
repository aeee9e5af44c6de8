#include "server/records.h"

#include <nlohmann/json.hpp>

#include <array>
#include <limits>

namespace server {
namespace {

// Reads the members of a LogInfo as the parser meets them, without building a document: the
// body's four members are all the server keeps of it. Nested values are skipped; a repeated
// member counts by its last occurrence, as in a parsed document.
class LogInfoReader final : public nlohmann::json_sax<nlohmann::json> {
 public:
  enum class Kind { Absent, Null, String, Other };
  struct Member {
    explicit Member(const char* n) : name(n) {}
    const char* name;
    Kind kind = Kind::Absent;
    std::string text;
  };
  // In the order their errors are reported.
  std::array<Member, 4> members{Member("eventType"), Member("deviceId"), Member("eventInfo"),
                                Member("region")};
  bool isObject = false;

  bool null() override { return Value(Kind::Null); }
  bool boolean(bool) override { return Value(Kind::Other); }
  bool number_integer(number_integer_t) override { return Value(Kind::Other); }
  bool number_unsigned(number_unsigned_t) override { return Value(Kind::Other); }
  bool number_float(number_float_t, const string_t&) override { return Value(Kind::Other); }
  bool binary(binary_t&) override { return Value(Kind::Other); }
  bool string(string_t& value) override {
    if (mDepth == 1 && mCurrent) {
      mCurrent->kind = Kind::String;
      mCurrent->text = std::move(value);
      mCurrent = nullptr;
    }
    return true;
  }
  bool start_object(std::size_t) override { return Open(true); }
  bool start_array(std::size_t) override { return Open(false); }
  bool end_object() override { return Close(); }
  bool end_array() override { return Close(); }
  bool key(string_t& name) override {
    mCurrent = nullptr;
    if (mDepth != 1) return true;
    for (Member& m : members) {
      if (name == m.name) mCurrent = &m;
    }
    return true;
  }
  bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&) override {
    return false;
  }

 private:
  bool Value(Kind kind) {
    if (mDepth == 1 && mCurrent) {
      mCurrent->kind = kind;
      mCurrent->text.clear();
      mCurrent = nullptr;
    }
    return true;
  }
  bool Open(bool object) {
    if (mDepth == 0) isObject = object;
    Value(Kind::Other);  // an object or array as a member's value
    ++mDepth;
    return true;
  }
  bool Close() {
    --mDepth;
    return true;
  }

  int mDepth = 0;
  Member* mCurrent = nullptr;  // the member whose value comes next, at depth 1
};

// Takes member `m` as a string or null; false (with `error`) when it has another type.
bool TakeOptionalString(LogInfoReader::Member& m, std::optional<std::string>& out,
                        std::string& error) {
  using Kind = LogInfoReader::Kind;
  if (m.kind == Kind::Absent || m.kind == Kind::Null) return true;
  if (m.kind != Kind::String) {
    error = std::string(m.name) + " must be a string or null";
    return false;
  }
  if (m.text.size() > kMaxLogInfoField) {
    error = std::string(m.name) + " is longer than " + std::to_string(kMaxLogInfoField) + " bytes";
    return false;
  }
  out = std::move(m.text);
  return true;
}

}  // namespace

LogInfoParse ParseLogInfo(std::string_view body) {
  LogInfoParse result;
  LogInfoReader reader;
  // The parser checks UTF-8 inside strings, so everything stored is valid UTF-8.
  if (!nlohmann::json::sax_parse(body, &reader)) {
    result.error = "body is not valid JSON";
    return result;
  }
  if (!reader.isObject) {
    result.error = "body must be a JSON object";
    return result;
  }
  LogInfo record;
  std::optional<std::string> eventType;
  auto& [type, device, info, region] = reader.members;
  if (!TakeOptionalString(type, eventType, result.error) ||
      !TakeOptionalString(device, record.deviceId, result.error) ||
      !TakeOptionalString(info, record.eventInfo, result.error) ||
      !TakeOptionalString(region, record.region, result.error)) {
    return result;
  }
  if (!eventType || eventType->empty()) {
    result.error = "eventType must be a non-empty string";
    return result;
  }
  record.eventType = std::move(*eventType);
  result.record = std::move(record);
  return result;
}

std::optional<int> KillCountOf(std::string_view eventType) {
  constexpr std::string_view kPrefix = "Player Kill";
  if (!eventType.starts_with(kPrefix)) return std::nullopt;
  const std::string_view digits = eventType.substr(kPrefix.size());
  if (digits.empty() || digits.size() > 10) return std::nullopt;
  std::int64_t value = 0;
  for (char c : digits) {
    if (c < '0' || c > '9') return std::nullopt;
    value = value * 10 + (c - '0');
  }
  if (value > std::numeric_limits<int>::max()) return std::nullopt;
  return static_cast<int>(value);
}

std::string HighScoreJson(const std::vector<PlayerScore>& scores) {
  nlohmann::ordered_json list = nlohmann::ordered_json::array();
  for (const PlayerScore& s : scores) {
    nlohmann::ordered_json player;
    player["id"] = s.id;
    player["name"] = s.name;
    player["color"] = nullptr;
    player["playerKill"] = s.playerKill;
    player["gold"] = 0;
    player["energy"] = 100;
    player["PlayerLevels"] = nlohmann::ordered_json::object();
    list.push_back(std::move(player));
  }
  // Stored names are validated UTF-8; replacing is a guard, never expected to fire.
  return list.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
}

}  // namespace server
