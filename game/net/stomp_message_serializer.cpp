/*
 * Turns frames into text and back. Writing checks each field before anything is appended, so a
 * refused frame yields no partial text. Reading goes line by line through one shared position: the
 * first line is the command, lines up to a blank one are headers, and what follows the position is
 * the body.
 */
#include "game/net/stomp_message_serializer.h"

#include <fmt/format.h>

namespace game {
namespace {

// Null for any other character. CheckField asks only about the four named here, so a character
// added to its test needs a case here as well.
const char* BreakingCharName(char c) {
  switch (c) {
    case '\n':
      return "a line feed";
    case '\r':
      return "a carriage return";
    case '\0':
      return "a NUL";
    case ':':
      return "a colon";
    default:
      return nullptr;
  }
}

// The characters that would end the line (or the frame) early, and ":" in a key, which the
// reader would split at.
void CheckField(std::string_view what, std::string_view key, std::string_view text, bool isKey) {
  for (char c : text) {
    if (c == '\n' || c == '\r' || c == '\0' || (isKey && c == ':')) {
      throw StompFrameError(fmt::format("STOMP {} \"{}\" holds {}, which would break the frame",
                                        what, key, BreakingCharName(c)));
    }
  }
}

// CR and LF are absent because ReadLine has already cut them off.
bool IsTrimmed(char c) { return c == ' ' || c == '\t' || c == '\v' || c == '\f'; }

std::string_view Trim(std::string_view s) {
  while (!s.empty() && IsTrimmed(s.front())) s.remove_prefix(1);
  while (!s.empty() && IsTrimmed(s.back())) s.remove_suffix(1);
  return s;
}

// Line reading with LF, CR and CR LF all ending a line; false at the end of the text.
bool ReadLine(std::string_view text, std::size_t& pos, std::string_view& line) {
  // A blank line returns true with an empty line; only the end of the text returns false. The
  // header loop stops on either.
  if (pos >= text.size()) return false;
  std::size_t end = pos;
  while (end < text.size() && text[end] != '\n' && text[end] != '\r') ++end;
  if (end == text.size()) {
    line = text.substr(pos);
    pos = text.size();
    return true;
  }
  line = text.substr(pos, end - pos);
  pos = end + 1;
  // CR LF is taken as one ending; otherwise the LF would read as a blank line and end the headers
  // after the first one.
  if (text[end] == '\r' && pos < text.size() && text[pos] == '\n') ++pos;
  return true;
}

}  // namespace

std::string StompMessageSerializer::Serialize(const StompMessage& message) const {
  CheckField("command", message.Command, message.Command, false);
  // The three extra bytes are the LF after the command, the LF of the blank line and the closing
  // NUL; each header adds two, for its colon and LF.
  std::size_t size = message.Command.size() + message.Body.size() + 3;
  for (const auto& [k, v] : message.headers()) {
    CheckField("header key", k, k, true);
    CheckField("header value of", k, v, false);
    size += k.size() + v.size() + 2;
  }
  std::string out;
  out.reserve(size);
  out += message.Command;
  out += '\n';
  for (const auto& [k, v] : message.headers()) {
    out += k;
    out += ':';
    out += v;
    out += '\n';
  }
  out += '\n';
  out += message.Body;
  out += '\0';
  return out;
}

StompMessage StompMessageSerializer::Deserialize(std::string_view message) const {
  std::size_t pos = 0;
  std::string_view line;
  std::string command;
  if (ReadLine(message, pos, line)) command = std::string(line);

  StompMessage::Headers headers;
  headers.reserve(8);
  while (ReadLine(message, pos, line) && !line.empty()) {
    const std::size_t colon = line.find(':');
    // Exactly two parts: one colon. A value with a colon in it is dropped, not split.
    if (colon == std::string_view::npos || line.find(':', colon + 1) != std::string_view::npos) {
      continue;
    }
    const std::string_view key = Trim(line.substr(0, colon));
    const std::string_view value = Trim(line.substr(colon + 1));
    bool replaced = false;
    for (auto& [k, v] : headers) {
      if (k == key) {
        v = std::string(value);
        replaced = true;
        break;
      }
    }
    if (!replaced) headers.emplace_back(std::string(key), std::string(value));
  }

  // A text that ends within its headers leaves the position at the end, which gives an empty body.
  std::string_view body = pos < message.size() ? message.substr(pos) : std::string_view{};
  // Line breaks that belonged to the body's own end go too: "hi", LF, NUL becomes "hi".
  while (!body.empty() && (body.back() == '\r' || body.back() == '\n' || body.back() == '\0')) {
    body.remove_suffix(1);
  }
  // The constructor measures the stripped body, so a received "content-length" is replaced, not
  // checked.
  return StompMessage(std::move(command), std::string(body), std::move(headers));
}

}  // namespace game
