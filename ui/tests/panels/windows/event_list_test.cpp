// The MIDI Event List: note names, which clip it lists, and a velocity drag
// and a delete through the toolkit's event queue against a real engine: one
// drag is one undo step, however many frames it moved the value.

#include <string>
#include <vector>

#include "davud/engine/engine.h"
#include "davud/ui/panels/windows/event_list.h"
#include "../panel_frames.h"
#include "window_nodes.h"

namespace event_list_test {

namespace wn = davud_ui::panels::windows;
using davud_model::ClipId;
using davud_model::TrackId;
using davud_model::session::Session;

// The length is fixed at 240, half the 480 between the starts used below, so no two notes overlap.
davud_midi::sequence::Note note(std::uint8_t pitch, std::uint8_t velocity, std::int64_t start) {
  davud_midi::sequence::Note n;
  n.pitch = pitch;
  n.velocity = velocity;
  n.start = start;
  n.length = 240;
  return n;
}

// MIDI clip 20 sits on track 10 and audio clip 21 on track 11. The four velocities differ, so a
// list of velocities alone tells which row was changed or removed.
Session with_notes() {
  Session s;
  using davud_model::track::Track;
  using davud_model::track::TrackKind;
  auto keys = Track::create(TrackId{10}, "Keys", TrackKind::Midi, {}, {9, 9, 9});
  davud_midi::sequence::Sequence seq;
  seq.notes = {note(60, 100, 0), note(64, 90, 480), note(67, 80, 960), note(69, 70, 1440)};
  keys.clipsets[0].clips.push_back(davud_model::clip::Clip::midi(ClipId{20}, "Chords", 0, 96000, seq));
  auto drums = Track::create(TrackId{11}, "Drums", TrackKind::Audio, {}, {9, 9, 9});
  drums.clipsets[0].clips.push_back(
      davud_model::clip::Clip::audio(ClipId{21}, "Kick", davud_model::SourceId{1}, 0, 0, 100));
  s.tracks.push_back(keys);
  s.tracks.push_back(drums);
  return s;
}

TEST(EventListTexts, NoteNamesCountOctavesFromMinusTwo) {
  // The octave is pitch / 12 - 2 in whole numbers: 60 / 12 = 5 gives C3, 11 / 12 = 0 gives B-2,
  // and 127 is 10 octaves and 7 semitones, G8.
  const std::vector<std::pair<int, std::string>> cases = {
      {60, "C3"}, {0, "C-2"}, {127, "G8"}, {61, "C#3"}, {11, "B-2"}, {12, "C-1"}, {69, "A3"}};
  for (const auto& [pitch, name] : cases) EXPECT_EQ(wn::note_name(pitch), name) << pitch;
}

TEST(EventListTarget, PicksTheMidiClipOfTheSelection) {
  struct Case {
    std::vector<ClipId> clips;
    std::vector<TrackId> tracks;
    std::optional<ClipId> target;
  };
  // Tracks count where no clip is selected: audio track 11 is passed over for track 10. Id 99 is
  // in no track and gives no target.
  const std::vector<Case> cases = {
      {{}, {}, std::nullopt},
      {{ClipId{21}, ClipId{20}}, {}, ClipId{20}},  // the audio clip first: the MIDI one still counts
      {{ClipId{21}}, {}, std::nullopt},
      {{}, {TrackId{11}, TrackId{10}}, ClipId{20}},
      {{ClipId{99}}, {}, std::nullopt},
  };
  Session s = with_notes();
  for (const Case& c : cases) {
    s.edit.selected_clips = c.clips;
    s.edit.selected_tracks = c.tracks;
    EXPECT_EQ(wn::midi_target_clip(s), c.target);
  }
}

class EventListWindow : public panel_frames::PanelFrames {
 protected:
  EventListWindow()
      : PanelFrames([](davud_ui::SoundApp& app) { wn::event_list(app.core, *app.gui_context); }, ImVec2(420, 360)) {
    app_.engine.session_mut() = with_notes();
    app_.engine.session_mut().edit.selected_clips = {ClipId{20}};
  }
  // Reads the stored notes from the session rather than from the window. Clip 20 must still exist
  // and hold MIDI content, since std::get throws on another kind.
  std::vector<int> velocities() const {
    std::vector<int> out;
    const auto found = app_.engine.session().find_clip(ClipId{20});
    for (const auto& n : std::get<davud_model::clip::MidiContent>(found->clip->content).sequence->notes) {
      out.push_back(n.velocity);
    }
    return out;
  }
  // Rows share one label, so `nth` counts them from 0 in drawing order. A frame must have been
  // drawn first; when nothing is found the failure is recorded and (0, 0) returned, as ASSERT
  // cannot be used in a function that returns a value.
  ImVec2 at(std::string_view label, std::size_t nth) {
    const auto centre = window_nodes::centre_of(*app_.gui_context, label, nth);
    EXPECT_TRUE(centre.has_value()) << label << " " << nth;
    return centre.value_or(ImVec2());
  }
};

TEST_F(EventListWindow, AVelocityDragIsOneUndoStep) {
  frames(2);
  const std::size_t before = steps();
  const ImVec2 field = at("Note velocity", 1);
  drag(field, ImVec2(field.x + 40.0F, field.y), 10);
  const auto moved = velocities();
  // The direction is checked, not an exact value, so the drag speed of the field stays free to
  // change.
  EXPECT_GT(moved[1], 90);
  EXPECT_EQ(moved[0], 100);
  EXPECT_EQ(steps(), before + 1);
  EXPECT_EQ(app_.engine.undo_history().back(), "Edit Note");
  // A second drag of the same field is a step of its own (after the
  // double-click time, which would turn the field into a text field).
  frames(30);
  drag(field, ImVec2(field.x - 30.0F, field.y), 6);
  EXPECT_NE(velocities()[1], moved[1]);
  EXPECT_EQ(steps(), before + 2);
  // The first undo restores the value between the two drags and the second restores 90, so each
  // step holds its own earlier value.
  ASSERT_TRUE(app_.engine.undo());
  EXPECT_EQ(velocities()[1], moved[1]);
  ASSERT_TRUE(app_.engine.undo());
  EXPECT_EQ(velocities()[1], 90);
}

TEST_F(EventListWindow, DragStopsAtOneAndAtOneHundredTwentySeven) {
  frames(2);
  // Row 3 starts at 70 and row 0 at 100; 400 pixels either way pushes them past the limits. The
  // low end is 1 because a MIDI note-on with velocity 0 means note-off.
  const ImVec2 low = at("Note velocity", 3);
  drag(low, ImVec2(low.x - 400.0F, low.y), 8);
  frames(1);
  const ImVec2 high = at("Note velocity", 0);
  drag(high, ImVec2(high.x + 400.0F, high.y), 8);
  EXPECT_EQ(velocities(), (std::vector<int>{127, 90, 80, 1}));
}

TEST_F(EventListWindow, DeleteTakesThatRowAway) {
  frames(2);
  click(at("Delete note", 2));
  EXPECT_EQ(velocities(), (std::vector<int>{100, 90, 70}));
  EXPECT_EQ(app_.engine.undo_history().back(), "Delete Notes");
}

TEST_F(EventListWindow, WithoutAMidiClipItAsksForOne) {
  app_.engine.session_mut().edit.selected_clips.clear();
  frames(2);
  EXPECT_FALSE(window_nodes::centre_of(*app_.gui_context, "Note velocity").has_value());
}

}  // namespace event_list_test
