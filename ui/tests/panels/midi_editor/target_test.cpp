// The clip every MIDI window edits, and the preview notes: which clip the
// edit selection gives, and what the audio side hears and when.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <tuple>
#include <vector>

#include "davud/model/session.h"
#include "davud/ui/frame/hosts_panels.h"
#include "davud/ui/panels/midi_editor/midi_editor.h"
#include "davud/ui/panels/midi_editor/state.h"
#include "davud/ui/sound_app.h"

namespace target_test {

namespace me = davud_ui::panels::midi_editor;
using davud_model::ClipId;
using davud_model::TrackId;
using davud_model::track::TrackKind;

// The content is default-made, so its kind alone tells a MIDI clip from an audio one. The third
// argument is a length, not an end: (12, 2000, 1000) covers 2000 to 3000.
davud_model::clip::Clip clip_of(std::uint64_t id, std::int64_t start, std::int64_t length, bool midi) {
  davud_model::clip::Clip c;
  c.id = ClipId{id};
  c.name = "C" + std::to_string(id);
  c.start = start;
  c.length = length;
  if (midi) {
    c.content = davud_model::clip::MidiContent{};
  } else {
    c.content = davud_model::clip::AudioContent{};
  }
  return c;
}

// Tracks 1 (MIDI: clips 11 at 0..1000 and 12 at 2000..3000, and clip 13 in
// an inactive version), 2 (audio: clip 21 at 0..1000), 3 (instrument: clip
// 31 at 500..1500, clip 32 audio at 4000..5000).
davud_model::session::Session fixture() {
  davud_model::session::Session s;
  auto midi = davud_model::track::Track::create(TrackId{1}, "Keys", TrackKind::Midi, {}, {});
  midi.clipsets[midi.active_clipset].clips.push_back(clip_of(11, 0, 1000, true));
  midi.clipsets[midi.active_clipset].clips.push_back(clip_of(12, 2000, 1000, true));
  // A second version is added while active_clipset stays as it was, so clip 13 lies outside the
  // active version although it spans the same time as clip 11.
  auto other = davud_model::track::Clipset::create("Other");
  other.clips.push_back(clip_of(13, 0, 1000, true));
  midi.clipsets.push_back(other);
  s.tracks.push_back(midi);
  auto audio = davud_model::track::Track::create(TrackId{2}, "Voice", TrackKind::Audio, {}, {});
  audio.clipsets[audio.active_clipset].clips.push_back(clip_of(21, 0, 1000, false));
  s.tracks.push_back(audio);
  auto inst = davud_model::track::Track::create(TrackId{3}, "Synth", TrackKind::Instrument, {}, {});
  inst.clipsets[inst.active_clipset].clips.push_back(clip_of(31, 500, 1000, true));
  // An audio clip on an instrument track separates a rule that looks at the track's kind from one
  // that looks at the clip's content.
  inst.clipsets[inst.active_clipset].clips.push_back(clip_of(32, 4000, 1000, false));
  s.tracks.push_back(inst);
  return s;
}

// The cases show three rules in falling order. A selected MIDI clip in an active version wins;
// next comes a clip at the time selection on a selected MIDI or instrument track; last comes the
// first clip of such a track. With tracks 1 and 3 selected and the cursor at 1200, the second rule
// is tried on both tracks before the third, so clip 31 beats clip 11.
TEST(TargetClip, TheSelectionDecidesWhichClipTheMidiWindowsEdit) {
  struct Case {
    const char* what;
    std::vector<std::uint64_t> clips;
    std::vector<std::uint64_t> tracks;
    // Equal values mean a cursor, which hits a clip from its start up to, but not including, its
    // end: 2000 finds clip 12 and 3000 does not. A range has to reach past the clip's start, so
    // 1500 to 2001 overlaps clip 12 and 1500 to 2000 does not.
    std::int64_t start, end;
    std::optional<std::uint64_t> target;
  };
  const std::vector<Case> cases{
      {"nothing selected", {}, {}, 0, 0, std::nullopt},
      {"a selected MIDI clip", {12}, {}, 0, 0, 12},
      {"an audio clip first, then a MIDI clip", {21, 11}, {}, 0, 0, 11},
      {"a clip of an inactive version is not found", {13}, {1}, 2500, 2500, 12},
      {"the clip under the cursor", {}, {1}, 2500, 2500, 12},
      {"the cursor on a clip's start", {}, {1}, 2000, 2000, 12},
      {"the cursor on a clip's end falls to the first clip", {}, {1}, 3000, 3000, 11},
      {"a selection overlapping a clip", {}, {1}, 1500, 2001, 12},
      {"a clip starting at the selection's end does not overlap", {}, {1}, 1500, 2000, 11},
      {"an audio track is never used", {}, {2}, 0, 0, std::nullopt},
      {"the second track's clip at the selection beats the first track's first clip", {}, {1, 3}, 1200, 1200, 31},
      {"rules 2 and 3 trust the track kind", {}, {3}, 4500, 4500, 32},
      {"a clip id no track holds", {99}, {}, 0, 0, std::nullopt},
  };
  for (const Case& c : cases) {
    // A fresh session for each case, because the selections below are appended and would otherwise
    // pile up from case to case.
    auto s = fixture();
    // The ids keep the order of the table, so {21, 11} puts the audio clip in front and shows that
    // the search passes over it to the MIDI clip.
    for (auto id : c.clips) s.edit.selected_clips.push_back(ClipId{id});
    for (auto id : c.tracks) s.edit.selected_tracks.push_back(TrackId{id});
    s.edit.selection = {c.start, c.end};
    const auto got = me::target_clip(s);
    if (c.target) {
      ASSERT_TRUE(got.has_value()) << c.what;
      EXPECT_EQ(got->value, *c.target) << c.what;
    } else {
      EXPECT_FALSE(got.has_value()) << c.what;
    }
  }
}

// An audio side that only records the preview notes it was sent.
class HeardNotes final : public davud_ui::AudioSide {
 public:
  explicit HeardNotes(std::vector<std::tuple<std::uint64_t, int, int>>& log) : log_(log) {}
  void stop() override {}
  void publish(const davud_engine::Engine&) override {}
  void audition(TrackId track, std::uint8_t note, std::uint8_t velocity) override {
    // The end of a note arrives here too, as the same pitch with velocity 0.
    log_.emplace_back(track.value, note, velocity);
  }

