/*
 * Checks the marker rulers in two layers: first the functions that decide what a row shows, what a
 * click means and where a drag lands, then the real row driven by ImGui input. A click passes from
 * the hit rectangles to a MarkerClick and from there to an engine command. The MarkerRow fixture
 * runs that whole path frame by frame and reads the outcome from the engine's session.
 */
#include "davud/ui/edit_window/marker_rulers.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include <imgui.h>

#include "../imgui_null_frame.h"
#include "davud/ui/sound_app.h"

namespace marker_rulers_test {

namespace rulers = davud_ui::edit_window::rulers;
using davud_model::markers::MarkerEntry;
using davud_model::session::EditMode;
using davud_model::session::Session;
using davud_ui::edit_window::layout::Rect;
using rulers::MarkerClick;

// The chords row shares number 2 with markers2, and ids outside the five marker rows have no
// number. A marker with ruler number 0 belongs to row 1 and to no other tested row; otherwise the
// two numbers must be equal.
TEST(MarkerRulers, RowsShowTheirRulersMarkers) {
  struct Row {
    const char* id;
    std::optional<std::uint8_t> number;
  };
  for (const Row& row : {Row{"markers", 1}, Row{"markers2", 2}, Row{"chords", 2}, Row{"markers3", 3},
                         Row{"markers4", 4}, Row{"markers5", 5}, Row{"markers6", std::nullopt},
                         Row{"min_secs", std::nullopt}}) {
    SCOPED_TRACE(row.id);
    EXPECT_EQ(rulers::marker_ruler_number(row.id), row.number);
  }
  struct Shown {
    std::uint8_t row, marker;
    bool shown;
  };
  for (const Shown& s : {Shown{1, 0, true}, Shown{1, 1, true}, Shown{1, 2, false}, Shown{2, 0, false},
                         Shown{2, 1, false}, Shown{2, 2, true}, Shown{5, 5, true}, Shown{3, 4, false}}) {
    SCOPED_TRACE(testing::Message() << int(s.row) << " " << int(s.marker));
    EXPECT_EQ(rulers::shows_marker(s.row, s.marker), s.shown);
  }
}

// A double-click outranks Alt on a marker, which is why Alt+double-click there renames. On an
// empty place Alt matters just for the double-click, where it turns Add into None.
TEST(MarkerRulers, ClicksDoubleClicksAndAltOnMarkersAndEmptyPlaces) {
  struct Row {
    const char* name;
    bool double_click, alt, on_marker;
    MarkerClick expected;
  };
  const std::vector<Row> rows{
      {"click on a marker recalls it", false, false, true, MarkerClick::Recall},
      {"Alt+click deletes it", false, true, true, MarkerClick::Delete},
      {"click on an empty place places the cursor", false, false, false, MarkerClick::PlaceCursor},
      {"Alt+click on an empty place places the cursor", false, true, false, MarkerClick::PlaceCursor},
      {"double-click on a marker renames it", true, false, true, MarkerClick::Rename},
      {"Alt+double-click on a marker still under the pointer renames it", true, true, true, MarkerClick::Rename},
      {"double-click on an empty place adds a marker", true, false, false, MarkerClick::Add},
      // The first click already deleted the marker: nothing takes its place.
      {"Alt+double-click where the first click deleted a marker", true, true, false, MarkerClick::None},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    EXPECT_EQ(rulers::marker_click(row.double_click, row.alt, row.on_marker), row.expected);
  }

  MarkerEntry marker;
  marker.id = 7;
  marker.number = 3;
  // Delete addresses the marker by its number, 3, and not by its id, 7; the two differ here so
  // that a mix-up shows.
  EXPECT_EQ(rulers::marker_click_command(MarkerClick::Delete, &marker, 100, 1)->params,
            nlohmann::ordered_json({{"number", 3}}));
  // A place before the start of the session is moved to 0, so -40 becomes 0, while the ruler
  // number passes through unchanged.
  const auto added = rulers::marker_click_command(MarkerClick::Add, nullptr, -40, 4);
  ASSERT_TRUE(added.has_value());
  EXPECT_EQ(added->id, "markers.add");
  EXPECT_EQ(added->params, nlohmann::ordered_json({{"at", 0}, {"ruler", 4}}));
  EXPECT_FALSE(rulers::marker_click_command(MarkerClick::None, nullptr, 5, 1).has_value());
  // Recall needs a marker, so without one there is no command.
  EXPECT_FALSE(rulers::marker_click_command(MarkerClick::Recall, nullptr, 5, 1).has_value());
}

Session with_markers() {
  auto session = Session::create("m", 48'000);
  for (std::uint64_t id : {1, 2}) {
    MarkerEntry marker;
    marker.id = id;
    marker.number = static_cast<std::uint32_t>(id);
    session.markers.push_back(marker);
  }
  return session;
}

// At x = 250 the first two rectangles overlap and the later one in the list wins. The right and
// bottom edges still count, so (300, 37) hits and 301 misses. The rectangle with id 99 yields
// nothing because the session has no such marker, and y = 40 lies below the row.
TEST(MarkerRulers, TheMarkerDrawnLastTakesThePointer) {
  const Session session = with_markers();
  const Rect row{0, 20, 800, 37};
  const Rect timeline{150, 60, 800, 400};
  const rulers::MarkerHits hits{{{200, 20, 260, 37}, 1}, {{240, 20, 300, 37}, 2}, {{500, 20, 560, 37}, 99}};
  struct Probe {
    float x, y;
    std::optional<std::uint64_t> id;
  };
  for (const Probe& p : {Probe{210, 30, 1}, Probe{250, 30, 2}, Probe{300, 37, 2}, Probe{301, 30, std::nullopt},
                         Probe{520, 30, std::nullopt}, Probe{250, 40, std::nullopt}}) {
    SCOPED_TRACE(testing::Message() << p.x << "," << p.y);
    const MarkerEntry* under = rulers::marker_under(session, hits, row, timeline, {p.x, p.y});
    EXPECT_EQ(under ? std::optional(under->id) : std::nullopt, p.id);
  }
  // A rectangle left of the timeline (scrolled out) does not take the pointer.
  const rulers::MarkerHits left{{{0, 20, 140, 37}, 1}};
  EXPECT_EQ(rulers::marker_under(session, left, row, timeline, {100, 30}), nullptr);
}

// The raw place is scroll + (pointer - grab - timeline left) * samples per point, rounded and held
// to 0 or more. The first row gives 1000 + (250.3 - 4 - 150) * 100 = 10,630; the second gives 1000
// - 5000, which becomes 0.
TEST(MarkerRulers, ADraggedMarkerLandsOnThePointerOrTheGridNeverBeforeZero) {
  Session session = with_markers();
  session.edit.zoom.samples_per_px = 100.0;
  session.edit.zoom.scroll = 1000;
  // The snap flag has to be off at the start, or the free move rows would land on the grid.
  session.edit.flags.erase("edit.snap_to_grid");
  struct Row {
    const char* name;
    EditMode mode;
    bool snap_flag;
    float pointer_x, grab_dx;
  };
  for (const Row& row : {Row{"free move: raw position less the grab", EditMode::FreeMove, false, 250.3F, 4.0F},
                         Row{"free move before zero", EditMode::FreeMove, false, 100.0F, 0.0F},
                         Row{"grid mode", EditMode::Grid, false, 377.0F, 0.0F},
                         Row{"relative grid", EditMode::GridRelative, false, 377.0F, 2.0F},
                         Row{"snap flag", EditMode::FreeMove, true, 377.0F, 0.0F}}) {
    SCOPED_TRACE(row.name);
    session.edit.edit_mode = row.mode;
    if (row.snap_flag) session.edit.flags.insert("edit.snap_to_grid");
    const std::int64_t raw = std::max<std::int64_t>(
        1000 + static_cast<std::int64_t>(std::llround((row.pointer_x - row.grab_dx - 150.0) * 100.0)), 0);
    // Either a mode other than free move or the flag alone is enough to snap. The grid place
    // itself comes from the session, so this test holds for whatever grid the session has.
    const bool snaps = row.mode != EditMode::FreeMove || row.snap_flag;
    const std::int64_t expected = snaps ? session.snap_to_grid_excluding(raw, {}) : raw;
    EXPECT_EQ(rulers::marker_drag_target(session, 150.0F, row.pointer_x, row.grab_dx), expected);
    // Taken back after each row, so the flag cannot leak into the next row or into the last check
    // below the loop.
    session.edit.flags.erase("edit.snap_to_grid");
  }
  EXPECT_EQ(rulers::marker_drag_target(session, 150.0F, 100.0F, 0.0F), 0);
}

// The marker row in the toolkit, driven by its own event queue.
class MarkerRow : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(app.run("markers.add", {{"at", 48'000}, {"name", "Verse"}}).has_value());
    auto& zoom = app.engine.zoom_mut();
    zoom.samples_per_px = 480.0;  // the marker at x = 150 + 100
    zoom.scroll = 0;
  }
  // Each call draws one whole frame, the row and its rename popup, with the input queued
  // beforehand. The window sits at (0, 0) without decoration, so the rectangles below can be used
  // directly as pointer positions.
  void frame(const std::function<void()>& input) {
    frames.frame(input, nullptr, [&] {
      ImGui::SetNextWindowPos(ImVec2(0, 0));
      ImGui::SetNextWindowSize(ImVec2(900, 400));
      ImGui::Begin("edit", nullptr, ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoSavedSettings);
      rulers::MarkerHits hits;
      rulers::marker_row(app.core, *ImGui::GetWindowDrawList(), row, timeline, "markers", hits);
      rulers::marker_rename_popup(app.core);
      ImGui::End();
    });
  }
  // Press and release go into separate frames because ImGui has to see the button down in one
  // frame before it can see it come up in another. Two calls in a row form a double-click.
  void click(float x, float y, bool alt) {
    frame([&] {
      frames.io().AddKeyEvent(ImGuiMod_Alt, alt);
      frames.io().AddMousePosEvent(x, y);
      frames.io().AddMouseButtonEvent(0, true);
    });
    frame([&] { frames.io().AddMouseButtonEvent(0, false); });
  }
  std::size_t markers() const { return app.engine.session().markers.size(); }

  // Members are built in this order and destroyed in reverse, so frames exists before app and
  // outlives it.
  davud_ui::testing::NullFrames frames;
  davud_ui::SoundApp app{davud_engine::Engine{}, nullptr, {}};
  Rect row{0, 30, 900, 47};
  Rect timeline{150, 60, 900, 400};
};

TEST_F(MarkerRow, AltDoubleClickDeletesTheMarkerAndAddsNoneInItsPlace) {
  frame(nullptr);
  ASSERT_EQ(markers(), 1U);
  // The marker's flag starts at x = 250, so 252 hits it. This first click deletes the marker; the
  // second then counts as a double-click on an empty place with Alt held, which must do nothing.
  click(252, 38, true);
  click(252, 38, true);
  frame([&] { frames.io().AddKeyEvent(ImGuiMod_Alt, false); });
  EXPECT_EQ(markers(), 0U);

  // Without Alt a double-click on the empty place adds one there.
  click(400, 38, false);
  click(400, 38, false);
  // A frame without input gives events still in the queue a chance to be handled before the count.
  frame(nullptr);
  ASSERT_EQ(markers(), 1U);
  // The place follows from the pointer: (400 - 150) points * 480 samples.
  EXPECT_EQ(app.engine.session().markers[0].start, 250 * 480);
}

TEST_F(MarkerRow, ADragMovesTheMarkerByThePointerLessTheGrab) {
  frame(nullptr);
  frame([&] {
    frames.io().AddMousePosEvent(254, 38);
    frames.io().AddMouseButtonEvent(0, true);
  });
  // The pointer moves in ten steps of 10 points, one per frame, so the drag has to carry its grab
  // offset across frames.
  for (float x = 264; x <= 354; x += 10) frame([&] { frames.io().AddMousePosEvent(x, 38); });
  frame([&] { frames.io().AddMouseButtonEvent(0, false); });
  frame(nullptr);
  ASSERT_EQ(markers(), 1U);
  // Grabbed 4 points right of the flag, let go at 354: the flag at 350.
  EXPECT_EQ(app.engine.session().markers[0].start, 200 * 480);
}

}  // namespace marker_rulers_test
