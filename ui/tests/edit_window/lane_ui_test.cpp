// The lane's menu, drops and the track notes windows in the drawn edit window,
// driven through the toolkit's event queue on the windowless backend: a
// secondary click opens the menu and an item makes one undo step, files
// dropped over a lane are imported there at the snapped time, and typing in a
// notes window is one undo step, the bin a second.

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include <imgui.h>

#include "../imgui_null_frame.h"
#include "davud/kit/testing/imgui_state.h"
#include "davud/ui/edit_window/frame.h"
#include "davud/ui/edit_window/track_notes.h"
#include "davud/ui/frame/hosts_edit_window.h"
#include "davud/ui/sound_app.h"
#include "davud/ui/state/main_window.h"
#include "gesture_fixture.h"

namespace edit_window_lane_ui_test {

namespace ew = davud_ui::edit_window;
using ew::layout::Rect;
using namespace gesture_fixture;
namespace fs = std::filesystem;
using davud_model::session::EditMode;

// Draws the edit window's main area with the notes windows over a real app and engine. The tests
// act through queued input or the app's own state, draw frames, then read the session, the undo
// history and what the app recorded while drawing.
class LaneUi : public ::testing::Test {
 protected:
  void SetUp() override {
    // Track 1 (audio) with clip 10 over [48000, 96000); track 2 (audio) empty. 100 samples per point.
    app.engine.replace_session(session_of({track(1, {audio(10, 48'000, 48'000)}), track(2)}));
    // A first frame has to be drawn before x_of() and row_middle() are used, since they read the
    // layout that drawing leaves in the app.
    frame();
  }
  // Draws one frame in a fixed order: the main area, the notes windows, then the drag button if
  // source_row is set. Events queued by the input callback are meant for this same frame.
  void frame(const std::function<void()>& input = nullptr) {
    frames.frame(input, nullptr, [&] {
      ImGui::SetNextWindowPos(ImVec2(0, 0));
      ImGui::SetNextWindowSize(ImVec2(1200, 800));
      ImGui::Begin("main", nullptr, ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoSavedSettings);
      ew::main_area_content(davud_ui::frame::edit_window_host(app), area);
      ImGui::Dummy(ImVec2(1, 1));
      ImGui::End();
      davud_ui::track_notes::show(app.core);
      if (source_row) drag_source();
    });
  }
  // The position is queued ahead of the button, so the press lands at the new place. The release
  // gets a frame of its own because ImGui takes one change of a button per frame, and the third
  // frame draws what the click brought about.
  void press(float x, float y, int button) {
    frame([&] {
      frames.io().AddMousePosEvent(x, y);
      frames.io().AddMouseButtonEvent(button, true);
    });
    frame([&] { frames.io().AddMouseButtonEvent(button, false); });
    frame();
  }
  // The lane's screen x of a sample, and the middle of a track's row.
  float x_of(std::int64_t sample) const { return app.edit_layout.timeline.left + static_cast<float>(sample) / 100.0F; }
  float row_middle(std::uint64_t track) const {
    for (const auto& [id, rect] : app.edit_layout.rows) {
      if (id == TrackId{track}) return (rect.top + rect.bottom) / 2.0F;
    }
    // ASSERT macros cannot be used in a function that returns a value, so a missing row is
    // recorded as a failure and the test runs on with 0.
    ADD_FAILURE() << "no row for track " << track;
    return 0.0F;
  }
  // The lane menu's items drawn in the last frame.
  std::vector<std::pair<std::string, std::array<float, 4>>> menu_items() const {
    // The app keeps the item list of the last frame that drew the menu. Unless that frame is the
    // current one, the menu is closed and the list is stale.
    if (app.lane_menu_drawn.frame != ImGui::GetFrameCount()) return {};
    return app.lane_menu_drawn.items;
  }
  std::optional<std::array<float, 4>> drawn(const std::string& path) const {
    for (const auto& [p, rect] : menu_items()) {
      if (p == path) return rect;
    }
    return std::nullopt;
  }
  std::vector<std::string> drawn_paths() const {
    std::vector<std::string> out;
    for (const auto& [p, rect] : menu_items()) out.push_back(p);
    return out;
  }
  // The item's rectangle is x, y, width, height, and the click goes to its middle. A failed ASSERT
  // here leaves only pick(), not the test that called it.
  void pick(const std::string& path) {
    const auto rect = drawn(path);
    ASSERT_TRUE(rect) << path;
    press((*rect)[0] + (*rect)[2] / 2.0F, (*rect)[1] + (*rect)[3] / 2.0F, 0);
  }

