// InputField: single-line text entry. A press focuses it (while interactable); UiInput's
// TypeText, Backspace and Submit then edit it. Text is UTF-8 and characterLimit counts code
// points; typed control characters and malformed UTF-8 are dropped, so the field only ever
// holds printable, well-formed text. onValueChanged reports each change of the text,
// onSubmit and onEndEdit the text when the player submits, onEndEdit alone when the field
// loses focus otherwise. Main-thread only.
#pragma once

#include "engine/core/signal.h"
#include "engine/ui/selectable.h"

#include <string>
#include <string_view>

namespace engine {

class InputField : public Selectable {
 public:
  Signal<const std::string&> onValueChanged;
  Signal<const std::string&> onSubmit;
  Signal<const std::string&> onEndEdit;
  /// Shown (greyed) by the front end while the text is empty.
  std::string placeholder;
  bool readOnly = false;

  const std::string& text() const { return mText; }
  /// Sets the text as code does: cut to characterLimit, notifies when it changes.
  void SetText(std::string_view text);
  void SetTextWithoutNotify(std::string_view text);

  /// Most code points the text may hold; 0 means no limit. Lowering it cuts the text.
  int characterLimit() const { return mCharacterLimit; }
  void SetCharacterLimit(int limit);

  bool isFocused() const;
  /// Takes the keyboard focus (when interactable), as a press does.
  void ActivateInputField();
  /// Gives the focus up; onEndEdit fires when it had it.
  void DeactivateInputField();

  // The keyboard, through UiInput while this field has the focus.
  void Insert(std::string_view utf8);
  void DeleteBackward();
  void SubmitText();

  void OnPointerDown(const PointerEventData& event) override;
  void OnDisable() override;

 private:
  void Store(std::string text, bool notify);

  std::string mText;
  int mCharacterLimit = 0;
};

}  // namespace engine
