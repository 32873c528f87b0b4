// Where things lie in the running program's window, as a user and a driving
// program see them: nothing but the header bar above the edit window's
// toolbar, the rectangles ui.inspect reports in the same window points as
// the clicks take, wherever the window stands on the screen, the toolbar
// and the NoteGrid of a 1280 x 720 window, the Clips search field's
// magnifier in every language, and the rows Scroll Into View brings up.
//
// To take the magnifier's picture anew after a deliberate change of its
// drawing, run with DAVUD_REGOLD=1, look at
// apps/davud-studio/tests/golden/clips_search_hint.png and commit it.

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "davud/studio/png.h"
#include "program_fixture.h"
#include "program_picture.h"

namespace window_layout_program_test {

namespace fs = std::filesystem;
using program_test::call;
using program_test::json;
using program_test::ui;

// The program on an X screen larger than its window, which the window
// manager-less server leaves where the program centres it, off the corner.
class WindowLayout : public program_test::LiveProgram {
 protected:
  void start(const std::string& screen = "1920x1200", const std::string& settings = "{}") {
    launch({.screen = screen, .settings = settings});
  }
  // The window once two frames have been drawn after what came before.
  json inspect() {
    result(ui("ui.move", {{"x", 3}, {"y", 300}}));
    result(ui("ui.move", {{"x", 4}, {"y", 300}}));
    return result(ui("ui.inspect"));
  }
  program_test::Picture shot(const std::string& name) {
    const fs::path path = dir_ / "home" / (name + ".png");
    result(ui("ui.screenshot", {{"path", path.string()}}));
    return program_test::load(path);
  }
};

// The first row at or below `from` of a run of at least `length` equal pixels
// down the column at x; -1 when there is none.
int first_run(const program_test::Picture& picture, int x, int from, int length) {
  int start = from;
  for (int y = from + 1; y < picture.height; ++y) {
    if (picture.at(x, y) != picture.at(x, start)) start = y;
    if (y - start + 1 >= length) return start;
  }
  return -1;
}

// The project's name and its number of tracks are no lines of their own at
// the top left: the edit window's toolbar strip follows the header bar and
// its separator directly, whatever the session holds.
TEST_F(WindowLayout, TheToolbarFollowsTheHeaderBarWithNoLinesBetween) {
  start();
  result(call("session.new", {{"name", "First Song"}}));
  for (int i = 0; i < 4; ++i) result(call("track.new"));
  const json shown = inspect();
  const json timeline_button = shown["header_bar"]["Timeline"];
  ASSERT_TRUE(timeline_button.is_array()) << shown["header_bar"].dump();
  // [x, y, width, height] in window points.
  const int header_bottom = static_cast<int>(std::ceil(timeline_button[1].get<double>() + timeline_button[3].get<double>()));
  const auto picture = shot("top");
  ASSERT_GT(picture.width, 0);
  // Down a column left of the toolbar's first box: the strip is the first
  // run of one colour as tall as the toolbar (78 points).
  const int strip = first_run(picture, 12, header_bottom, 78);
  ASSERT_GT(strip, header_bottom);
  // The bar's lower margin and the separator lie between; one line of text
  // (17 points) would not fit, let alone two.
  EXPECT_LT(strip - header_bottom, 24) << "the toolbar starts " << strip - header_bottom << " points below the header";
}

// The window stands at (160, 100) of the screen: a click at the middle of a
// reported rectangle lands on what it reports, and every rectangle lies in
// the window.
TEST_F(WindowLayout, ReportedRectanglesAreInTheWindowPointsClicksTake) {
  start();
  result(call("session.new"));
  result(call("track.new"));
  result(call("track.new"));
  const json shown = inspect();
  ASSERT_EQ(shown["window_size"], json::array({1600.0, 1000.0}));

  // The menu bar: a click on the middle of "Track" opens the Track menu.
  json track_button;
  for (const auto& drawn : shown["menu_bar"]) {
    if (drawn["path"] == "Track") track_button = drawn["rect"];
  }
  ASSERT_TRUE(track_button.is_array()) << shown["menu_bar"].dump();
  result(ui("ui.click", {{"x", track_button[0].get<double>() + track_button[2].get<double>() / 2.0},
                         {"y", track_button[1].get<double>() + track_button[3].get<double>() / 2.0}}));
  std::size_t items = 0;
  json bar;
  for (int attempt = 0; attempt < 5 && items == 0; ++attempt) {
    bar = inspect()["menu_bar"];
    for (const auto& drawn : bar) {
      if (!drawn["path"].get<std::string>().starts_with("Track > ")) continue;
      ++items;
      // [x, y, width, height], inside the window.
      EXPECT_GE(drawn["rect"][0].get<double>(), 0.0) << drawn.dump();
      EXPECT_LE(drawn["rect"][0].get<double>() + drawn["rect"][2].get<double>(), 1600.0) << drawn.dump();
    }
  }
  EXPECT_GT(items, 0U) << "the Track menu is open: " << bar.dump();
  result(ui("ui.key", {{"key", "Escape"}}));

  // The edit window's lanes: a click on the first one selects its track alone.
  const json layout = shown["edit_layout"];
  const json timeline = layout["timeline"];
  ASSERT_TRUE(timeline.is_array()) << layout.dump();
  EXPECT_GE(timeline[0].get<double>(), 0.0);
  EXPECT_LE(timeline[2].get<double>(), 1600.0) << timeline.dump();
  EXPECT_LE(timeline[3].get<double>(), 1000.0) << timeline.dump();
  ASSERT_GE(layout["rows"].size(), 2U) << layout.dump();
  const auto first = layout["rows"][0][0].get<std::uint64_t>();
  const json lane = layout["rows"][0][1];
  const double lane_y = (lane[1].get<double>() + lane[3].get<double>()) / 2.0;
  EXPECT_NE(result(ui("session.inspect"))["selection"]["tracks"], json::array({first}));
  result(ui("ui.click", {{"x", timeline[0].get<double>() + 300.0}, {"y", lane_y}}));
  EXPECT_EQ(result(ui("session.inspect"))["selection"]["tracks"], json::array({first})) << lane.dump();

  // A dialog stands in the middle of the window.
  result(ui("ui.menu.invoke", {{"path", "Track > New..."}}));
  json dialog;
  for (int attempt = 0; attempt < 5 && !dialog.is_array(); ++attempt) dialog = inspect()["dialog_window"];
  ASSERT_TRUE(dialog.is_array()) << "the New Tracks dialog is open";
  EXPECT_NEAR(dialog[0].get<double>() + dialog[2].get<double>() / 2.0, 800.0, 2.0) << dialog.dump();
  EXPECT_NEAR(dialog[1].get<double>() + dialog[3].get<double>() / 2.0, 500.0, 60.0) << dialog.dump();
}

// Scroll Into View brings the track's row to the top of the rows, right
// under the rulers: the track given, else the first selected one; a track
// near the end scrolls the rows only as far as they go. Before, the request
// reached the console alone and the edit window never moved.
TEST_F(WindowLayout, ScrollIntoViewPutsTheTracksRowAtTheTopOfTheRows) {
  start();
  result(call("session.new"));
  std::vector<std::uint64_t> tracks;
  for (int i = 0; i < 30; ++i) {
    tracks.push_back(result(call("track.new", {{"name", "T" + std::to_string(i + 1)}}))["tracks"][0].get<std::uint64_t>());
  }
  const auto row_of = [](const json& layout, std::uint64_t track) {
    for (const auto& row : layout["rows"]) {
      if (row[0] == track) return row[1];
    }
    return json();
  };
  struct Case {
    const char* what;
    json params;
    std::uint64_t track;
    std::vector<std::uint64_t> selected;
  };
  const std::vector<Case> cases = {
      {"the track given", {{"track", tracks[4]}}, tracks[4], {}},
      {"the selected track", json::object(), tracks[11], {tracks[11]}},
      {"a track given by name", {{"track", "T8"}}, tracks[7], {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    if (!c.selected.empty()) result(call("edit.select", {{"tracks", c.selected}, {"exact", true}}));
    EXPECT_EQ(result(call("view.scroll_into_view", c.params))["track"], c.track);
    const json layout = inspect()["edit_layout"];
    const json row = row_of(layout, c.track);
    ASSERT_TRUE(row.is_array()) << layout.dump();
    EXPECT_DOUBLE_EQ(row[1].get<double>(), layout["timeline"][1].get<double>()) << layout.dump();
  }
  // The last track cannot come to the top: the rows scroll to their end,
  // and its row shows whole.
  result(call("view.scroll_into_view", {{"track", tracks.back()}}));
  const json layout = inspect()["edit_layout"];
  const json last = row_of(layout, tracks.back());
  ASSERT_TRUE(last.is_array()) << layout.dump();
  EXPECT_GT(last[1].get<double>(), layout["timeline"][1].get<double>());
  EXPECT_LE(last[3].get<double>(), layout["timeline"][3].get<double>()) << layout.dump();
  EXPECT_GT(layout["scroll_y"].get<double>(), 0.0);
}

// The runs of one colour along a row of a picture: (first x, length).
std::vector<std::pair<int, int>> runs_of(const program_test::Picture& picture, int y, std::array<int, 3> colour) {
  std::vector<std::pair<int, int>> runs;
  for (int x = 0; x < picture.width; ++x) {
    if (picture.at(x, y) != colour) continue;
    if (!runs.empty() && runs.back().first + runs.back().second == x) {
      ++runs.back().second;
    } else {
      runs.emplace_back(x, 1);
    }
  }
  return runs;
}

// A 1280 x 720 window is narrower than the toolbar's natural 1510 points:
// the output meter gives up 40 points, the gaps shrink to 2, and the rest
// scrolls sideways, so a drag of the strip's scroll bar brings the meter box
// into view whole, 10 points in from the strip's right end. The NoteGrid,
// opened under the timeline, keeps its editor at its least size of 420 x 260
// and scrolls it inside the room the split leaves.
TEST_F(WindowLayout, ASmallWindowScrollsTheToolbarToEveryBoxAndKeepsTheNoteGridWhole) {
  start("1280x720", R"({"window_size": [1280, 720]})");
  result(call("session.new"));
  const auto track = result(call("track.new", {{"kind", "midi"}}))["tracks"][0].get<std::uint64_t>();
  const auto clip = result(call("midi.new_clip", {{"track", track}, {"start", 0}, {"end", 384000}}))["clip"];
  result(call("edit.select", {{"clips", json::array({clip})}}));
  result(ui("ui.set", {{"show_midi_editor", true}, {"theme", "dark"}}));
  const json shown = inspect();
  ASSERT_EQ(shown["window_size"], json::array({1280.0, 720.0}));
  const json editor = shown["midi_editor"]["area"];
  ASSERT_TRUE(editor.is_array()) << shown["midi_editor"].dump();
  EXPECT_GE(editor[2].get<double>() - editor[0].get<double>(), 420.0) << editor.dump();
  EXPECT_GE(editor[3].get<double>() - editor[1].get<double>(), 260.0) << editor.dump();

  const auto before = shot("narrow");
  ASSERT_EQ(before.width, 1280);
  const int header_bottom = static_cast<int>(std::ceil(shown["header_bar"]["Timeline"][1].get<double>() +
                                                       shown["header_bar"]["Timeline"][3].get<double>()));
  // The scroll bar's grip, grey, right under the 64-point row of boxes; its
  // far end short of the window's when the strip is wider than the window.
  int grip = -1;
  for (int y = header_bottom; y < 300 && grip < 0; ++y) {
    const auto p = before.at(40, y);
    if (p[0] == p[1] && p[1] == p[2] && p[0] >= 60) grip = y;
  }
  ASSERT_GT(grip, header_bottom) << "the toolbar shows no scroll bar";
  const auto bar = runs_of(before, grip + 2, before.at(40, grip + 2));
  ASSERT_FALSE(bar.empty());
  EXPECT_LT(bar.front().first + bar.front().second, 1200) << "the grip spans the whole bar";
  const int row = grip - 48;  // a row of the boxes clear of their texts
  const std::array<int, 3> display{11, 12, 15};
  const auto boxes_before = runs_of(before, row, display);
  ASSERT_GE(boxes_before.size(), 2U);
  EXPECT_EQ(boxes_before[0].second, 190) << "the main counter box";
  EXPECT_EQ(boxes_before[1].first - (boxes_before[0].first + boxes_before[0].second), 2) << "the gap";

  result(ui("ui.drag", {{"x", 100}, {"y", grip + 2}, {"to_x", 600}, {"to_y", grip + 2}}));
  inspect();
  const auto after = shot("scrolled");
  const auto boxes = runs_of(after, row, display);
  ASSERT_GE(boxes.size(), 2U);
  const auto meter = boxes.back();
  EXPECT_EQ(meter.second, 110) << "the output meter box";
  EXPECT_EQ(meter.first - (boxes[boxes.size() - 2].first + boxes[boxes.size() - 2].second), 2) << "the gap";
  // The strip's right end is the panel's: the window less its 8-point margin.
  EXPECT_EQ(meter.first + meter.second, 1280 - 8 - 10) << "the tail after the meter box";
}

// On a screen smaller than the window it would open at (the default size, or
// one kept from a larger screen), the window opens at the screen's size, so
// none of it lies off the screen; a kept size that fits stays as it was.
TEST_F(WindowLayout, TheWindowOpensNoLargerThanTheScreen) {
  struct Case {
    const char* settings;
    json size;
  };
  const std::vector<Case> cases{
      {"{}", json::array({1280.0, 720.0})},
      {R"({"window_size": [1600, 1000]})", json::array({1280.0, 720.0})},
      {R"({"window_size": [1000, 700]})", json::array({1000.0, 700.0})},
  };
  for (const Case& c : cases) {
    start("1280x720", c.settings);
    EXPECT_EQ(inspect()["window_size"], c.size) << c.settings;
    (void)program_test::converse(*port_, {{{"id", "quit"}, {"method", "app.quit"}}});
    const auto run = program_->finish();
    EXPECT_EQ(run.status, 0) << run.err;
    program_.reset();
  }
}

// The Clips panel's search field, found on the picture: down a column near
// the window's right edge (inside the docked Clips column), the first run of
// one colour as tall as a text field; its left edge along its top row.
struct Field {
  int left = -1, top = -1, bottom = -1;
};
Field clips_search_field(const program_test::Picture& picture) {
  const int x = picture.width - 20;
  for (int y = 150, start = 150; y < picture.height / 2; ++y) {
    if (picture.at(x, y) == picture.at(x, start)) continue;
    if (y - start >= 14 && y - start <= 24) {
      Field field{x, start, y};
      while (field.left > 0 && picture.at(field.left - 1, start + 1) == picture.at(x, start + 1)) --field.left;
      return field;
    }
    start = y;
  }
  return {};
}

// The part of a picture from (x, y), `width` by `height`, as RGBA rows.
std::vector<unsigned char> part(const program_test::Picture& picture, int x, int y, int width, int height) {
  std::vector<unsigned char> out;
  for (int row = y; row < y + height; ++row) {
    const auto* from = picture.rgba.data() + (static_cast<std::size_t>(row) * picture.width + x) * 4;
    out.insert(out.end(), from, from + static_cast<std::size_t>(width) * 4);
  }
  return out;
}

// The hint "🔍 Find clips" leads with a magnifier in all eight languages,
// a character none of the UI's faces holds: the field shows the icon set's
// magnifier in its place, the same picture whatever the language, never the
// face's mark for a missing letter.
TEST_F(WindowLayout, ClipsSearchHintShowsTheMagnifierInEveryLanguage) {
  start();
  result(call("session.new"));
  const bool regold = std::getenv("DAVUD_REGOLD") != nullptr;
  const fs::path golden = fs::path(DAVUD_STUDIO_TESTS_DIR) / "golden" / "clips_search_hint.png";
  constexpr int kWidth = 24;  // the magnifier and the gap before the hint's words
  for (const char* language : {"en", "pt", "es", "de", "zh", "ja", "fr", "ru"}) {
    SCOPED_TRACE(language);
    result(ui("ui.set", {{"language", language}}));
    inspect();
    const auto picture = shot(std::string("hint_") + language);
    ASSERT_GT(picture.width, 0);
    const Field field = clips_search_field(picture);
    ASSERT_GT(field.top, 0) << "no search field found in the Clips column";
    const int height = field.bottom - field.top;
    const auto seen = part(picture, field.left, field.top, kWidth, height);
    if (regold && std::string(language) == "en") {
      davud_studio::png::write_rgba(golden, kWidth, height, seen, static_cast<std::size_t>(kWidth) * 4);
    }
    const auto expected = program_test::load(golden);
    ASSERT_EQ(expected.width, kWidth) << golden << " is missing: run once with DAVUD_REGOLD=1";
    ASSERT_EQ(expected.height, height) << "the field changed its height";
    std::size_t differ = 0;
    for (std::size_t i = 0; i + 3 < seen.size(); i += 4) {
      for (std::size_t c = 0; c < 3; ++c) {
        if (std::abs(int{seen[i + c]} - int{expected.rgba[i + c]}) > 24) {
          ++differ;
          break;
        }
      }
    }
    EXPECT_LE(differ, 2U) << "the hint's head is no magnifier: see " << (dir_ / "home" / (std::string("hint_") + language + ".png"));
  }
}

}  // namespace window_layout_program_test
