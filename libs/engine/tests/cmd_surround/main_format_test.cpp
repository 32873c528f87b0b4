// The main output's channel layout through Engine::execute: the automatic
// name following the channel count, the routes that follow a rename, the
// master's format and pan list, and the refused formats.

#include <gtest/gtest.h>

#include "surround_fixture.h"

namespace surround_main_format_test {

using namespace surround_fixture;
using davud_model::mixer::OutputPath;
using davud_model::mixer::Route;

// Runs `setup.main_format` on an engine and reads the result back from its session: the outputs,
// the routes of the strips, and the master's format and pan list. Setup edits the session directly
// through `strip_mut` and `session_mut`, so the command under test is the step whose effect is
// compared. The first entry of `outputs` is the main one, which a new session calls "Out 1-2".
// Loops that change the session call `reset()` first, so no case builds on the one before.
class MainFormatTest : public SurroundTest {
 protected:
  Route hardware(std::string name) const { return Route{Route::Hardware{std::move(name)}}; }
  const std::vector<OutputPath>& outputs() const { return engine.session().outputs; }
};

// A route names its output by text, so a rename must rewrite the routes that held the old name.
// 5.1 has 6 channels, hence "Out 1-2" becomes "Out 1-6" and strip 0 follows. Strip 1 names another
// path, and strip 2 and the send go to a bus, so they stay. The master takes the new format with
// an empty pan list, while track 0 keeps its own stereo format.
TEST_F(MainFormatTest, FiveOneOnANewSessionRenamesTheOutputAndMovesItsRoutes) {
  const std::size_t master = add(TrackKind::Master, ChannelFormat::stereo(), "Master");
  const BusId bus = add_bus("Rev");
  strip_mut(0).output = hardware("Out 1-2");
  strip_mut(1).output = hardware("Out 3-4");
  strip_mut(2).output = Route{Route::Bus{bus}};
  occupy(0, 0, bus);
  // `auto` makes a copy here, so the comparison after the command is against the level from before
  // it.
  const auto master_level = strip(master).volume_db;

  const Json result = run("setup.main_format", {{"format", "5.1"}});
  EXPECT_EQ(result, (Json{{"format", "5.1"}, {"channels", 6}, {"output", "Out 1-6"}}));
  ASSERT_EQ(outputs().size(), 1U);
  EXPECT_EQ(outputs()[0].name, "Out 1-6");
  EXPECT_EQ(outputs()[0].format.label(), "5.1");
  EXPECT_EQ(strip(0).output, hardware("Out 1-6"));
  EXPECT_EQ(strip(1).output, hardware("Out 3-4"));
  EXPECT_EQ(strip(2).output, Route{Route::Bus{bus}});
  EXPECT_EQ(strip(0).sends[0]->target, Route{Route::Bus{bus}});
  EXPECT_EQ(track_at(master).format.label(), "5.1");
  EXPECT_TRUE(strip(master).pan.empty());
  EXPECT_EQ(strip(master).volume_db, master_level);
  EXPECT_EQ(track_at(0).format, ChannelFormat::stereo());
}

TEST_F(MainFormatTest, LabelsAreReadWithoutRegardToCaseOrSurroundingSpace) {
  struct Case {
    std::string text;
    std::string label;
    int channels;
  };
  // The input is matched trimmed and without case, but the answer carries the canonical label.
  // Counts follow from the label: 7.1.4 gives 7 + 1 + 4 = 12, and ambisonics of order n has (n +
  // 1) squared channels, so order 2 gives 9 and order 3 gives 16, the upper limit.
  const std::vector<Case> cases = {
      {"stereo", "Stereo", 2},   {" 7.1.4 ", "7.1.4", 12}, {"2nd order ambisonics", "2nd Order Ambisonics", 9},
      {"LCR", "LCR", 3},         {"lcrs", "LCRS", 4},       {"9.1.6", "9.1.6", 16},
      {"3rd Order Ambisonics", "3rd Order Ambisonics", 16}, {"7.0 front", "7.0 Front", 7},
  };
  for (const Case& c : cases) {
    reset();
    const Json result = run("setup.main_format", {{"format", c.text}});
    EXPECT_EQ(result["format"], c.label) << c.text;
    EXPECT_EQ(result["channels"], c.channels) << c.text;
    EXPECT_EQ(result["output"], "Out 1-" + std::to_string(c.channels)) << c.text;
  }
}

TEST_F(MainFormatTest, RefusalsChangeNothing) {
  const std::string id = "setup.main_format";
  struct Case {
    Json params;
    std::string message;
  };
  // Three refusals in turn: a format that is absent or not a string, a known format outside 2 to
  // 16 channels, and a text that names no format. The range message quotes the canonical label,
  // not the typed text, and the count, as in (4 + 1) squared = 25. An empty string counts as
  // unknown, not as absent.
  const std::vector<Case> cases = {
      {Json::object(), "`format` required"},
      {{{"format", 51}}, "`format` required"},
      {Json::array({"5.1"}), "`format` required"},
      {{{"format", "Mono"}}, "the main output must have 2 to 16 channels (`Mono` has 1)"},
      {{{"format", "4th Order Ambisonics"}},
       "the main output must have 2 to 16 channels (`4th Order Ambisonics` has 25)"},
      {{{"format", "7th order ambisonics"}},
       "the main output must have 2 to 16 channels (`7th Order Ambisonics` has 64)"},
      {{{"format", "5.1 surround"}}, "unknown format `5.1 surround`"},
      {{{"format", ""}}, "unknown format ``"},
  };
  add(TrackKind::Master, ChannelFormat::stereo(), "Master");
  for (const Case& c : cases) EXPECT_EQ(fail(id, c.params), bad(id, c.message)) << c.params.dump();
}

// "Monitors" does not have the automatic form, so the name and the route to it stay while the
// format still changes.
TEST_F(MainFormatTest, ANameTheUserChoseIsKeptWithItsRoutes) {
  engine.session_mut().outputs[0].name = "Monitors";
  strip_mut(0).output = hardware("Monitors");
  const Json result = run("setup.main_format", {{"format", "7.1"}});
  EXPECT_EQ(result["output"], "Monitors");
  EXPECT_EQ(outputs()[0].name, "Monitors");
  EXPECT_EQ(outputs()[0].format.label(), "7.1");
  EXPECT_EQ(strip(0).output, hardware("Monitors"));
}

TEST_F(MainFormatTest, OnlyOutAndANumberCountsAsAutomatic) {
  struct Case {
    std::string name;
    std::string after;
  };
  // Quad has 4 channels, so an automatic name ends as "Out 1-4". The number need not agree with
  // the output's present width, as "Out 1-8" shows, and a plus sign is accepted. No digits, a
  // trailing letter, a minus sign or a small "out" make it a chosen name.
  const std::vector<Case> cases = {
      {"Out 1-8", "Out 1-4"}, {"Out 1-+2", "Out 1-4"}, {"Out 1-", "Out 1-"},
      {"Out 1-2a", "Out 1-2a"}, {"out 1-2", "out 1-2"}, {"Out 1--2", "Out 1--2"},
  };
  for (const Case& c : cases) {
    reset();
    engine.session_mut().outputs[0].name = c.name;
    strip_mut(0).output = hardware(c.name);
    EXPECT_EQ(run("setup.main_format", {{"format", "quad"}})["output"], c.after) << c.name;
    EXPECT_EQ(strip(0).output, hardware(c.after)) << c.name;
  }
}

TEST_F(MainFormatTest, ASessionWithoutOutputsGetsTheMainOne) {
  engine.session_mut().outputs.clear();
  run("setup.main_format", {{"format", "5.0"}});
  ASSERT_EQ(outputs().size(), 1U);
  EXPECT_EQ(outputs()[0], (OutputPath{"Out 1-5", 0, *ChannelFormat::from_id("5.0")}));
}

TEST_F(MainFormatTest, OtherOutputPathsStayAsTheyAre) {
  engine.session_mut().outputs.push_back({"Out 3-4", 2, ChannelFormat::stereo()});
  run("setup.main_format", {{"format", "LCR"}});
  ASSERT_EQ(outputs().size(), 2U);
  EXPECT_EQ(outputs()[1], (OutputPath{"Out 3-4", 2, ChannelFormat::stereo()}));
}

// Asking for the format the master already has leaves a hand-set pan list alone. A real change
// replaces it: ambisonics of either order leaves it empty, and stereo gives the default pair.
TEST_F(MainFormatTest, MasterPanListFollowsOnlyAChangeOfFormat) {
  const std::size_t master = add(TrackKind::Master, ChannelFormat::stereo(), "Master");
  strip_mut(master).pan = {-0.5F, 0.5F};
  run("setup.main_format", {{"format", "Stereo"}});
  EXPECT_EQ(strip(master).pan, (std::vector<float>{-0.5F, 0.5F}));

  run("setup.main_format", {{"format", "1st Order Ambisonics"}});
  EXPECT_EQ(track_at(master).format, ChannelFormat::ambisonics(1));
  EXPECT_TRUE(strip(master).pan.empty());
  strip_mut(master).pan = {0.25F};  // a stray value, to see whether it is reset
  run("setup.main_format", {{"format", "2nd Order Ambisonics"}});
  EXPECT_EQ(track_at(master).format, ChannelFormat::ambisonics(2));
  EXPECT_TRUE(strip(master).pan.empty());

  // The list is built anew from the format, so the -0.5 and 0.5 from the start do not come back.
  run("setup.main_format", {{"format", "stereo"}});
  EXPECT_EQ(strip(master).pan, (std::vector<float>{-1.0F, 1.0F}));
}

TEST_F(MainFormatTest, UndoPutsTheOutputAndTheMasterBack) {
  const std::size_t master = add(TrackKind::Master, ChannelFormat::stereo(), "Master");
  // The master was added straight to the session. Starting again from a copy with a clean history
  // makes the format command the one step that `undo` takes back.
  settle();
  run("setup.main_format", {{"format", "5.1"}});
  ASSERT_TRUE(engine.undo());
  EXPECT_EQ(outputs()[0].name, "Out 1-2");
  EXPECT_EQ(track_at(master).format, ChannelFormat::stereo());
  EXPECT_EQ(strip(master).pan, (std::vector<float>{-1.0F, 1.0F}));
}

}  // namespace surround_main_format_test
