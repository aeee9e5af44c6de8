#include "engine/ui/input_field.h"

#include "engine/core/object.h"
#include "engine/ui/ui_input.h"
#include "engine/ui/ui_system.h"

#include <cstdint>

namespace engine {
namespace {

// Decodes one UTF-8 sequence at `s[i]`; returns its length, or 0 when it is malformed
// (truncated, overlong, a surrogate or beyond U+10FFFF).
std::size_t DecodeOne(std::string_view s, std::size_t i, char32_t& cp) {
  const auto byte = [&](std::size_t k) { return static_cast<unsigned char>(s[k]); };
  const unsigned char b0 = byte(i);
  std::size_t len;
  char32_t min;
  if (b0 < 0x80) {
    cp = b0;
    return 1;
  } else if ((b0 & 0xE0) == 0xC0) {
    len = 2, cp = b0 & 0x1F, min = 0x80;
  } else if ((b0 & 0xF0) == 0xE0) {
    len = 3, cp = b0 & 0x0F, min = 0x800;
  } else if ((b0 & 0xF8) == 0xF0) {
    len = 4, cp = b0 & 0x07, min = 0x10000;
  } else {
    return 0;
  }
  if (i + len > s.size()) return 0;
  for (std::size_t k = 1; k < len; ++k) {
    const unsigned char b = byte(i + k);
    if ((b & 0xC0) != 0x80) return 0;
    cp = (cp << 6) | (b & 0x3F);
  }
  if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return 0;
  return len;
}

bool IsControl(char32_t cp) { return cp < 0x20 || (cp >= 0x7F && cp <= 0x9F); }

// Keeps the well-formed, printable code points of `in`, at most `limit` of them (0: any number)
// after the `already` code points the text holds.
std::string Clean(std::string_view in, int limit, int already) {
  std::string out;
  int count = already;
  for (std::size_t i = 0; i < in.size();) {
    char32_t cp = 0;
    const std::size_t len = DecodeOne(in, i, cp);
    if (len == 0) {
      ++i;  // skip the bad byte and resynchronise on the next one
      continue;
    }
    if (!IsControl(cp)) {
      if (limit > 0 && count >= limit) break;
      out.append(in.substr(i, len));
      ++count;
    }
    i += len;
  }
  return out;
}

int CodePoints(std::string_view s) {
  int n = 0;
  for (unsigned char c : s) n += (c & 0xC0) != 0x80;
  return n;
}

}  // namespace

void InputField::Store(std::string text, bool notify) {
  if (text == mText) return;
  mText = std::move(text);
  if (notify) {
    const std::string copy = mText;  // handlers may change the field while they run
    onValueChanged.Emit(copy);
  }
}

void InputField::SetText(std::string_view text) { Store(Clean(text, mCharacterLimit, 0), true); }

void InputField::SetTextWithoutNotify(std::string_view text) {
  Store(Clean(text, mCharacterLimit, 0), false);
}

void InputField::SetCharacterLimit(int limit) {
  mCharacterLimit = limit < 0 ? 0 : limit;
  Store(Clean(mText, mCharacterLimit, 0), true);
}

bool InputField::isFocused() const {
  return object().engine().System<UiSystem>().input().focused() == this;
}

void InputField::ActivateInputField() {
  if (IsInteractable()) object().engine().System<UiSystem>().input().SetFocus(this);
}

void InputField::DeactivateInputField() {
  if (isFocused()) object().engine().System<UiSystem>().input().SetFocus(nullptr);
}

void InputField::Insert(std::string_view utf8) {
  if (readOnly || !IsInteractable()) return;
  Store(mText + Clean(utf8, mCharacterLimit, CodePoints(mText)), true);
}

void InputField::DeleteBackward() {
  if (readOnly || !IsInteractable() || mText.empty()) return;
  std::string t = mText;
  // Drop continuation bytes, then the lead byte of the last code point.
  while (!t.empty() && (static_cast<unsigned char>(t.back()) & 0xC0) == 0x80) t.pop_back();
  if (!t.empty()) t.pop_back();
  Store(std::move(t), true);
}

void InputField::SubmitText() {
  if (!isFocused()) return;
  object().engine().System<UiSystem>().input().ReleaseFocus(*this);
  const std::string copy = mText;
  onSubmit.Emit(copy);
  onEndEdit.Emit(copy);
}

void InputField::OnPointerDown(const PointerEventData& event) {
  Selectable::OnPointerDown(event);
  ActivateInputField();
}

void InputField::OnDisable() {
  Selectable::OnDisable();
  // Quietly: the field may be going away with its scene, and its handlers with it.
  object().engine().System<UiSystem>().input().ReleaseFocus(*this);
}

}  // namespace engine
