/*
 * Converts between STOMP text and StompFrame values. ParseStompMessage moves a single position
 * through the text, taking a command line, headers up to a blank line and a body up to its NUL,
 * then starts on the next frame. The first error stops it, but frames already completed stay in
 * the result beside the error. Header escapes are undone on the way in and put back by
 * SerializeStompFrame, so the code in between sees plain values.
 */
#include "server/stomp_frame.h"

#include "server/log.h"

#include <array>
#include <charconv>
#include <optional>

namespace server {
namespace {

// Matched against the whole line and case-sensitively. Commands that only servers send, such as
// MESSAGE, are rejected as unknown.
constexpr std::array<std::string_view, 11> kClientCommands = {
    "CONNECT", "STOMP", "SEND",   "SUBSCRIBE", "UNSUBSCRIBE", "ACK",
    "NACK",    "BEGIN", "COMMIT", "ABORT",     "DISCONNECT"};

std::string_view Trim(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
  return s;
}

// Reads one line ending at LF (a CR before it is dropped); false at end of text without LF.
bool ReadLine(std::string_view text, size_t& pos, std::string_view& line) {
  // On failure `pos` and `line` are left as they were. Reading "a\r\nb" from 0 finds the LF at 2,
  // yields "a" and moves `pos` to 3.
  const size_t lf = text.find('\n', pos);
  if (lf == std::string_view::npos) return false;
  line = text.substr(pos, lf - pos);
  if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
  pos = lf + 1;
  return true;
}

// Byte offset after `units` UTF-16 code units of UTF-8 text from `pos`, or nothing when the text
// ends first or `units` splits a character.
std::optional<size_t> AdvanceUtf16(std::string_view text, size_t pos, size_t units) {
  // The lead byte gives a character's length in bytes. Four-byte characters count as two units
  // because UTF-16 stores them as a surrogate pair. A two-byte letter followed by an emoji is 3
  // units and 6 bytes; asking for 2 units would split the emoji and gives nothing.
  while (units > 0) {
    if (pos >= text.size()) return std::nullopt;
    const auto c = static_cast<unsigned char>(text[pos]);
    size_t len = 1, count = 1;
    if (c >= 0xF0) {
      len = 4;
      count = 2;
    } else if (c >= 0xE0) {
      len = 3;
    } else if (c >= 0xC0) {
      len = 2;
    }
    // Must come before the subtraction, because `units` is unsigned and would wrap.
    if (count > units) return std::nullopt;
    pos += len;
    units -= count;
  }
  // A character cut off at the end of the text can carry `pos` past the end, hence the last check.
  return pos <= text.size() ? std::optional<size_t>(pos) : std::nullopt;
}

}  // namespace

// Each escape is consumed as a pair in a single pass, so an escaped backslash followed by "n"
// stays a backslash and an "n" and does not become a newline. On failure `out` holds only the part
// decoded so far.
bool UnescapeStompHeader(std::string_view in, std::string& out, std::string& error) {
  out.clear();
  out.reserve(in.size());
  for (size_t i = 0; i < in.size(); ++i) {
    if (in[i] != '\\') {
      out.push_back(in[i]);
      continue;
    }
    if (i + 1 >= in.size()) {
      error = "header ends with a lone backslash";
      return false;
    }
    switch (in[++i]) {
      case 'n':
        out.push_back('\n');
        break;
      case 'r':
        out.push_back('\r');
        break;
      case 'c':
        out.push_back(':');
        break;
      case '\\':
        out.push_back('\\');
        break;
      default:
        error = "invalid escape sequence '\\" + Printable(in.substr(i, 1)) + "' in a header";
        return false;
    }
  }
  return true;
}

// With repeated headers the first one counts, as STOMP 1.2 requires. The pointer refers into
// `headers` and is valid only while that vector is left unchanged.
const std::string* StompFrame::Header(std::string_view key) const {
  for (const auto& [k, v] : headers) {
    if (k == key) return &v;
  }
  return nullptr;
}

StompParse ParseStompMessage(std::string_view text) {
  StompParse result;
  size_t pos = 0;
  for (;;) {
    // Line ends between frames are heart-beats.
    while (pos < text.size() && (text[pos] == '\n' || text[pos] == '\r')) ++pos;
    // The one exit without an error. Text that is empty or holds only line ends gives no frames
    // and still succeeds.
    if (pos >= text.size()) return result;

    StompFrame frame;
    std::string_view line;
    if (!ReadLine(text, pos, line)) {
      result.error = "frame ends inside its command line";
      return result;
    }
    bool known = false;
    for (std::string_view c : kClientCommands) known = known || line == c;
    if (!known) {
      result.error = "unknown command '" + Printable(line) + "'";
      return result;
    }
    frame.command = std::string(line);
    // CONNECT frames are not escaped (STOMP 1.2 keeps 1.0 clients working).
    const bool escaped = frame.command != "CONNECT" && frame.command != "STOMP";

    for (;;) {
      if (!ReadLine(text, pos, line)) {
        result.error = frame.command + " frame ends inside its headers (no blank line)";
        return result;
      }
      if (line.empty()) break;
      // A NUL ends a frame: passed on in a MESSAGE header it would cut that frame short.
      if (line.find('\0') != std::string_view::npos) {
        result.error = "header line '" + Printable(line) + "' holds a NUL octet";
        return result;
      }
      // Only the first colon separates, so in an unescaped frame "host:a:b" has the value "a:b".
      const size_t colon = line.find(':');
      if (colon == std::string_view::npos) {
        result.error = "header line '" + Printable(line) + "' has no ':'";
        return result;
      }
      const std::string_view rawKey = Trim(line.substr(0, colon));
      const std::string_view rawValue = Trim(line.substr(colon + 1));
      std::string key, value;
      if (escaped) {
        if (!UnescapeStompHeader(rawKey, key, result.error) ||
            !UnescapeStompHeader(rawValue, value, result.error)) {
          return result;
        }
      } else {
        key = rawKey;
        value = rawValue;
      }
      if (key.empty()) {
        result.error = "header line '" + Printable(line) + "' has an empty name";
        return result;
      }
      // Checked before adding, so exactly `kMaxStompHeaders` headers are accepted. Repeated names
      // count each time.
      if (frame.headers.size() >= kMaxStompHeaders) {
        result.error = "frame has more than " + std::to_string(kMaxStompHeaders) + " headers";
        return result;
      }
      frame.headers.emplace_back(std::move(key), std::move(value));
    }

    if (const std::string* cl = frame.Header("content-length")) {
      size_t length = 0;
      const auto [p, ec] = std::from_chars(cl->data(), cl->data() + cl->size(), length);
      // `from_chars` accepts no sign for an unsigned type and reports overflow in `ec`. Comparing
      // `p` with the end rejects trailing characters, as in "12x".
      if (cl->empty() || ec != std::errc{} || p != cl->data() + cl->size()) {
        result.error = "content-length '" + Printable(*cl) + "' is not a non-negative integer";
        return result;
      }
      size_t end = 0;
      // Comparing with the remaining size avoids an overflow in `pos + length`, and the strict `<`
      // leaves room for the NUL. Octets are tried first. A body of "h" and a two-byte letter
      // matches here with length 3; with length 2 the octet there is not NUL, so the UTF-16 count
      // is tried and also ends after 3 bytes.
      if (length < text.size() - pos && text[pos + length] == '\0') {
        end = pos + length;  // octets, as STOMP 1.2 counts
      } else if (auto chars = AdvanceUtf16(text, pos, length);
                 chars && *chars < text.size() && text[*chars] == '\0') {
        end = *chars;  // UTF-16 characters, as the game counts
      } else {
        result.error = "content-length " + *cl + " does not match the body (no NUL after it)";
        return result;
      }
      frame.body = std::string(text.substr(pos, end - pos));
      pos = end + 1;
    } else {
      // Without a content-length the first NUL ends the body, so a body containing NULs needs the
      // header.
      const size_t nul = text.find('\0', pos);
      if (nul == std::string_view::npos) {
        result.error = frame.command + " frame is not terminated by a NUL octet";
        return result;
      }
      frame.body = std::string(text.substr(pos, nul - pos));
      pos = nul + 1;
    }
    // Frames are added only when complete, so an error never leaves a partial one in the result.
    result.frames.push_back(std::move(frame));
  }
}

// The inverse of UnescapeStompHeader. Escaping colons and line ends keeps a value from being read
// as a new header or as the end of the headers.
std::string EscapeStompHeader(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (char c : text) {
    switch (c) {
      case '\\':
        out += "\\\\";
        break;
      case ':':
        out += "\\c";
        break;
      case '\n':
        out += "\\n";
        break;
      case '\r':
        out += "\\r";
        break;
      default:
        out.push_back(c);
    }
  }
  return out;
}

// CONNECTED goes out unescaped, matching the way CONNECT is read. No content-length is added, so a
// caller whose body may hold a NUL must supply that header.
std::string SerializeStompFrame(const StompFrame& frame) {
  const bool escape = frame.command != "CONNECTED";
  std::string out = frame.command;
  out.push_back('\n');
  for (const auto& [k, v] : frame.headers) {
    out += escape ? EscapeStompHeader(k) : k;
    out.push_back(':');
    out += escape ? EscapeStompHeader(v) : v;
    out.push_back('\n');
  }
  out.push_back('\n');
  out += frame.body;
  // The NUL is part of the string, so send it by its size, not as a C string.
  out.push_back('\0');
  return out;
}

}  // namespace server