  // A row of the clip list: a button at (1300, 100) that drags source 1.
  void drag_source() {
    // The main window is 1,200 points wide, so at x 1300 the button lies clear of it and a drag
    // has to cross into the lanes.
    ImGui::SetNextWindowPos(ImVec2(1300, 100));
    ImGui::SetNextWindowSize(ImVec2(120, 60));
    ImGui::Begin("clips", nullptr, ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoSavedSettings);
    ImGui::Button("take", ImVec2(100, 30));
    // This refers to the button just drawn and is true only while that button is being dragged.
    // EndDragDropSource may be called only in that case.
    if (ImGui::BeginDragDropSource()) {
      const davud_ui::state::DragSource payload{1};
      // ImGui copies the payload's bytes, so the local may go out of scope right away. The type
      // name is copied into a string to get the terminated text that ImGui expects.
      ImGui::SetDragDropPayload(std::string(davud_ui::state::DragSource::payload_type).c_str(), &payload, sizeof(payload));
      ImGui::EndDragDropSource();
    }
    ImGui::End();
  }

  davud_ui::testing::NullFrames frames;
  davud_ui::SoundApp app{davud_engine::Engine{}, nullptr, {}};
  // Left, top, right, bottom. The main window is larger than this, so points such as (5, 5) and
  // (5, 700) hit the window but not the edit area.
  Rect area{20, 40, 1020, 640};
  bool source_row = false;
};

// Sample 20,000 lies before clip 10, which starts at 48,000, and sample 60,000 lies inside it.
TEST_F(LaneUi, SecondaryClickOpensTheMenuForWhatIsUnderThePointer) {
  struct Case {
    const char* name;
    std::int64_t sample;
    std::vector<std::string> first;  // the leading items
  };
  const std::vector<Case> cases{
      {"empty spot", 20'000, {"Lane > Paste"}},
      {"audio clip", 60'000, {"Lane > Re-time", "Lane > Time Points at Attacks", "Lane > Quantize Time Points"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    press(x_of(c.sample), row_middle(1), 1);
    const auto paths = drawn_paths();
    // Stops the test if too few items were drawn, since the next line builds a range of that many
    // from the start of the list.
    ASSERT_GE(paths.size(), c.first.size());
    EXPECT_EQ(std::vector<std::string>(paths.begin(), paths.begin() + static_cast<long>(c.first.size())), c.first);
    if (c.sample == 20'000) {
      EXPECT_EQ(paths.size(), 1U);
    }
    // Escape closes the menu, so the next case opens its own and does not click into this one.
    frame([&] { frames.io().AddKeyEvent(ImGuiKey_Escape, true); });
    frame([&] { frames.io().AddKeyEvent(ImGuiKey_Escape, false); });
  }
  EXPECT_TRUE(app.engine.undo_history().empty()) << "opening menus changes nothing";
}

TEST_F(LaneUi, AMenuItemRunsOneUndoStep) {
  press(x_of(60'000), row_middle(1), 1);
  pick("Lane > Mute/Unmute");
  // The step is named after what happened to the clip, which was not muted before, and not after
  // the item's text.
  EXPECT_EQ(app.engine.undo_history(), (std::vector<std::string>{"Mute"}));
  const auto found = app.engine.session().find_clip(ClipId{10});
  ASSERT_TRUE(found);
  EXPECT_TRUE(found->clip->muted);
  EXPECT_TRUE(app.engine.session().edit.selected_clips.empty()) << "the clip alone was the target, not selected";
}

TEST_F(LaneUi, DroppedFilesAreImportedOnTheLaneAtTheSnappedTime) {
  ASSERT_EQ(std::system("command -v sox >/dev/null"), 0) << "sox is needed";
  const fs::path dir = fs::path(DAVUD_TEST_TMP) / "lane_ui_drop";
  fs::create_directories(dir);
  const fs::path tone = dir / "tone.wav";
  // A quarter of a second at 48,000 samples a second makes 12,000 samples, the clip length
  // expected below. The quotes keep a path with spaces in one piece.
  ASSERT_EQ(std::system(("sox -n -r 48000 -c 1 -b 16 '" + tone.string() + "' synth 0.25 sine 440").c_str()), 0);
  app.engine.session_mut().edit.edit_mode = davud_model::session::EditMode::Grid;
  // Dropped at sample 13,900 over track 2: the sixteenth-note grid (6,000 samples) takes it to 12,000.
  const float x = x_of(13'900);
  const float y = row_middle(2);
  // The dropped paths carry no position of their own, so the pointer has to be over track 2 before
  // the files arrive.
  frame([&] { frames.io().AddMousePosEvent(x, y); });
  // The second path is never created on disk. It is there to show that the lane takes the audio
  // file and leaves the project in the list.
  app.dropped_files = {tone, dir / "song.kelx"};
  frame();
  EXPECT_EQ(app.dropped_files, (std::vector<fs::path>{dir / "song.kelx"})) << "a project opens as a project";
  const auto* target = app.engine.session().track(TrackId{2});
  ASSERT_NE(target, nullptr);
  // A failure prints the app's status text, and the assertion guards the indexing that follows.
  ASSERT_EQ(target->clips().size(), 1U) << app.status;
  // The grid lines around 13,900 are 12,000 and 18,000, at distances of 1,900 and 4,100.
  EXPECT_EQ(target->clips()[0].start, 12'000);
  EXPECT_EQ(target->clips()[0].length, 12'000);
  EXPECT_EQ(app.engine.undo_history(), (std::vector<std::string>{"Audio..."}));
}

// The release point is 139 points into the timeline. One point is 100 samples, so the rows without
// snapping expect exactly 13,900.
TEST_F(LaneUi, ASourceDraggedFromTheClipListLandsOnTheLane) {
  struct Case {
    const char* name;
    EditMode mode;
    bool ctrl;
    std::int64_t lands;
  };
  // Released at sample 13,900 over track 2; the sixteenth-note grid has lines every 6,000 samples.
  const std::vector<Case> cases{
      {"grid", EditMode::Grid, false, 12'000},
      {"grid, Command held", EditMode::Grid, true, 13'900},
      {"free move", EditMode::FreeMove, false, 13'900},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case starts from a new session, so track 2 is empty again and holds one clip after the
    // drop.
    Session session = session_of({track(1, {audio(10, 48'000, 48'000)}), track(2)});
    davud_model::source::Source source;
    source.id = SourceId{1};
    source.name = "take";
    // The whole source is dropped, so this count comes back as the clip's length.
    source.frames = 24'000;
    source.channels = 1;
    session.sources.push_back(source);
    session.edit.edit_mode = c.mode;
    app.engine.replace_session(session);
    source_row = true;
    // The session was just replaced, so a frame is drawn to refresh the layout and show the button
    // before positions are read.
    frame();
    const float x = x_of(13'900);
    const float y = row_middle(2);
    frame([&] { frames.io().AddMousePosEvent(1350, 115); });
    frame([&] { frames.io().AddMouseButtonEvent(0, true); });
    // The pointer moves over several frames with the button held, as ImGui starts a drag only
    // after some movement and the lane has to see the payload pass over it. At step 6 the pointer
    // is at the target.
    for (int step = 1; step <= 6; ++step) {
      const float t = static_cast<float>(step) / 6.0F;
      frame([&] { frames.io().AddMousePosEvent(1350 + (x - 1350) * t, 115 + (y - 115) * t); });
    }
    frame([&] {
      // The modifier is queued ahead of the release, so it is already down in the frame that takes
      // the drop.
      frames.io().AddKeyEvent(ImGuiMod_Ctrl, c.ctrl);
      frames.io().AddMouseButtonEvent(0, false);
    });
    // Lets the modifier go, so it does not carry over into the next case.
    frame([&] { frames.io().AddKeyEvent(ImGuiMod_Ctrl, false); });
    const auto& clips = app.engine.session().track(TrackId{2})->clips();
    ASSERT_EQ(clips.size(), 1U) << app.status;
    EXPECT_EQ(clips[0].start, c.lands);
    EXPECT_EQ(clips[0].length, 24'000);
  }
}

TEST_F(LaneUi, FilesDroppedOutsideTheLanesAreLeftForTheWindow) {
  frame([&] { frames.io().AddMousePosEvent(5.0F, 5.0F); });
  app.dropped_files = {"/nowhere/tone.wav"};
  frame();
  // The path stays in the list, which leaves the drop to whatever handles it next.
  EXPECT_EQ(app.dropped_files.size(), 1U);
  EXPECT_TRUE(app.engine.undo_history().empty());
}

TEST_F(LaneUi, TypingInANotesWindowIsOneStepAndTheBinASecond) {
  app.state.track_notes_open = {1};
  frame();
  // ImGui finds the window under the pointer among those drawn in earlier frames, so the notes
  // window must have been drawn before the press.
  frame();
  // The editor lies below the 22-point strip of the window at its cascade place.
  ImGuiWindow* window = ImGui::FindWindowByName("t1 \u00b7 Notes###track_notes_1");
  ASSERT_NE(window, nullptr);
  const ImVec2 at = window->Pos;
  press(at.x + 60.0F, at.y + 60.0F, 0);
  // The characters arrive in separate frames, and the history must still show a single step for
  // all three.
  for (const char c : std::string("abc")) {
    frame([&] { frames.io().AddInputCharacter(static_cast<unsigned>(c)); });
  }
  frame();
  EXPECT_EQ(app.engine.session().track(TrackId{1})->comments, "abc");
  EXPECT_EQ(app.engine.undo_history(), (std::vector<std::string>{"Track Notes"}));
  // The bin, 32 points in from the right edge on the strip.
  press(at.x + window->Size.x - 32.0F, at.y + 11.0F, 0);
  // The bin empties the notes as a step of its own with the same name, so the history holds two
  // equal entries.
  EXPECT_EQ(app.engine.session().track(TrackId{1})->comments, "");
  EXPECT_EQ(app.engine.undo_history(), (std::vector<std::string>{"Track Notes", "Track Notes"}));
  // Escape in the editor keeps the window; Escape elsewhere closes it.
  EXPECT_EQ(app.state.track_notes_open, (std::vector<std::uint64_t>{1}));
  // This point is on the main window, below the edit area, so the click takes the focus away from
  // the notes editor before Escape is pressed.
  press(5.0F, 700.0F, 0);
  frame([&] { frames.io().AddKeyEvent(ImGuiKey_Escape, true); });
  frame([&] { frames.io().AddKeyEvent(ImGuiKey_Escape, false); });
  EXPECT_TRUE(app.state.track_notes_open.empty());
}

TEST_F(LaneUi, NotesWindowsCascadeAndLeaveWithTheirTrack) {
  app.state.track_notes_open = {1, 2};
  frame();
  frame();
  const ImVec2 centre = ImGui::GetMainViewport()->GetWorkCenter();
  for (std::uint64_t k = 0; k < 2; ++k) {
    // ImGui hashes a window name from the ### on, so this part finds the window whatever title
    // stands before it.
    ImGuiWindow* window = ImGui::FindWindowByName(("###track_notes_" + std::to_string(k + 1)).c_str());
    ASSERT_NE(window, nullptr);
    // The place in the cascade counts from 0 while the track ids here start at 1, hence k here and
    // k + 1 in the name.
    const auto expected = davud_ui::track_notes::cascade_position({centre.x, centre.y}, k);
    EXPECT_FLOAT_EQ(window->Pos.x, expected[0]);
    EXPECT_FLOAT_EQ(window->Pos.y, expected[1]);
  }
  // A clip open in the audio editor hides them, the list unchanged.
  app.state.audio_editor_clip = 10;
  frame();
  // Hiding must not edit the list, or the windows could not come back when the editor closes.
  EXPECT_EQ(app.state.track_notes_open, (std::vector<std::uint64_t>{1, 2}));
  app.state.audio_editor_clip.reset();
  ASSERT_TRUE(app.run("track.delete", {{"tracks", {1}}}).has_value());
  // The deleted track's id is still in the list until this frame is drawn, and drawing takes it
  // out.
  frame();
  EXPECT_EQ(app.state.track_notes_open, (std::vector<std::uint64_t>{2}));
}

TEST(TrackNotes, TitlesCascadeAndTheBin) {
  EXPECT_EQ(davud_ui::track_notes::window_title("Bass"), "Bass \u00b7 Notes");
  const auto third = davud_ui::track_notes::cascade_position({500.0F, 400.0F}, 2);
  // The third window has index 2 and lies 72 points left of the centre and 62 above it.
  EXPECT_EQ(third, (std::array<float, 2>{428.0F, 338.0F}));
  struct Case {
    const char* notes;
    bool enabled;
  };
  // Notes of nothing but spaces, tabs and line breaks count as empty, so the bin is off for them.
  // One visible character is enough to turn it on.
  for (const Case& c : {Case{"", false}, Case{" \n\t ", false}, Case{" x ", true}, Case{"take 3", true}}) {
    EXPECT_EQ(davud_ui::track_notes::can_delete(c.notes), c.enabled) << '"' << c.notes << '"';
  }
}

}  // namespace edit_window_lane_ui_test
