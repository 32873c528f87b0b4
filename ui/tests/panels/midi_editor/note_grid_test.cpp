// The NoteGrid driven like a user drives it, through the toolkit's event
// queue against a real engine: the Pencil, moves, resizes, the rubber band,
// the keys and lane strokes, each change one undo step of a named command.

#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include "../panel_frames.h"
#include "davud/model/session.h"
#include "davud/ui/docking/content.h"
#include "davud/ui/frame/hosts_panels.h"
#include "davud/ui/panels/midi_editor/midi_editor.h"
#include "davud/ui/panels/midi_editor/state.h"
#include "davud/ui/shortcuts/handle.h"

namespace note_grid_test {

namespace me = davud_ui::panels::midi_editor;
using Json = nlohmann::ordered_json;

// The panel: left 10, top 10, a 640-point grid (58..698) over a four-bar
// clip, so a tick is 1/24 point and a sixteenth 10 points; the grid runs
// from y 32 to 392 (40 rows), the lane from 396 to 458.
constexpr davud_kit::layout::Rect kArea{10.0F, 10.0F, 702.0F, 460.0F};
// The panel's left edge at 10 plus 48 points of keyboard column. The value is fixed here rather
// than read from the layout, so moving kArea means changing it and kGridTop by hand.
constexpr float kGridLeft = 58.0F;
constexpr float kGridTop = 32.0F;
// Holds only at zoom 1, where the four bars of 3840 ticks fill the grid's width exactly. A test
// that zooms or scrolls sideways could not use it for positions.
constexpr double kPpt = 640.0 / 15360.0;

// Draws the panel alone in a 720 x 480 window and gives each test one selected, empty four-bar
// clip on its own MIDI track. Tests act by pointer and key or by engine command, then compare the
// engine's notes, the undo labels and the panel's state.
class NoteGrid : public panel_frames::PanelFrames {
 protected:
  NoteGrid()
      : PanelFrames([](davud_ui::SoundApp& app) { me::show(davud_ui::frame::midi_editor_host(app), kArea); },
                    ImVec2(720, 480)) {
    ok("track.new", {{"name", "Keys"}, {"kind", "midi"}});
    track_ = app_.engine.session().tracks.back().id.value;
    const auto& s = app_.engine.session();
    // Clip bounds are in samples while the grid counts ticks, so the end goes through the
    // session's own tempo and rate. That keeps the clip 15360 ticks long, which kPpt depends on.
    const std::int64_t end = s.tempo.tick_to_samples(15360, s.sample_rate.hz);
    const auto made = app_.run("midi.new_clip", Json{{"track", track_}, {"start", 0}, {"end", end}});
    EXPECT_TRUE(made.has_value());
    clip_ = (*made)["clip"].get<std::uint64_t>();
    // The panel edits the selected clip, so without this step there would be no target and clicks
    // would go to the path that makes a new clip.
    ok("edit.select", {{"clips", Json::array({clip_})}});
  }

  // Goes through the engine's command and not the pointer, so it leaves undo entries of its own.
  // Tests therefore count the history after their last add.
  void add(int pitch, std::int64_t start, std::int64_t length, int velocity = 100) {
    ok("midi.note_add", {{"clip", clip_},
                         {"pitch", pitch},
                         {"start_ticks", start},
                         {"length_ticks", length},
                         {"velocity", velocity}});
  }
  // Looks the clip up again on each call, so a call after a command sees that command's result.
  // The clip must exist and hold MIDI content, since std::get throws on any other kind.
  const std::vector<davud_midi::sequence::Note>& notes() const {
    const auto found = app_.engine.session().find_clip(davud_model::ClipId{clip_});
    return std::get<davud_model::clip::MidiContent>(found->clip->content).sequence->notes;
  }
  // The view after re-targeting: the middle of the notes in the grid's middle.
  float row_middle(int pitch) const {
    // Rows are 9 points high with pitch 127 at the top, and 4.5 reaches a row's middle. With
    // scroll_y 423, pitch 60 lies at 32 + 603 - 423 + 4.5 = 216.5. The scroll is read live, so a
    // frame must have settled the view first.
    return kGridTop + 9.0F * static_cast<float>(127 - pitch) - app_.midi_editor->scroll_y + 4.5F;
  }
  // Tick 3840, one bar in, gives 58 + 160 = 218. Fractions of a tick are kept, so a test can aim
  // inside a tick instead of at its border.
  static float x_at(double tick) { return kGridLeft + static_cast<float>(tick * kPpt); }
  std::vector<std::string> labels() const { return app_.engine.undo_history(); }
  // Press and release go in separate frames so that the panel sees the key held for a frame. The
  // modifier goes down before the key and comes up after it, so the key never arrives bare.
  void key_with(ImGuiKey k, ImGuiKey mod = ImGuiKey_None) {
    frame([&](ImGuiIO& io) {
      if (mod != ImGuiKey_None) io.AddKeyEvent(mod, true);
      io.AddKeyEvent(k, true);
    });
    frame([&](ImGuiIO& io) {
      io.AddKeyEvent(k, false);
      if (mod != ImGuiKey_None) io.AddKeyEvent(mod, false);
    });
  }

