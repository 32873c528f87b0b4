/*
 * Plays the status line frame by frame at times given by hand and checks the text and colour it
 * would draw. A line starts from the inputs it finds, then each step compares the new inputs with
 * what the line has seen and decides what to announce; reading the text or the time of the next
 * change leaves the line as it is. Steps therefore have to come in order of time, on the same
 * line. Most tests make up the inputs; the last reads them from a running application.
 */
#include "davud/ui/edit_window/status_line.h"

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "davud/ui/frame/hosts_edit_window.h"
#include "davud/ui/i18n/lang.h"
#include "davud/ui/i18n/translate.h"
#include "davud/ui/sound_app.h"

namespace status_line_test {

using davud_ui::edit_window::first_status_line;
using davud_ui::edit_window::status_text;
using davud_ui::edit_window::StatusInputs;
using davud_ui::edit_window::StatusLine;
using davud_ui::edit_window::step_status_line;

// One frame of the status line: what it watches, when, and what it shows then.
struct Frame {
  // Seconds, on the same clock as the other frames of the story.
  double at;
  StatusInputs in;
  std::optional<std::string> text;  // none: nothing drawn
  // True only while a flash is in its red half.
  bool red = false;
};

struct Story {
  const char* name;
  // What the line finds when it is created, before any frame; its labels count as old news.
  StatusInputs first;
  std::vector<Frame> frames;
};

// The undo and redo labels are those of the next step each way, or none. The last two numbers
// count the undos and redos made so far and do not go down: after an undo and its redo they are 1
// and 1. Posts and the step's record keep their defaults.
StatusInputs with(std::string status, std::uint64_t warnings, std::optional<std::string> undo,
                  std::optional<std::string> redo, std::uint64_t undos = 0, std::uint64_t redos = 0) {
  return {std::move(status), warnings, std::move(undo), std::move(redo), undos, redos};
}

// The number of posts goes up with each result, so that the same words posted twice can be told
// from words still standing there.
StatusInputs posted(StatusInputs in, std::uint64_t posts) {
  in.posts = posts;
  return in;
}

// `record` stands for the newest undo step's own record.
StatusInputs stepped(StatusInputs in, const std::shared_ptr<const int>& record) {
  in.step = record;
  return in;
}

// Matches the full, opaque red only; a red that had begun to fade would not count.
bool is_red(const davud_ui::widgets::Rgba& c) { return c.r == 255 && c.g == 64 && c.b == 64 && c.a == 255; }

TEST(StatusLine, AnnouncesCommandsUndoRedoAndWarnings) {
  // Two steps may carry the same label. In the story that uses these, the record is all that
  // changes between the frames at 1.0 and 1.5, so it has to be what reveals the new step.
  const auto first_step = std::make_shared<const int>(1);
  const auto second_step = std::make_shared<const int>(2);
  // A message lasts two seconds and a warning six, the end not included: shown at 1.0, a message
  // is there at 2.9 and gone at 3.0. A repeated warning turns red for 0.36 s and back for 0.36 s,
  // three times, so from 3.0 it is red until 3.36, from 3.72 to 4.08 and from 4.44 to 4.8. The two
  // "Clear" stories show why the counts are needed: the labels alone look the same for a redo and
  // for a new command, and for an undo that uncovers a step of the same name.
  const std::vector<Story> stories{
      {"what was there before the first frame is not announced",
       with("", 0, "Old Step", std::nullopt),
       {{1.0, with("", 0, "Old Step", std::nullopt), std::nullopt}}},
      {"a new command shows its label for two seconds",
       with("", 0, std::nullopt, std::nullopt),
       {{1.0, with("", 0, "New Track", std::nullopt), "New Track"},
        {2.9, with("", 0, "New Track", std::nullopt), "New Track"},
        {3.0, with("", 0, "New Track", std::nullopt), std::nullopt}}},
      {"undoing the only step and redoing it",
       with("", 0, "Add Marker", std::nullopt),
       {{1.0, with("", 0, std::nullopt, "Add Marker", 1, 0), "Undone: Add Marker"},
        {2.0, with("", 0, "Add Marker", std::nullopt, 1, 1), "Redone: Add Marker"}}},
      {"a new command named like the step just undone is no redo",
       with("", 0, "Clear", std::nullopt),
       {{1.0, with("", 0, std::nullopt, "Clear", 1, 0), "Undone: Clear"},
        {2.0, with("", 0, "Clear", std::nullopt, 1, 0), "Clear"}}},
      {"undoing one of two steps named alike",
       with("", 0, "Clear", std::nullopt),
       {{1.0, with("", 0, "Clear", "Clear", 1, 0), "Undone: Clear"}}},
      {"a step whose label reads only beside its menu is told by the command's own name",
       with("", 0, std::nullopt, std::nullopt),
       {{1.0, with("", 0, "Audio...", std::nullopt), "Import Audio"},
        {2.0, with("", 0, std::nullopt, "Audio...", 1, 0), "Undone: Import Audio"},
        {3.0, with("", 0, "Audio...", std::nullopt, 1, 1), "Redone: Import Audio"}}},
      {"a status text set in the same frame wins over the label",
       with("", 0, std::nullopt, std::nullopt),
       {{1.0, with("saved", 0, "New Track", std::nullopt), "saved"}}},
      {"an emptied history shows nothing",
       with("", 0, "A", "B"),
       {{1.0, with("", 0, std::nullopt, std::nullopt), std::nullopt}}},
      {"an empty status text does not replace the message",
       with("first", 0, std::nullopt, std::nullopt),
       {{1.0, with("", 0, "Step", std::nullopt), "Step"},
        {1.5, with("", 0, "Step", std::nullopt), "Step"}}},
      {"the same warning again within six seconds flashes red three times",
       with("", 0, std::nullopt, std::nullopt),
       {{1.0, with("disk full", 1, std::nullopt, std::nullopt), "disk full"},
        {3.0, with("disk full", 2, std::nullopt, std::nullopt), "disk full", true},
        {3.5, with("disk full", 2, std::nullopt, std::nullopt), "disk full", false},
        {3.8, with("disk full", 2, std::nullopt, std::nullopt), "disk full", true},
        {4.6, with("disk full", 2, std::nullopt, std::nullopt), "disk full", true},
        {5.2, with("disk full", 2, std::nullopt, std::nullopt), "disk full", false},
        {8.9, with("disk full", 2, std::nullopt, std::nullopt), "disk full", false},
        {9.0, with("disk full", 2, std::nullopt, std::nullopt), std::nullopt}}},
      {"a warning with a new text does not flash",
       with("", 0, std::nullopt, std::nullopt),
       {{1.0, with("one", 1, std::nullopt, std::nullopt), "one"},
        {2.0, with("two", 2, std::nullopt, std::nullopt), "two", false}}},
      {"a result posted again in the words of the last is told again over a step's name",
       with("", 0, std::nullopt, std::nullopt),
       {{1.0, posted(with("Saved Song", 0, std::nullopt, std::nullopt), 1), "Saved Song"},
        {1.5, posted(with("Saved Song", 0, "Rename Track", std::nullopt), 1), "Rename Track"},
        {2.0, posted(with("Saved Song", 0, "Rename Track", std::nullopt), 2), "Saved Song"},
        {3.9, posted(with("Saved Song", 0, "Rename Track", std::nullopt), 2), "Saved Song"},
        {4.0, posted(with("Saved Song", 0, "Rename Track", std::nullopt), 2), std::nullopt}}},
      {"a new step named as the last is told over the result posted after that one",
       stepped(with("", 0, "Rename Track", std::nullopt), first_step),
       {{1.0, posted(stepped(with("Saved Song", 0, "Rename Track", std::nullopt), first_step), 1), "Saved Song"},
        {1.5, posted(stepped(with("Saved Song", 0, "Rename Track", std::nullopt), second_step), 1), "Rename Track"},
        {2.0, posted(stepped(with("Saved Song", 0, "Rename Track", std::nullopt), second_step), 1), "Rename Track"}}},
      {"warnings before the first frame show the status as a warning",
       with("plug-in crashed", 3, std::nullopt, std::nullopt),
       {{1.0, with("plug-in crashed", 3, std::nullopt, std::nullopt), "plug-in crashed"},
        {6.9, with("plug-in crashed", 3, std::nullopt, std::nullopt), "plug-in crashed"},
        {7.0, with("plug-in crashed", 3, std::nullopt, std::nullopt), std::nullopt}}},
  };
  for (const auto& story : stories) {
    SCOPED_TRACE(story.name);
    // One line goes through the whole story, so each frame also depends on those before it.
    StatusLine line = first_status_line(story.first);
    for (const auto& frame : story.frames) {
      SCOPED_TRACE(frame.at);
      step_status_line(line, frame.in, frame.at);
      const auto shown = status_text(line, frame.at, false);
      // Both must agree on whether anything is drawn before either text is read.
      ASSERT_EQ(shown.has_value(), frame.text.has_value());
      if (!shown) continue;
      EXPECT_EQ(shown->text, *frame.text);
      EXPECT_EQ(is_red(shown->colour), frame.red);
    }
  }
}

// The application's status text is shown in the interface language when the
// table has it, and as it stands when it has no row (a name, a path, a count).
TEST(StatusLine, ShowsTheStatusTextInTheInterfaceLanguage) {
  namespace i18n = davud_ui::i18n;
  struct Case {
    i18n::Lang lang;
    const char* status;
    const char* shown;
  };
  const Case cases[] = {
      {i18n::Lang::De, "Conversion cancelled", "Umwandlung abgebrochen"},
      {i18n::Lang::Ru, "Converted 1 track to audio", "1 дорожка преобразована в аудио"},
      {i18n::Lang::De, "Imported Guitar 2", "Imported Guitar 2"},
      {i18n::Lang::En, "Conversion cancelled", "Conversion cancelled"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.status);
    // The language is one setting for the whole program, so it is put back to English after the
    // loop for the tests that follow.
    i18n::CURRENT.store(static_cast<std::uint8_t>(c.lang));
    // Created with an empty status, so that the text in the next step is new and gets announced.
    StatusLine line = first_status_line(with("", 0, std::nullopt, std::nullopt));
    step_status_line(line, with(c.status, 0, std::nullopt, std::nullopt), 1.0);
    const auto shown = status_text(line, 1.0, false);
    ASSERT_TRUE(shown);
    EXPECT_EQ(shown->text, c.shown);
  }
  i18n::CURRENT.store(0);
}

TEST(StatusLine, FadesFromEightyFivePercentOverTheLastThirdOfASecond) {
  // Nothing to watch yet, so the step below is the first news and its two seconds run from 10.0 to
  // 12.0.
  StatusLine line = first_status_line({});
  step_status_line(line, with("", 0, "Step", std::nullopt), 10.0);
  struct Row {
    double at;
    std::uint8_t alpha;
    std::uint8_t red;
  };
  // Dark theme: base (228, 231, 238) times 0.85 x the fade.
  for (const Row& row : {Row{10.0, 217, 194}, Row{11.7, 217, 194}, Row{11.85, 108, 97}, Row{11.99, 7, 6}}) {
    SCOPED_TRACE(row.at);
    const auto shown = status_text(line, row.at, false);
    ASSERT_TRUE(shown.has_value());
    EXPECT_EQ(shown->colour.a, row.alpha);
    EXPECT_EQ(shown->colour.r, row.red);
  }
  // The end itself no longer belongs to the message.
  EXPECT_FALSE(status_text(line, 12.0, false).has_value());
}

// The line asks for a frame only when it will look different: where the fade
// begins, each step of the fade, each turn of a flash and where the message
// goes; until then it looks as it does now.
TEST(StatusLine, AsksForTheFrameAtWhichItNextLooksDifferent) {
  using davud_ui::edit_window::kFadeFrameSeconds;
  using davud_ui::edit_window::status_changes_in;
  StatusLine message = first_status_line({});
  step_status_line(message, with("", 0, "Step", std::nullopt), 10.0);
  StatusLine warning = first_status_line({});
  step_status_line(warning, with("disk full", 1, std::nullopt, std::nullopt), 1.0);
  // A copy taken after the first warning, so the same text again makes this one flash while the
  // original stays a plain warning.
  StatusLine flashing = warning;
  const StatusLine nothing = first_status_line({});
  step_status_line(flashing, with("disk full", 2, std::nullopt, std::nullopt), 3.0);
  struct Row {
    const char* name;
    const StatusLine& line;
    double at;
    std::optional<double> due;
  };
  // Due times count from the row's own time. The message fades from 11.7, so at 10.0 it is 1.7
  // away; the warning from 1.0 fades at 6.7. The flash begun at 3.0 turns at 3.36 and 3.72, which
  // is 0.22 after 3.5. Its six seconds also start anew at 3.0, so the fade comes at 8.7, 3.5 after
  // 5.2. At 11.995 less than a step of the fade is left, and the end comes first.
  const Row rows[] = {
      {"a message stands until its fade begins", message, 10.0, 1.7},
      {"later in its hold", message, 11.0, 0.7},
      {"the fade takes a step a frame", message, 11.8, kFadeFrameSeconds},
      {"the last step is the message going", message, 11.995, 0.005},
      {"a message gone asks for nothing", message, 12.0, std::nullopt},
      {"a warning stands longer", warning, 1.0, 5.7},
      {"a flash turns after its half period", flashing, 3.0, 0.36},
      {"and between two turns at the next", flashing, 3.5, 0.22},
      {"the flashing over, the fade is next", flashing, 5.2, 3.5},
      {"nothing shown asks for nothing", nothing, 1.0, std::nullopt},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    const auto due = status_changes_in(row.line, row.at);
    // Nothing due has to mean nothing more will change, so the rows without a time end here.
    ASSERT_EQ(due.has_value(), row.due.has_value());
    if (!due) continue;
    EXPECT_NEAR(*due, *row.due, 1e-9);
    // Until then it is drawn as now.
    const auto now = status_text(row.line, row.at, false);
    // Stops short of the due time, where the look is allowed to change. If it changed earlier, a
    // window that sleeps until then would show an old picture.
    for (const double part : {0.25, 0.5, 0.99}) {
      const auto then = status_text(row.line, row.at + *due * part, false);
      ASSERT_TRUE(now && then);
      EXPECT_EQ(then->text, now->text);
      // Within the fade the colour moves all the time and is redrawn only step by step, so only
      // the text is compared there.
      if (*due > kFadeFrameSeconds) {
        EXPECT_EQ(then->colour, now->colour) << part;
      }
    }
  }
}

TEST(StatusLine, ALongStatusIsCutForDisplayOnly) {
  StatusLine line = first_status_line({});
  const std::string long_text(3000, 'x');
  step_status_line(line, with(long_text, 0, std::nullopt, std::nullopt), 1.0);
  const auto shown = status_text(line, 1.0, true);
  ASSERT_TRUE(shown.has_value());
  EXPECT_EQ(shown->text.size(), 1024U);
  // The line has to remember the whole text: against a cut copy, the same long status would differ
  // from what was seen on each later frame.
  EXPECT_EQ(line.seen_status, long_text);
}

// The labels come from the engine's own undo and redo lists.
TEST(StatusLine, ReadsTheEnginesHistoryAndTheApplicationsWarnings) {
  davud_ui::SoundApp app{davud_engine::Engine{}, nullptr, {}};
  // Taken before any command, so the new track below counts as news. The inputs are read again
  // from the application for each step.
  StatusLine line = first_status_line(davud_ui::edit_window::status_inputs(davud_ui::frame::edit_window_host(app)));
  ASSERT_TRUE(app.run("track.new", {{"name", "Drums"}}).has_value());
  step_status_line(line, davud_ui::edit_window::status_inputs(davud_ui::frame::edit_window_host(app)), 1.0);
  const auto added = status_text(line, 1.0, false);
  ASSERT_TRUE(added.has_value());
  // The label is taken from what is shown, so the test does not depend on how the command is
  // worded.
  const std::string label = added->text;
  EXPECT_FALSE(label.empty());
  ASSERT_TRUE(app.run("edit.undo", nlohmann::ordered_json::object()).has_value());
  step_status_line(line, davud_ui::edit_window::status_inputs(davud_ui::frame::edit_window_host(app)), 2.0);
  // The undo comes one second after the label, which would still stand; the newer message replaces
  // it.
  EXPECT_EQ(status_text(line, 2.0, false)->text, "Undone: " + label);
  // The same command again is new, however it is named.
  ASSERT_TRUE(app.run("track.new", {{"name", "Drums"}}).has_value());
  step_status_line(line, davud_ui::edit_window::status_inputs(davud_ui::frame::edit_window_host(app)), 2.5);
  // The undo label is back as a redo would leave it, but no redo was made, so the plain label must
  // show and not "Redone: ".
  EXPECT_EQ(status_text(line, 2.5, false)->text, label);

  app.warn("low disk");
  // A step after each warning lets the line see the text once before it comes again; the second is
  // one second later, within the six that make it flash.
  step_status_line(line, davud_ui::edit_window::status_inputs(davud_ui::frame::edit_window_host(app)), 3.0);
  app.warn("low disk");
  step_status_line(line, davud_ui::edit_window::status_inputs(davud_ui::frame::edit_window_host(app)), 4.0);
  // 0.1 s into the flash, well inside its first red half of 0.36 s.
  EXPECT_TRUE(is_red(status_text(line, 4.1, false)->colour));
}

}  // namespace status_line_test
