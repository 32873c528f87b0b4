// Rulers, time displays, grid and nudge of the view family through Engine::execute.

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "cmd_view_fixture.h"

namespace cmd_view_test {
namespace cmd_view_grid_test_detail {

using davud_time::format::TimeFormat;
using namespace davud_time::grid;

using Rulers = std::vector<std::string>;

// Runs the ruler, counter, grid and nudge commands and checks the stored edit state, the reply or
// the exact error text. The main counter's format feeds the other settings: a grid or nudge that
// follows it takes the default step of that format, and an explicit value of another format ends
// the grid's following. Most tests chain commands on one session, so their order matters. The
// GridValues cases are the exception, since each gets its own fixture and therefore starts from
// the default grid.
TEST_F(CmdView, RulerTogglesAndSortsWhenShown) {
  EXPECT_EQ(run("view.ruler", R"({"ruler": "tempo"})"), Json::parse(R"({"ruler": "tempo", "visible": false})"));
  EXPECT_EQ(edit().rulers, (Rulers{"bars_beats", "min_secs", "markers"}));
  // Showing the ruler again puts it back in its sorted place before markers, not at the end.
  run("view.ruler", R"({"ruler": "tempo"})");
  EXPECT_EQ(edit().rulers, (Rulers{"bars_beats", "min_secs", "tempo", "markers"}));
  // Sent twice to show that a visible ruler is not added again. This command sorts key after
  // markers, whereas the extra ruler commands in the display tests sort it before them.
  run("view.ruler", R"({"ruler": "key", "visible": true})");
  run("view.ruler", R"({"ruler": "key", "visible": true})");
  EXPECT_EQ(edit().rulers, (Rulers{"bars_beats", "min_secs", "tempo", "markers", "key"}));

  edit_mut().rulers = {"bars_beats", "markers2", "markers"};  // markers2 is not one of this family's rulers
  run("view.ruler", R"({"ruler": "samples", "visible": true})");
  // A name this command does not know moves to the front, so markers2 passes bars_beats.
  EXPECT_EQ(edit().rulers, (Rulers{"markers2", "bars_beats", "samples", "markers"}));

  // Ruler names are case-sensitive, and a missing or non-text name gets the same error as an
  // unknown one.
  for (const char* params : {R"({"ruler": "Tempo"})", R"({"ruler": "markers2"})", "{}", R"({"ruler": 3})"}) {
    EXPECT_EQ(fail("view.ruler", params), "bad parameters for `view.ruler`: unknown ruler");
  }
}

TEST_F(CmdView, MainCounterPullsFollowingGridAndNudge) {
  edit_mut().grid_follow_main = true;
  edit_mut().grid_clips_markers = true;
  edit_mut().nudge_follow_main = true;
  // An odd nudge in another format, so that the one second expected below can only come from
  // following the counter.
  edit_mut().nudge = Samples{500};
  EXPECT_EQ(run("view.main_counter", R"({"format": "time"})"), Json::parse(R"({"format": "MinSecs"})"));
  EXPECT_EQ(edit().main_counter, TimeFormat::MinSecs);
  EXPECT_EQ(edit().grid, GridValue(Seconds{1.0}));
  // Pulling the grid to a new format also takes it off clips and markers.
  EXPECT_FALSE(edit().grid_clips_markers);
  EXPECT_EQ(edit().nudge, GridValue(Seconds{1.0}));

  edit_mut().grid_follow_main = false;
  // Only the nudge still follows, so it alone moves to the samples default of 100.
  run("view.main_counter", R"({"format": "samples"})");
  EXPECT_EQ(edit().grid, GridValue(Seconds{1.0})) << "a grid that does not follow stays";
  EXPECT_EQ(edit().nudge, GridValue(Samples{100}));

  // An unreadable format is an error here, while the sub counter below treats it as a request to
  // hide.
  EXPECT_EQ(fail("view.main_counter", R"({"format": "beats"})"),
            "bad parameters for `view.main_counter`: unknown format");
  EXPECT_EQ(fail("view.main_counter"), "bad parameters for `view.main_counter`: unknown format");
}

TEST_F(CmdView, SubCounterHidesOnAnythingUnreadable) {
  EXPECT_EQ(run("view.sub_counter", R"({"format": "timecode"})"), Json::parse(R"({"format": "Timecode"})"));
  EXPECT_EQ(edit().sub_counter, TimeFormat::Timecode);
  // The counter is showing Timecode when the loop starts, so the first pass proves the hiding; the
  // later ones prove that the other bad inputs are accepted and leave it hidden.
  for (const char* params : {"{}", R"({"format": null})", R"({"format": "nope"})", R"({"format": 2})"}) {
    EXPECT_EQ(run("view.sub_counter", params), Json::parse(R"({"format": null})")) << params;
    EXPECT_EQ(edit().sub_counter, std::nullopt);
  }
}

// One request and the grid it must leave behind. The name becomes part of the test's name, so it
// has to be unique and made of letters and digits.
struct GridCase {
  std::string name;
  std::string params;
  GridValue want;
};

class GridValues : public CmdView, public ::testing::WithParamInterface<GridCase> {};

TEST_P(GridValues, RequestedValue) {
  run("view.grid", GetParam().params);
  EXPECT_EQ(edit().grid, GetParam().want) << edit().grid.label();
}

// Out-of-range numbers are pulled to the nearest limit: 0 seconds becomes 0.00001, 0 frames
// becomes 1 and 1000000 frames becomes 100000. A key of the wrong type is skipped and the next one
// read, so samples 0 is used and raised to 1. When step and value come together, the step is
// applied to the current 1/16 and the 1/32 is ignored. A format gives its default only if it
// differs from the current one.
INSTANTIATE_TEST_SUITE_P(
    Reads, GridValues,
    ::testing::Values(
        GridCase{"EighthTriplet", R"({"value": "1/8T"})", Note{NoteValue::Eighth, false, true}},
        GridCase{"DottedByFullStop", R"({"value": " 1/4. "})", Note{NoteValue::Quarter, true, false}},
        GridCase{"WordsAnyCase", R"({"value": "1/2 Dotted TRIPLET"})", Note{NoteValue::Half, true, true}},
        GridCase{"Bar", R"({"value": "1 bar"})", Note{NoteValue::Bar, false, false}},
        GridCase{"WholeNote", R"({"value": "whole note"})", Note{NoteValue::Whole, false, false}},
        GridCase{"SecondsClamped", R"({"value": {"seconds": 0}})", Seconds{0.00001}},
        GridCase{"FramesClamped", R"({"value": {"frames": 0}})", Frames{1}},
        GridCase{"FramesUpperBound", R"({"value": {"frames": 1000000}})", Frames{100'000}},
        GridCase{"WrongTypedKeyPassedOver", R"({"value": {"seconds": "x", "samples": 0}})", Samples{1}},
        GridCase{"Timecode", R"({"value": {"timecode": "half_frame"}})", Timecode{TimecodeValue::HalfFrame}},
        GridCase{"FeetFrames", R"({"value": {"feet_frames": "foot"}})", FeetFrames{FeetFramesValue::Foot}},
        GridCase{"StepWinsOverValue", R"({"step": 1, "value": "1/32"})",
                 GridValue(Note{NoteValue::Sixteenth, false, false}).stepped(true)},
        GridCase{"FormatGivesItsDefault", R"({"format": "samples"})", Samples{100}},
        GridCase{"SameFormatKeepsTheValue", R"({"format": "bars_beats"})", Note{}},
        GridCase{"LinesAloneKeepTheValue", R"({"lines": false})", Note{}}),
    [](const auto& info) { return info.param.name; });

TEST_F(CmdView, GridStepsAtMostSixteen) {
  GridValue coarse = edit().grid;
  // The expected grid is built with sixteen single steps; a request for 100 must end at the same
  // place.
  for (int i = 0; i < 16; ++i) coarse = coarse.stepped(true);
  run("view.grid", R"({"step": 100})");
  EXPECT_EQ(edit().grid, coarse);
  // Taken from the grid the first command left, so the second command has to continue from there.
  // A negative step moves the other way.
  GridValue fine = edit().grid.stepped(false);
  run("view.grid", R"({"step": -1})");
  EXPECT_EQ(edit().grid, fine);
}

TEST_F(CmdView, GridResultsAndFlags) {
  // Following is switched on first so that the reply's follow_main false shows clips_markers
  // ending it. The note value itself is kept.
  edit_mut().grid_follow_main = true;
  EXPECT_EQ(run("view.grid", R"({"format": "clips_markers"})"),
            Json::parse(R"({"follow_main": false, "format": "clips_markers", "grid": "1/16 note"})"));
  EXPECT_TRUE(edit().grid_clips_markers);
  EXPECT_EQ(edit().grid, GridValue(Note{}));

  run("view.grid", R"({"value": "1/8"})");
  EXPECT_FALSE(edit().grid_clips_markers) << "a value leaves clips and markers";

  // The main display shows minutes and seconds: following it puts the grid there.
  EXPECT_EQ(run("view.grid", R"({"follow_main": true, "value": "1/4"})"),
            Json::parse(R"({"follow_main": true, "format": "min_secs", "grid": "1 second"})"));
  // Following wins over the value sent with it: the 1/4 is dropped and the grid takes the
  // one-second default.
  EXPECT_TRUE(edit().grid_follow_main);

  run("view.grid", R"({"value": "1/4"})");
  EXPECT_FALSE(edit().grid_follow_main) << "a value of another format stops following";

  EXPECT_TRUE(edit().grid_lines);
  // lines is enough for a valid request by itself, although an empty request is refused below.
  run("view.grid", R"({"lines": false})");
  EXPECT_FALSE(edit().grid_lines);

  // The label used in replies cannot be sent back: 1/4 note fails although a reply prints 1/16
  // note. Otherwise the grid shares one message for a bare number, an unknown name and parameters
  // that are not an object.
  for (const char* params : {"{}", R"({"value": "1/4 note"})", R"({"value": 4})", R"({"value": {"timecode": "x"}})",
                             R"({"format": "nope"})", "[]"}) {
    EXPECT_EQ(fail("view.grid", params), "bad parameters for `view.grid`: unknown grid value or format") << params;
  }
}

TEST_F(CmdView, GridLinesToggleOrSet) {
  EXPECT_EQ(run("view.grid_lines"), Json::parse(R"({"value": false})"));
  EXPECT_EQ(run("view.grid_lines"), Json::parse(R"({"value": true})"));
  // An explicit true leaves visible lines on, where a bare call would have hidden them.
  EXPECT_EQ(run("view.grid_lines", R"({"value": true})"), Json::parse(R"({"value": true})"));
  EXPECT_EQ(run("view.grid_lines", R"({"value": 0})"), Json::parse(R"({"value": false})"));
}

TEST_F(CmdView, Nudge) {
  EXPECT_EQ(run("view.nudge", R"({"value": {"samples": 480}})"),
            Json::parse(R"({"follow_main": false, "format": "samples", "nudge": "480 samples"})"));
  EXPECT_EQ(edit().nudge, GridValue(Samples{480}));
  // Following replaces the 480 samples with the default of the main counter, which shows minutes
  // and seconds.
  run("view.nudge", R"({"follow_main": true})");
  EXPECT_EQ(edit().nudge, GridValue(Seconds{1.0}));
  EXPECT_TRUE(edit().nudge_follow_main);

  // The nudge has no counterpart to the grid's clips and markers mode, so this format gets a
  // message of its own.
  EXPECT_EQ(fail("view.nudge", R"({"format": "Clips/Markers"})"),
            "bad parameters for `view.nudge`: Clips/Markers is available only for Grid");
  EXPECT_EQ(fail("view.nudge", R"({"value": "nope"})"),
            "bad parameters for `view.nudge`: unknown nudge value or format");
}

TEST_F(CmdView, DocumentViewRowsAreJournaledWithoutUndo) {
  const auto revision = engine.revision();
  run("view.ruler", R"({"ruler": "meter"})");
  run("view.grid", R"({"value": "1/8"})");
  EXPECT_GT(engine.revision(), revision);
  EXPECT_EQ(engine.journal().size(), 2U);
  EXPECT_TRUE(engine.undo_list().empty());
  // A refused command must leave no journal entry, so the count stays at two.
  fail("view.grid", "{}");
  EXPECT_EQ(engine.journal().size(), 2U);
}

}  // namespace cmd_view_grid_test_detail
}  // namespace cmd_view_test
