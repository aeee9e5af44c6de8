// Text entry: focus by press, typing within the character limit, clean UTF-8, submit and end edit.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/engine/ui/ui_fixture.h"

using engine::InputField;
using engine::Object;

namespace {

// Drives a text field through UiInput's pointer and typing calls and checks both its text and what
// it reports. SetUp places the field at (0, 0)-(300, 40), so a tap at (10, 10) gives it the focus
// and one at (900, 900) takes it away. Its signals write to one shared log, so a test compares
// what was reported and in which order. Typed text reaches the field only while it has the focus,
// hence the taps before typing.
class InputFieldTest : public ui_test::UiFixture {
 protected:
  void SetUp() override {
    UiFixture::SetUp();
    Object& o = Panel("name", {0, 0}, {300, 40});
    field = &o.AddComponent<InputField>();
    field->onValueChanged.Connect([this](const std::string& t) { log.push_back("value:" + t); });
    field->onSubmit.Connect([this](const std::string& t) { log.push_back("submit:" + t); });
    field->onEndEdit.Connect([this](const std::string& t) { log.push_back("end:" + t); });
  }
  InputField* field = nullptr;
  std::vector<std::string> log;
};

TEST_F(InputFieldTest, TypingKeepsWithinTheLimitAndDropsWhatIsNotText) {
  struct Case {
    const char* name;
    int limit;
    std::vector<std::string> typed;
    int backspaces;
    std::string want;
  };
  // Some literals are split after an escape because b and c are hex digits: unsplit, \xff followed
  // by b would read as one longer escape.
  const Case cases[] = {
      {"plain", 0, {"Ranger", "7"}, 0, "Ranger7"},
      {"cut at the limit", 5, {"abc", "defg"}, 0, "abcde"},
      {"limit counts characters, not bytes", 3, {"h\xc3\xa9llo"}, 0, "h\xc3\xa9l"},
      {"control characters dropped", 0, {"a\nb\tc\x7f"}, 0, "abc"},
      {"malformed UTF-8 dropped",
       0,
       {"a\xff"
        "b\xc0\xaf"
        "c\xed\xa0\x80"
        "d\xe2\x82"},
       0,
       "abcd"},
      {"backspace removes a whole character", 0, {"x\xe2\x82\xac"}, 1, "x"},
      {"backspace on empty text", 0, {}, 2, ""},
  };
  for (const Case& c : cases) {
    // The cases share one field; clearing it silently keeps the text of one case out of the next.
    field->SetTextWithoutNotify("");
    field->SetCharacterLimit(c.limit);
    input().Tap({10, 10});
    ASSERT_TRUE(field->isFocused()) << c.name;
    for (const auto& t : c.typed) input().TypeText(t);
    for (int i = 0; i < c.backspaces; ++i) input().Backspace();
    EXPECT_EQ(field->text(), c.want) << c.name;
  }
}

TEST_F(InputFieldTest, SubmitAndLeavingEndTheEdit) {
  input().TypeText("lost");  // nothing has the focus yet
  input().Tap({10, 10});
  for (const char* key : {"A", "n", "n"}) input().TypeText(key);
  input().Submit();
  EXPECT_FALSE(field->isFocused());
  input().TypeText("x");
  EXPECT_EQ(
      log, (std::vector<std::string>{"value:A", "value:An", "value:Ann", "submit:Ann", "end:Ann"}));

  log.clear();
  input().Tap({10, 10});
  input().Backspace();
  input().Tap({900, 900});  // a press elsewhere ends the edit without submitting
  EXPECT_FALSE(field->isFocused());
  EXPECT_EQ(log, (std::vector<std::string>{"value:An", "end:An"}));
}

TEST_F(InputFieldTest, CodeSetsAreCutAndNonInteractableFieldsRefuseFocus) {
  field->SetCharacterLimit(4);
  // The cut comes before the report, so the log gets value:Play and not the full name. Lowering
  // the limit to 2 then cuts the text already there and reports value:Pl.
  field->SetText("Player Name");
  EXPECT_EQ(field->text(), "Play");
  field->SetCharacterLimit(2);
  EXPECT_EQ(field->text(), "Pl");
  EXPECT_EQ(log, (std::vector<std::string>{"value:Play", "value:Pl"}));

  field->interactable = false;
  input().Tap({10, 10});
  EXPECT_FALSE(field->isFocused());
  field->interactable = true;
  field->readOnly = true;
  input().Tap({10, 10});
  input().TypeText("zz");
  EXPECT_EQ(field->text(), "Pl");

  // A focused field that is hidden lets the focus go quietly.
  field->readOnly = false;
  field->ActivateInputField();
  // Cleared after the activation, so an empty log means that hiding the field reports no end edit.
  log.clear();
  field->object().SetActive(false);
  EXPECT_EQ(input().focused(), nullptr);
  EXPECT_TRUE(log.empty());
}

}  // namespace
