/*
 * Checks the bar's layout, hit testing, command numbers, menu rows and painting without opening a
 * window. The layout tests measure text with per_byte, so the expected positions can be worked out
 * by hand from label lengths. The paint tests use the real font and read pixels back from a
 * canvas.
 */
#include "davud/editor_window/bar.h"

#include <gtest/gtest.h>

#include "davud/editor_window/bar_paint.h"

namespace bar_test_detail {

using davud_dsp::BarAction;
using davud_dsp::BarEntry;
using davud_dsp::BarSeparator;
using davud_dsp::EditorBar;
namespace bar = davud_editor_window::bar;
namespace paint = davud_editor_window::bar_paint;

// One pixel per byte: widths in these tests follow from label lengths.
int per_byte(std::string_view text) { return static_cast<int>(text.size()); }

// The common starting point: bypass shown but off, stepping and pasting allowed, and no group,
// hence no extra button. Tests change the one thing they are about.
EditorBar full_bar() {
  EditorBar b;
  b.label = "Init";
  b.buttons = {"Bypass", "Compare", "Copy", "Paste"};
  b.flags[bar::show_bypass] = true;
  b.flags[bar::can_step] = true;
  b.flags[bar::can_paste] = true;
  // Three states: false is compare available but off, true is on, and empty disables the button.
  b.extra_flag = false;
  return b;
}

// Points into the given row, which must outlive the result. Null when the id is absent; tests that
// use the result directly rely on the control being there.
const bar::Control* find(const std::vector<bar::Control>& row, int id) {
  for (const auto& c : row)
    if (c.id == id) return &c;
  return nullptr;
}

std::vector<int> ids(const std::vector<bar::Control>& row) {
  std::vector<int> out;
  for (const auto& c : row) out.push_back(c.id);
  return out;
}

TEST(BarLayout, ControlsRunLeftToRightWithTheirGaps) {
  // Wide enough that the edge of the window plays no part in the positions.
  const auto row = bar::lay_out(full_bar(), 2000, per_byte);
  EXPECT_EQ(ids(row), (std::vector<int>{bar::bypass, bar::previous, bar::preset, bar::next, bar::compare, bar::copy,
                                        bar::paste}));
  // Bypass: 6 + 22 wide at 10; "<" 1 + 22 at 10 + 28 + 6; the preset at least 190.
  EXPECT_EQ(row[0].x, 10);
  EXPECT_EQ(row[0].width, 28);
  EXPECT_EQ(row[1].x, 44);
  EXPECT_EQ(row[1].width, 23);
  // 44 + 23 + 6 = 73.
  EXPECT_EQ(row[2].x, 73);
  EXPECT_EQ(row[2].width, 190);
  // The preset button's 190 plus the gap: 73 + 190 + 6 = 269.
  EXPECT_EQ(row[3].x, 269);
  for (const auto& c : row) {
    EXPECT_EQ(c.y, 5);
    EXPECT_EQ(c.height, 24);
  }
}

TEST(BarLayout, WithoutBypassThePreviousButtonStartsAtTheLeftEdge) {
  EditorBar b = full_bar();
  b.flags[bar::show_bypass] = false;
  const auto row = bar::lay_out(b, 800, per_byte);
  ASSERT_EQ(find(row, bar::bypass), nullptr);
  EXPECT_EQ(row.front().id, bar::previous);
  EXPECT_EQ(row.front().x, 10);
}

TEST(BarLayout, PresetButtonIsAtLeast190Wide) {
  struct Case {
    std::size_t label_width;
    int expected;
  };
  // The width is the label plus 22, with a floor of 190. 168 + 22 meets the floor exactly and 169
  // + 22 = 191 is the first to pass it.
  for (const Case& c : {Case{0, 190}, Case{100, 190}, Case{168, 190}, Case{169, 191}, Case{300, 322}}) {
    EditorBar b = full_bar();
    b.label = std::string(c.label_width, 'x');
    const auto row = bar::lay_out(b, 800, per_byte);
    EXPECT_EQ(find(row, bar::preset)->width, c.expected) << c.label_width;
  }
}

TEST(BarLayout, ExtraButtonKeepsToTheRightEdgeButNeverOverlaps) {
  EditorBar b = full_bar();
  b.group = davud_dsp::BarGroup{"More", true, "hint"};
  const auto wide = bar::lay_out(b, 1000, per_byte);
  const auto* extra = find(wide, bar::extra);
  ASSERT_NE(extra, nullptr);
  // "More" is 4 wide and gets 26 of padding, not 22. Starting at 960 and 30 wide, it ends at 990,
  // 10 short of the edge.
  EXPECT_EQ(extra->x, 1000 - 4 - 36);
  EXPECT_EQ(extra->width, 4 + 26);
  EXPECT_TRUE(extra->enabled);

  // Narrower than the bar: 6 pixels after the paste button, past the edge.
  const auto narrow = bar::lay_out(b, 200, per_byte);
  const auto* paste = find(narrow, bar::paste);
  // Kept to the right edge it would start at 200 - 40 = 160, on top of the preset button, which
  // covers 73 to 262.
  EXPECT_EQ(find(narrow, bar::extra)->x, paste->x + paste->width + 6);
}

TEST(BarLayout, FlagsDecideEnabledAndCheckedStates) {
  struct Case {
    const char* what;
    bool bypassed, can_step, can_paste;
    // Empty means that there is nothing to compare with, so the button must be disabled and
    // unchecked.
    std::optional<bool> compare;
    bool extra_enabled;
  };
  const Case cases[] = {
      {"all off", false, false, false, std::nullopt, false},
      {"all on", true, true, true, true, true},
      {"compare off but enabled", false, true, false, false, false},
  };
  for (const Case& c : cases) {
    EditorBar b = full_bar();
    b.flags[bar::bypassed] = c.bypassed;
    b.flags[bar::can_step] = c.can_step;
    b.flags[bar::can_paste] = c.can_paste;
    b.extra_flag = c.compare;
    b.group = davud_dsp::BarGroup{"X", c.extra_enabled, ""};
    const auto row = bar::lay_out(b, 900, per_byte);
    // Adds the case's name to a failure, since the checks below are the same for each case.
    SCOPED_TRACE(c.what);
    EXPECT_EQ(find(row, bar::bypass)->checked, c.bypassed);
    // Bypass, like preset and copy below, stays enabled whatever the flags say.
    EXPECT_TRUE(find(row, bar::bypass)->enabled);
    EXPECT_EQ(find(row, bar::bypass)->kind, bar::ControlKind::Toggle);
    EXPECT_EQ(find(row, bar::previous)->enabled, c.can_step);
    EXPECT_EQ(find(row, bar::next)->enabled, c.can_step);
    EXPECT_TRUE(find(row, bar::preset)->enabled);
    EXPECT_EQ(find(row, bar::compare)->enabled, c.compare.has_value());
    EXPECT_EQ(find(row, bar::compare)->checked, c.compare.value_or(false));
    EXPECT_TRUE(find(row, bar::copy)->enabled);
    EXPECT_EQ(find(row, bar::paste)->enabled, c.can_paste);
    EXPECT_EQ(find(row, bar::extra)->enabled, c.extra_enabled);
  }
}

// The four button texts go to bypass, compare, copy and paste in that order; the arrows are fixed
// and the preset button shows the bar's own label.
TEST(BarLayout, LabelsComeFromTheBar) {
  const auto row = bar::lay_out(full_bar(), 900, per_byte);
  EXPECT_EQ(find(row, bar::bypass)->label, "Bypass");
  EXPECT_EQ(find(row, bar::previous)->label, "<");
  EXPECT_EQ(find(row, bar::preset)->label, "Init");
  EXPECT_EQ(find(row, bar::next)->label, ">");
  EXPECT_EQ(find(row, bar::compare)->label, "Compare");
  EXPECT_EQ(find(row, bar::copy)->label, "Copy");
  EXPECT_EQ(find(row, bar::paste)->label, "Paste");
}

TEST(BarLayout, OnlyEnabledControlsAreHit) {
  EditorBar b = full_bar();
  b.flags[bar::can_paste] = false;
  const auto row = bar::lay_out(b, 900, per_byte);
  const auto* copy = find(row, bar::copy);
  const auto* paste = find(row, bar::paste);
  EXPECT_EQ(bar::control_at(row, copy->x, copy->y), bar::copy);
  // The last pixel inside still hits; one further right, checked next, already misses.
  EXPECT_EQ(bar::control_at(row, copy->x + copy->width - 1, copy->y + copy->height - 1), bar::copy);
  EXPECT_EQ(bar::control_at(row, copy->x + copy->width, copy->y), std::nullopt);  // the gap
  // Inside the paste button but disabled, so it counts as no hit.
  EXPECT_EQ(bar::control_at(row, paste->x + 2, paste->y + 2), std::nullopt);
  EXPECT_EQ(bar::control_at(row, copy->x + 2, 2), std::nullopt);  // above the buttons
}

TEST(BarCommands, CommandsMapToActions) {
  using Kind = BarAction::Kind;
  struct Case {
    int command;
    std::optional<BarAction> action;
  };
  // Low commands are one more than the button's index, so 7 gives button 6. Menu commands start at
  // 100, so 102 gives entry 2. Numbers outside both ranges give nothing.
  const Case cases[] = {
      {0, std::nullopt},
      {1, BarAction{Kind::Button, 0}},  // bypass
      {2, BarAction{Kind::Button, 1}},  // previous
      {3, BarAction{Kind::Button, 2}},  // next
      {4, BarAction{Kind::Button, 3}},  // compare
      {7, BarAction{Kind::Button, 6}},  // extra
      {8, std::nullopt},                // the preset button opens the menu
      {99, std::nullopt},
      {100, BarAction{Kind::MenuEntry, 0}},
      {102, BarAction{Kind::MenuEntry, 2}},
  };
  for (const Case& c : cases) EXPECT_EQ(bar::action_for(c.command), c.action) << c.command;
  // The table skips commands 5 and 6; this pins Paste at index 5, just below the extra button's 6.
  EXPECT_EQ(static_cast<std::size_t>(bar::BarButton::Paste), 5u);
}

TEST(BarMenu, RowsStackEntriesAndSeparators) {
  EditorBar b;
  // Covers an enabled and checked entry, a separator, a greyed entry and one left at its defaults,
  // which must turn out selectable.
  b.items = {BarEntry{"One", true, true}, BarSeparator{}, BarEntry{"Two", false, false}, BarEntry{"Three"}};
  const auto rows = bar::menu_rows(b);
  ASSERT_EQ(rows.size(), 4u);
  EXPECT_EQ(rows[0], (bar::MenuRow{false, "One", true, true, 0, bar::menu_entry_height}));
  EXPECT_TRUE(rows[1].separator);
  // The third row starts below one entry and one separator, which have heights of their own.
  EXPECT_EQ(rows[2].y, bar::menu_entry_height + bar::menu_separator_height);
  // Index i of the bar's items is row i: separators count.
  EXPECT_EQ(bar::menu_row_at(rows, 3), 0u);
  EXPECT_EQ(bar::menu_row_at(rows, rows[1].y + 1), std::nullopt);
  EXPECT_EQ(bar::menu_row_at(rows, rows[2].y + 1), std::nullopt);  // greyed
  EXPECT_EQ(bar::menu_row_at(rows, rows[3].y + 1), 3u);
  // The first pixel below the last row belongs to no row.
  EXPECT_EQ(bar::menu_row_at(rows, rows[3].y + rows[3].height), std::nullopt);
  EXPECT_GE(bar::menu_width(rows, per_byte), bar::menu_min_width);
}

TEST(BarPaint, FontMeasuresAndDrawsText) {
  // Stops the test at once when the font is missing, as the measurements below would mean nothing.
  ASSERT_TRUE(paint::font_loaded()) << "the bar needs fonts-dejavu-core";
  EXPECT_EQ(paint::text_width(""), 0);
  EXPECT_GT(paint::text_width("WW"), paint::text_width("ii"));
  // Widths simply add up: no kerning between letters.
  EXPECT_EQ(paint::text_width("ab") , paint::text_width("a") + paint::text_width("b"));
  // Cut-off UTF-8 is measured like a replacement character, not skipped or read past.
  EXPECT_GT(paint::text_width("\xE2\x82"), 0);

  paint::Canvas canvas(60, 24, paint::face_colour);
  paint::draw_text(canvas, 2, 0, 24, "Hg", paint::text_colour);
  int dark = 0;
  // Looks at the lowest colour byte alone, which is enough to tell dark text from the light face.
  for (auto p : canvas.pixels) dark += (p & 0xFF) < 0x60;
  EXPECT_GT(dark, 10);
}

TEST(BarPaint, DisabledLabelsAreLighterThanEnabledOnes) {
  EditorBar b = full_bar();
  b.flags[bar::can_paste] = false;
  const auto row = bar::lay_out(b, 700, paint::text_width);
  // Starts out black, so any part of a button that paint_bar failed to cover would read as 0 and
  // fail the check on the paste label.
  paint::Canvas canvas(700, bar::bar_height, 0);
  paint::paint_bar(canvas, row, std::nullopt);
  // Finds the lowest value of the low colour byte inside a control. The outermost pixel on each
  // side is left out so that the border does not count as text.
  const auto darkest = [&](int id) {
    const auto* c = find(row, id);
    unsigned low = 255;
    for (int y = c->y + 1; y < c->y + c->height - 1; ++y)
      for (int x = c->x + 1; x < c->x + c->width - 1; ++x) low = std::min(low, canvas.at(x, y) & 0xFF);
    return low;
  };
  EXPECT_LT(darkest(bar::copy), 0x30u);
  EXPECT_GT(darkest(bar::paste), 0x60u);
  // The checked toggle is drawn in its own colour.
  b.flags[bar::bypassed] = true;
  // The checked state is stored in the controls, so they have to be laid out again. The old row
  // still serves to find the button, whose place does not depend on the flag.
  paint::paint_bar(canvas, bar::lay_out(b, 700, paint::text_width), std::nullopt);
  const auto* bypass = find(row, bar::bypass);
  // Two pixels in from the corner lies inside the border and clear of the label, so it shows the
  // plain fill.
  EXPECT_EQ(canvas.at(bypass->x + 2, bypass->y + 2), paint::checked_colour);
}

}  // namespace bar_test_detail