  std::uint64_t track_ = 0;
  std::uint64_t clip_ = 0;
};

// Covers both outcomes of a Pencil click: an empty cell gets a note, an existing note gets
// selected. The start snaps down, not to the nearest line: 700 / 240 is 2.9, and the note begins
// at 2 * 240 = 480.
TEST_F(NoteGrid, ThePencilAddsANoteOnTheGridLineBeforeTheClick) {
  ok("edit.tool", {{"tool", "pencil"}});
  frames(2);
  ASSERT_TRUE(app_.midi_editor->clip.has_value());
  // The fixture's own commands may already be in the history, so only the growth from here on is
  // compared.
  const std::size_t before = labels().size();
  // Tick 700 with a sixteenth grid: a note at 480, 240 long, velocity 100.
  click(ImVec2(x_at(700.5), row_middle(60)));
  ASSERT_EQ(notes().size(), 1U);
  EXPECT_EQ(notes()[0].start, 480);
  EXPECT_EQ(notes()[0].length, 240);
  EXPECT_EQ(notes()[0].pitch, 60);
  EXPECT_EQ(notes()[0].velocity, 100);
  // Adding a note leaves the selection empty; it is the second click, at tick 600 inside 480..720,
  // that selects it.
  EXPECT_TRUE(app_.midi_editor->selected.empty());
  ASSERT_EQ(labels().size(), before + 1);
  EXPECT_EQ(labels().back(), "Add Note");
  // A click on the note selects it and adds nothing.
  click(ImVec2(x_at(600), row_middle(60)));
  EXPECT_EQ(notes().size(), 1U);
  EXPECT_EQ(app_.midi_editor->selected, std::vector<std::size_t>{0});
}

// No tool is chosen here, so the click meets the default one. Tick 3840 is itself a grid line, so
// snapping would not shift the expected sample position.
TEST_F(NoteGrid, OtherToolsPlaceTheCursorInsteadOfAddingNotes) {
  frames(2);
  click(ImVec2(x_at(3840), row_middle(60)));
  EXPECT_TRUE(notes().empty());
  const auto& s = app_.engine.session();
  EXPECT_EQ(s.edit.selection.start, s.tempo.tick_to_samples(3840, s.sample_rate.hz));
}

TEST_F(NoteGrid, ADragMovesTheSelectedNotesInWholeStepsAsOneStep) {
  add(60, 0, 480);
  add(64, 960, 480);
  add(67, 1920, 480);
  frames(2);
  // The selection holds indices into the clip's note list, not ids, and is set directly to keep
  // the rubber band out of this test. The frame after it lets the panel draw with it before the
  // drag begins.
  app_.midi_editor->selected = {0, 1};
  frame();
  const std::size_t before = labels().size();
  // Two sixteenths right (20 points) and two rows up.
  drag(ImVec2(x_at(100), row_middle(60)), ImVec2(x_at(100) + 21.0F, row_middle(60) - 18.0F));
  // Two notes moved, yet the history grows by one, so a single undo brings both back.
  ASSERT_EQ(labels().size(), before + 1);
  EXPECT_EQ(labels().back(), "Move Notes");
  std::vector<std::pair<std::int64_t, int>> got;
  for (const auto& n : notes()) got.emplace_back(n.start, n.pitch);
  // The 21 points are 504 ticks, or 2.1 steps, and only the 2 whole steps count: 480 ticks. The
  // starts 0 and 960 become 480 and 1440, and 18 points up add 2 to each pitch. The third note was
  // not selected and stays put.
  EXPECT_EQ(got, (std::vector<std::pair<std::int64_t, int>>{{480, 62}, {1440, 66}, {1920, 67}}));
  EXPECT_EQ(app_.midi_editor->selected, (std::vector<std::size_t>{0, 1}));
  // Dragging a note outside the selection takes it alone.
  drag(ImVec2(x_at(2000), row_middle(67)), ImVec2(x_at(2000), row_middle(67) - 9.0F));
  // Nine points up is one row, so 67 becomes 68. The earlier selection is replaced by the dragged
  // note and its members keep their pitches.
  EXPECT_EQ(notes()[2].pitch, 68);
  EXPECT_EQ(notes()[0].pitch, 62);
  EXPECT_EQ(app_.midi_editor->selected, std::vector<std::size_t>{2});
}

// Drags the right edge of two 960-tick notes, one far enough to use up its whole length and one
// outwards.
TEST_F(NoteGrid, TheRightEdgeResizesAndNeverBelowOneStep) {
  add(62, 0, 960);
  add(65, 1920, 960);
  frames(2);
  struct Case {
    std::size_t note;
    // At 24 ticks a point, -40 is -960 ticks, which would leave length 0 and is held at one step
    // of 240. The other case adds 20 * 24 = 480 ticks and gives 1440.
    float by;  // points
    std::int64_t length;
  };
  // Four sixteenths left of a quarter commits a sixteenth, not 1 tick.
  for (const Case& c : std::vector<Case>{{0, -40.0F, 240}, {1, 20.0F, 1440}}) {
    const auto& n = notes()[c.note];
    // Two points inside the end, so the press lands on the note's edge zone and not on the empty
    // grid beside it. The first note ends at 58 + 40, so the press is at x 96.
    const float edge = x_at(static_cast<double>(n.start + n.length)) - 2.0F;
    const std::size_t before = labels().size();
    drag(ImVec2(edge, row_middle(n.pitch)), ImVec2(edge + c.by, row_middle(n.pitch)));
    ASSERT_EQ(labels().size(), before + 1);
    EXPECT_EQ(labels().back(), "Edit Note");
    // The note is fetched again by index, because the length wanted is the one after the drag's
    // command.
    EXPECT_EQ(notes()[c.note].length, c.length) << c.note;
  }
}

// The band must start on an empty cell, or the drag would move a note: tick 200 lies within the
// first note's time, but row 59 is below its row.
TEST_F(NoteGrid, ARubberBandSelectsTheNotesItTouches) {
  add(60, 0, 480);
  add(62, 960, 480);
  add(72, 960, 480);
  frames(2);
  drag(ImVec2(x_at(200), row_middle(59)), ImVec2(x_at(1000), row_middle(63)));
  // Touching is enough: the band ends at tick 1000, just 40 ticks into the second note. The third
  // note shares that time but sits at pitch 72, above the band's top row 63.
  EXPECT_EQ(app_.midi_editor->selected, (std::vector<std::size_t>{0, 1}));
  // Across no note the selection empties, and nothing was added.
  drag(ImVec2(x_at(5000), row_middle(50)), ImVec2(x_at(6000), row_middle(52)));
  EXPECT_TRUE(app_.midi_editor->selected.empty());
  EXPECT_EQ(notes().size(), 3U);
}

// Runs the arrow keys, Ctrl+A and Delete in one sequence, where each step starts from the state
// the one before left.
TEST_F(NoteGrid, KeysMoveSelectAndDelete) {
  add(60, 960, 480);
  add(64, 1920, 480);
  frames(2);
  // The pointer rests over an empty part of the grid, since the grid takes these keys from the
  // pointer's place; outside it Ctrl+A does nothing.
  move(x_at(5000), row_middle(70));
  frame();
  struct Case {
    ImGuiKey key;
    ImGuiKey mod;
    std::int64_t start0;
    int pitch0;
  };
  app_.midi_editor->selected = {0};
  // The cases build on each other: 60, 61, then an octave up to 73, then 72. Shift with Left and
  // Alt with Up must change nothing, and plain Right and Left shift the start by one 240-tick
  // step.
  for (const Case& c : std::vector<Case>{{ImGuiKey_UpArrow, ImGuiKey_None, 960, 61},
                                         {ImGuiKey_UpArrow, ImGuiMod_Shift, 960, 73},
                                         {ImGuiKey_DownArrow, ImGuiKey_None, 960, 72},
                                         {ImGuiKey_LeftArrow, ImGuiMod_Shift, 960, 72},
                                         {ImGuiKey_UpArrow, ImGuiMod_Alt, 960, 72},
                                         {ImGuiKey_RightArrow, ImGuiKey_None, 1200, 72},
                                         {ImGuiKey_LeftArrow, ImGuiKey_None, 960, 72}}) {
    key_with(c.key, c.mod);
    // Found by pitch so the check does not rest on the note's index. This works because the moved
    // note passes through 61, 72 and 73 and never lands on the other note's 64.
    const auto it = std::find_if(notes().begin(), notes().end(), [](const auto& n) { return n.pitch != 64; });
    ASSERT_NE(it, notes().end());
    EXPECT_EQ(it->start, c.start0) << c.key << "/" << c.mod;
    EXPECT_EQ(it->pitch, c.pitch0) << c.key << "/" << c.mod;
  }
  key_with(ImGuiKey_A, ImGuiMod_Ctrl);
  EXPECT_EQ(app_.midi_editor->selected, (std::vector<std::size_t>{0, 1}));
  // Delete belongs to the grid only while it has the keyboard.
  key_with(ImGuiKey_Delete);
  // Notes are selected and the pointer is over the grid, yet Delete leaves them: unlike the keys
  // above, it needs the roll's keyboard focus.
  EXPECT_EQ(notes().size(), 2U);
  app_.state.show_midi_editor = true;
  // The fixture calls the panel's show directly and not through the docking, so the body's
  // rectangle is put into the gui memory by hand, beside the show flag and the focus.
  app_.gui_context->memory().insert(davud_ui::docking::midi_body_id(), kArea);
  davud_ui::shortcuts::set_roll_focus(app_.core, true);
  key_with(ImGuiKey_Delete);
  EXPECT_TRUE(notes().empty());
  EXPECT_TRUE(app_.midi_editor->selected.empty());
  EXPECT_EQ(labels().back(), "Delete Notes");
}

// The header's buttons sit right to left from 6 points inside the panel's
// right edge, 4 points apart, on the header's middle.
TEST_F(NoteGrid, ToolbarButtonsEachRunTheirCommandOnTheClipAsOneStep) {
  add(60, 250, 100);
  add(64, 970, 100);
  frames(2);
  // Repeats the toolkit's button size, text plus padding on both sides, so the positions follow
  // the font in use.
  const auto width = [](const char* label) {
    return ImGui::CalcTextSize(label).x + ImGui::GetStyle().FramePadding.x * 2.0F;
  };
  // From right to left, as centre_of walks them. The labels must match the buttons exactly,
  // including the true minus sign, or the summed widths would be off.
  const std::vector<const char*> order = {"Legato", "Vel \u221210", "Vel +10", "Quantize"};
  const auto centre_of = [&](const char* label) {
    float right = kArea.right - 6.0F;
    for (const char* each : order) {
      if (std::string_view(each) == label) return ImVec2(right - width(each) / 2.0F, kArea.top + 11.0F);
      right -= width(each) + 4.0F;
    }
    // A label that is not in the order gives a point outside the panel, so the click runs no
    // command and the step count fails.
    return ImVec2(0.0F, 0.0F);
  };
  struct Case {
    const char* button;
    std::vector<std::tuple<std::int64_t, std::int64_t, int>> notes;  // start, length, velocity
  };
  const std::vector<Case> cases = {
      {"Vel +10", {{250, 100, 110}, {970, 100, 110}}},
      {"Vel \u221210", {{250, 100, 100}, {970, 100, 100}}},
      {"Quantize", {{240, 100, 100}, {960, 100, 100}}},
      {"Legato", {{240, 720, 100}, {960, 100, 100}}},
  };
  for (const Case& c : cases) {
    const std::size_t before = labels().size();
    click(centre_of(c.button));
    EXPECT_EQ(labels().size(), before + 1) << c.button;
    std::vector<std::tuple<std::int64_t, std::int64_t, int>> got;
    for (const auto& n : notes()) got.emplace_back(n.start, n.length, n.velocity);
    EXPECT_EQ(got, c.notes) << c.button;
  }
}

TEST_F(NoteGrid, CtrlAOutsideTheGridDoesNothing) {
  add(60, 0, 480);
  frames(2);
  // Left of the panel's edge at 10 and below its bottom at 460, but still inside the window.
  move(5.0F, 470.0F);
  key_with(ImGuiKey_A, ImGuiMod_Ctrl);
  EXPECT_TRUE(app_.midi_editor->selected.empty());
}

// Strokes run past the lane's ends on purpose, to check the clamping at 127 and 1. The other note
// stays at 40 because it begins 40 points away, out of the stroke's reach.
TEST_F(NoteGrid, AVelocityStrokeIsOneStep) {
  add(60, 0, 480, 40);
  add(62, 960, 480, 40);
  frames(2);
  const std::size_t before = labels().size();
  // Up from the lane's bottom to its top at the first note's start.
  drag(ImVec2(x_at(0) + 1.0F, 450.0F), ImVec2(x_at(0) + 1.0F, 380.0F));
  ASSERT_EQ(labels().size(), before + 1);
  EXPECT_EQ(labels().back(), "Edit Note");
  EXPECT_EQ(notes()[0].velocity, 127);
  EXPECT_EQ(notes()[1].velocity, 40);
  // Ends at y 470, below the lane's bottom of 458, and stops at velocity 1, not 0.
  drag(ImVec2(x_at(960) + 1.0F, 420.0F), ImVec2(x_at(960) + 1.0F, 470.0F));
  EXPECT_EQ(notes()[1].velocity, 1);
}

TEST_F(NoteGrid, AControllerStrokeIsOneStepWithoutGaps) {
  frames(2);
  // Chooses the Modulation lane directly; the frame after it lets the panel take up the lane
  // before the stroke starts.
  app_.midi_editor->lane = {me::LaneKind::Controller, 1};
  frame();
  const std::size_t before = labels().size();
  drag(ImVec2(x_at(1000), 455.0F), ImVec2(x_at(5000), 400.0F), 12);
  ASSERT_EQ(labels().size(), before + 1);
  EXPECT_EQ(labels().back(), "Draw Controller");
  const auto found = app_.engine.session().find_clip(davud_model::ClipId{clip_});
  const auto& ctrls = std::get<davud_model::clip::MidiContent>(found->clip->content).sequence->ctrls;
  // The stroke covers 4000 ticks, about 167 points. With an event at least every 3 points that is
  // some 55 events, so 20 leaves ample room while still ruling out a stroke with only a few.
  ASSERT_GT(ctrls.size(), 20U);
  std::int64_t widest = 0;
  for (std::size_t i = 1; i < ctrls.size(); ++i) widest = std::max(widest, ctrls[i].tick - ctrls[i - 1].tick);
  // Three points are 72 ticks here, and one more tick allows for rounding to whole ticks.
  EXPECT_LE(widest, 3.0 / kPpt + 1.0);
  // The stroke's last point is dropped at release, so the next stroke does not join on to this
  // one.
  EXPECT_FALSE(app_.midi_editor->last_point.has_value());
}

TEST_F(NoteGrid, ReTargetingCentresTheNotesAndResetsTheView) {
  add(40, 0, 480);
  add(80, 960, 480);
  frames(2);
  // The middle pitch 60 sits in the middle row of 40.
  EXPECT_FLOAT_EQ(app_.midi_editor->scroll_y, static_cast<float>(127 - 20 - 60) * 9.0F);
  EXPECT_FLOAT_EQ(app_.midi_editor->zoom, 1.0F);
  // The selection and lane are set away from their initial values, to tell what a new target
  // resets from what it keeps.
  app_.midi_editor->selected = {1};
  app_.midi_editor->lane = {me::LaneKind::PitchBend, 0};
  ok("edit.select", {{"clips", Json::array()}, {"tracks", Json::array()}});
  frames(2);
  ok("edit.select", {{"clips", Json::array({clip_})}});
  // Forgetting the clip makes the panel meet the same clip as a new target. The selection must
  // empty, as its indices belong to the earlier view, while the chosen lane stays.
  app_.midi_editor->clip.reset();
  frames(2);
  EXPECT_TRUE(app_.midi_editor->selected.empty());
  EXPECT_EQ(app_.midi_editor->lane.kind, me::LaneKind::PitchBend);
}

TEST_F(NoteGrid, WithoutATargetAClickAddsAClipToTheSelectedTrack) {
  ok("track.new", {{"name", "Bass"}, {"kind", "midi"}});
  const std::uint64_t bass = app_.engine.session().tracks.back().id.value;
  // A track and a time range but no clip: the panel has nothing to edit, and the range gives the
  // new clip its bounds.
  ok("edit.select", {{"clips", Json::array()}, {"tracks", Json::array({bass})}, {"start", 480000}, {"end", 576000}});
  frames(2);
  ASSERT_FALSE(me::target_clip(app_.core).has_value());
  click(ImVec2(300.0F, 300.0F));
  const auto target = me::target_clip(app_.core);
  ASSERT_TRUE(target.has_value());
  const auto found = app_.engine.session().find_clip(*target);
  ASSERT_TRUE(found.has_value());
  // The clip lands on the selected track, not on the fixture's Keys track, and fills the range:
  // 576000 - 480000 = 96000 samples.
  EXPECT_EQ(found->track.value, bass);
  EXPECT_EQ(found->clip->start, 480000);
  EXPECT_EQ(found->clip->length, 96000);
  // With nothing selected a click adds nothing.
  ok("edit.select", {{"clips", Json::array()}, {"tracks", Json::array()}});
  // The last track is still Bass, so this count includes the clip just made and would show a
  // second one.
  const std::size_t clips = app_.engine.session().tracks.back().clips().size();
  click(ImVec2(300.0F, 300.0F));
  EXPECT_EQ(app_.engine.session().tracks.back().clips().size(), clips);
}

}  // namespace note_grid_test