 private:
  // A reference, so the log has to outlive the audio side that writes to it.
  std::vector<std::tuple<std::uint64_t, int, int>>& log_;
};

class PreviewNote : public ::testing::Test {
 protected:
  PreviewNote() : app_{davud_engine::Engine{}, std::make_unique<HeardNotes>(heard_), {}} {}
  // Declared before app_ on purpose: members are built in order and destroyed in reverse, so the
  // log exists before the HeardNotes owned by app_ refers to it and is still there when that is
  // destroyed.
  std::vector<std::tuple<std::uint64_t, int, int>> heard_;
  davud_ui::SoundApp app_;
};

// Pitch is held to 0..127 but velocity to 1..127, since a velocity of 0 would read as the end of a
// note: {60, 0} is heard as velocity 1.
TEST_F(PreviewNote, PitchAndVelocityAreHeldInRange) {
  struct Case {
    int pitch;
    int velocity;
    int heard_pitch;
    int heard_velocity;
  };
  for (const Case& c : std::vector<Case>{{-5, 100, 0, 100}, {200, 100, 127, 100}, {60, 0, 60, 1}, {61, 200, 61, 127}}) {
    // Entries left from the case before would satisfy the check for a non-empty log even if this
    // note sent nothing.
    heard_.clear();
    me::audition(davud_ui::frame::midi_editor_host(app_), TrackId{4}, c.pitch, static_cast<std::uint8_t>(c.velocity),
                 0.0);
    ASSERT_FALSE(heard_.empty());
    EXPECT_EQ(heard_.back(), std::make_tuple(std::uint64_t{4}, c.heard_pitch, c.heard_velocity)) << c.pitch;
    me::audition_stop(davud_ui::frame::midi_editor_host(app_));
  }
}

TEST_F(PreviewNote, TheSameKeyAgainSendsNothingAndAnotherEndsTheFirst) {
  me::audition(davud_ui::frame::midi_editor_host(app_), TrackId{4}, 60, 90, 1.0);
  me::audition(davud_ui::frame::midi_editor_host(app_), TrackId{4}, 60, 90, 1.1);
  ASSERT_EQ(heard_.size(), 1U);
  EXPECT_DOUBLE_EQ(app_.midi_editor->audition->started, 1.0);  // not extended
  // Going from 60 to 62 adds two entries, the end of 60 and then the start of 62, which makes
  // three with the first note.
  me::audition(davud_ui::frame::midi_editor_host(app_), TrackId{4}, 62, 90, 1.2);
  ASSERT_EQ(heard_.size(), 3U);
  EXPECT_EQ(heard_[1], std::make_tuple(std::uint64_t{4}, 60, 0));
  EXPECT_EQ(heard_[2], std::make_tuple(std::uint64_t{4}, 62, 90));
}

TEST_F(PreviewNote, ANoteLastsWhileHeldAndAtLeastASixthOfASecond) {
  me::audition(davud_ui::frame::midi_editor_host(app_), TrackId{4}, 60, 90, 10.0);
  struct Step {
    bool down;
    double now;
    bool sounding;
    // False while the button is down. True after a release that came too early, because the note
    // still has to be ended once its shortest time is over.
    bool again;  // a later frame must look
  };
  // A click released after 0.05 s sounds until 0.16 s after it began.
  for (const Step& s : std::vector<Step>{{true, 10.02, true, false},
                                         {false, 10.05, true, true},
                                         {false, 10.15, true, true},
                                         {false, 10.16, false, false}}) {
    // The steps build on one another, as the note started at 10.0 lives on between ticks. At 10.15
    // it is 0.15 s old and stays; at 10.16 it has reached its shortest time and goes.
    EXPECT_EQ(me::audition_tick(davud_ui::frame::midi_editor_host(app_), s.down, s.now), s.again) << s.now;
    EXPECT_EQ(app_.midi_editor->audition.has_value(), s.sounding) << s.now;
  }
  EXPECT_EQ(heard_.back(), std::make_tuple(std::uint64_t{4}, 60, 0));
  // A key held for 2 s sounds for 2 s and ends at the first frame after release.
  me::audition(davud_ui::frame::midi_editor_host(app_), TrackId{4}, 64, 90, 20.0);
  EXPECT_FALSE(me::audition_tick(davud_ui::frame::midi_editor_host(app_), true, 22.0));
  EXPECT_TRUE(app_.midi_editor->audition.has_value());
  // The note is 2.01 s old here, far past the shortest time, so the release ends it at once.
  me::audition_tick(davud_ui::frame::midi_editor_host(app_), false, 22.01);
  EXPECT_FALSE(app_.midi_editor->audition.has_value());
}

TEST(PreviewNoteWithoutAudio, TheSlotStillFillsAndExpires) {
  // No audio side at all: the slot is still filled at 0.0 and emptied at 0.2, which is past the
  // 0.16 s a released note lasts.
  davud_ui::SoundApp app{davud_engine::Engine{}, nullptr, {}};
  me::audition(davud_ui::frame::midi_editor_host(app), TrackId{1}, 70, 100, 0.0);
  ASSERT_TRUE(app.midi_editor->audition.has_value());
  me::audition_tick(davud_ui::frame::midi_editor_host(app), false, 0.2);
  EXPECT_FALSE(app.midi_editor->audition.has_value());
}

}  // namespace target_test
