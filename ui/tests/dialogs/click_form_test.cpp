// The Click and Count-In form: note names, the command its fields make, and
// the form in the dialog window driven through the toolkit's event queue:
// a dimmed row takes no click but keeps its value, OK applies everything as
// one undo step.

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "davud/ui/dialogs/click_form.h"
#include "davud/ui/dialogs/dialog.h"
#include "davud/ui/dialogs/host.h"
#include "dialog_frames.h"

namespace click_form_test {

namespace dl = davud_ui::dialogs;
using Json = nlohmann::ordered_json;

TEST(ClickNotes, NamesAndOctaves) {
  struct Case {
    double note;
    const char* name;
  };
  constexpr double nan = std::numeric_limits<double>::quiet_NaN();
  const Case cases[] = {
      {60, "C3"},  {62, "D3"},  {61, "C#3"}, {36, "C1"},    {108, "C7"}, {127, "G8"}, {0, "C-2"},
      {11, "B-2"}, {12, "C-1"}, {59.6, "C3"}, {59.4, "B2"}, {70, "A#3"}, {-7, "C-2"}, {300, "G8"},
      {nan, "C-2"},
  };
  for (const auto& c : cases) EXPECT_EQ(dl::note_name(c.note), c.name) << c.note;
}

TEST(ClickNotes, EveryFieldBecomesItsParameter) {
  struct Case {
    const char* what;
    // Filled by position: volume, accent pitch, normal pitch, count-in bars, then the switches
    // with click first. Reordering the struct's fields would silently change what these rows mean.
    dl::ClickCountIn form;
    // ordered_json compares objects in key order, so the command must also list its parameters in
    // the order written here.
    Json params;
  };
  constexpr double inf = std::numeric_limits<double>::infinity();
  const Case cases[] = {
      {"as opened",
       {-6.0, 84.0, 72.0, 1, false, false, false, false},
       Json{{"click", false}, {"only_during_record", false}, {"quarters", false}, {"volume_db", -6.0},
            {"accent_note", 84.0}, {"normal_note", 72.0}, {"countoff", false}, {"countoff_bars", 1}}},
      {"pitches are rounded; a dimmed switch is still sent",
       {-12.5, 59.6, 71.4, 16, false, true, true, true},
       Json{{"click", false}, {"only_during_record", true}, {"quarters", true}, {"volume_db", -12.5},
            {"accent_note", 60.0}, {"normal_note", 71.0}, {"countoff", true}, {"countoff_bars", 16}}},
      {"numbers that are not finite go as null",
       {inf, std::nan(""), -inf, 4, true, false, false, false},
       Json{{"click", true}, {"only_during_record", false}, {"quarters", false}, {"volume_db", nullptr},
            {"accent_note", nullptr}, {"normal_note", nullptr}, {"countoff", false}, {"countoff_bars", 4}}},
  };
  for (const auto& c : cases) {
    const dl::Command command = dl::click_command(c.form);
    EXPECT_EQ(command.id, "setup.click_countoff") << c.what;
    EXPECT_EQ(command.params, c.params) << c.what;
  }
}

class ClickDialog : public dialog_frames::DialogFrames {
 protected:
  // Refers to the live form inside the open dialog, so tests can set fields without going through
  // a widget. Valid only while a dialog is pending: after Enter or Escape there is no form to
  // refer to.
  dl::ClickCountIn& form() { return std::get<dl::ClickCountIn>(*app.dialogs->pending); }
  void open() {
    ASSERT_TRUE(app.dialogs->open_for_command(app.core, "setup.click_countoff"));
    // The window finds its size and place over the first frames.
    for (int i = 0; i < 3; ++i) frame();
    ASSERT_EQ(app.dialogs->open_name(), "click_count_in");
  }
};

TEST_F(ClickDialog, DimmedRowsTakeNoClicksButKeepTheirValues) {
  open();
  ASSERT_FALSE(form().click);
  ASSERT_FALSE(form().countoff);
  EXPECT_EQ(enabled("Only while recording"), false);
  EXPECT_EQ(enabled("Fewer: Count-in bars"), false);
  click("Only while recording");
  EXPECT_FALSE(form().only_during_record) << "a dimmed switch ignores the click";
  // Set directly because the dimmed counter cannot be clicked; a click that got through would make
  // it 4.
  form().countoff_bars = 3;
  click("More: Count-in bars");
  EXPECT_EQ(form().countoff_bars, 3U) << "a dimmed counter ignores the click";

  click("Click on");
  ASSERT_TRUE(form().click);
  // Draws the row again with its switch now on, before its state is asked for.
  frame();
  EXPECT_EQ(enabled("Only while recording"), true);
  click("Only while recording");
  EXPECT_TRUE(form().only_during_record);
  click("Count in before recording");
  ASSERT_TRUE(form().countoff);
  frame();
  // Starting from 3, 13 clicks reach 16 and the other 7 must change nothing.
  for (int i = 0; i < 20; ++i) click("More: Count-in bars");
  EXPECT_EQ(form().countoff_bars, 16U) << "the counter stops at 16";
}

// The click is a setting of the project, kept with it but not an edit to undo.
TEST_F(ClickDialog, OkAppliesEveryValueInOneCommand) {
  open();
  const auto before = steps();
  click("Click on");
  click("1/4, no accent");
  form().volume_db = -18.0;
  // A fractional pitch shows that rounding happens on the way to the project: 59.6 is stored as
  // 60.
  form().accent_note = 59.6;
  key(ImGuiKey_Enter);
  EXPECT_FALSE(app.dialogs->pending) << app.status;
  const auto& edit = app.engine.session().edit;
  EXPECT_TRUE(edit.click);
  EXPECT_TRUE(edit.flag("click.quarters"));
  // The fallback 0.0 differs from the expected value, so a setting that was never stored fails
  // here too.
  EXPECT_DOUBLE_EQ(edit.value("click.volume_db", 0.0), -18.0);
  EXPECT_DOUBLE_EQ(edit.value("click.accent_note", 0.0), 60.0);
  EXPECT_EQ(steps(), before);
}

TEST_F(ClickDialog, EscapeDropsTheEdits) {
  open();
  const auto before = steps();
  click("Click on");
  ASSERT_TRUE(form().click);
  key(ImGuiKey_Escape);
  EXPECT_FALSE(app.dialogs->pending);
  EXPECT_FALSE(app.engine.session().edit.click);
  EXPECT_EQ(steps(), before);
  // Edits live in the pending form until OK, so a new form built from the unchanged session has
  // the click off again.
  open();
  EXPECT_FALSE(form().click) << "the next opening starts from the project's settings";
}

}  // namespace click_form_test
