// The timing and MIDI edit rows and the readers their commands share.

#include <gtest/gtest.h>

#include "../cmd_midi/midi_fixture.h"
#include "davud/engine/cmd/catalogue.h"
#include "davud/engine/cmd/event/readers.h"

namespace event_more_rows_readers_test {

using namespace midi_fixture;
namespace em = davud_engine::cmd::event_more;

struct Row {
  std::string id;
  std::string label;
  std::vector<std::string> menu;
  std::string refusal;  // of the predicate in a project without tracks or selection; empty: offered
  bool journaled;
  bool undoable;
};

const std::vector<std::string> kTimeline = {"Timing & MIDI", "Timeline Edits"};
const std::vector<std::string> kBpm = {"Timing & MIDI", "BPM Shapes"};
const std::vector<std::string> kMidiEdits = {"Timing & MIDI", "MIDI Edits"};
const std::vector<std::string> kTop = {"Timing & MIDI"};
const std::string kNoSelection = "nothing is selected";
const std::string kNoRange = "make an edit selection first";

const std::vector<Row> kRows = {
    {"event.time_ops_window", "Timeline Edits Window", kTimeline, "", false, false},
    {"event.tempo_ops_window", "BPM Shapes Window", kBpm, "", false, false},
    {"event.midi_ops_window", "MIDI Edits Window", kMidiEdits, "", false, false},
    {"event.move_song_start", "Set Song Start...", kTimeline, "", true, true},
    {"event.tempo_linear", "Linear...", kBpm, "", true, true},
    {"event.tempo_parabolic", "Parabolic...", kBpm, "", true, true},
    {"event.tempo_s_curve", "S-Curve...", kBpm, "", true, true},
    {"event.tempo_stretch", "Stretch...", kBpm, "", true, true},
    {"event.select_split_notes", "Pick or Split Notes...", kMidiEdits, kNoSelection, true, true},
    {"event.input_quantize", "Input Quantize...", kMidiEdits, "", true, false},
    {"event.step_input", "Step Input...", kMidiEdits, "the project has no tracks", true, true},
    {"event.restore_performance", "Restore Original Performance...", kMidiEdits, kNoSelection, true, true},
    {"event.flatten_performance", "Keep Current Performance...", kMidiEdits, kNoSelection, true, true},
    {"event.midi_track_offsets", "MIDI Track Delays", kTop, "", true, false},
    {"event.midi_rtp", "Live MIDI Properties", kTop, "", true, false},
    {"event.extract_chords", "Extract Chords from Selection", kTop, kNoRange, true, true},
    {"event.beat_analysis", "Beat Analysis", kTop, kNoRange, true, true},
    {"event.identify_beat", "Set Bar and Beat Here...", kTop, kNoRange, true, true},
    {"event.retrospective_record", "Capture Last MIDI Take", kTop, "", true, true},
};

TEST(CmdEventMoreRows, StandInTableOrderWithTheirTextsAndFlags) {
  const auto table = em::specs();
  ASSERT_EQ(table.size(), kRows.size());
  const Engine empty(Session::create("Empty", kRate));
  for (std::size_t i = 0; i < kRows.size(); ++i) {
    const auto& spec = table[i];
    const Row& row = kRows[i];
    EXPECT_EQ(spec.id, row.id);
    EXPECT_EQ(spec.label, row.label) << row.id;
    EXPECT_EQ(std::vector<std::string>(spec.menu.begin(), spec.menu.end()), row.menu) << row.id;
    EXPECT_FALSE(spec.shortcut.has_value()) << row.id;
    EXPECT_EQ(spec.journaled, row.journaled) << row.id;
    EXPECT_EQ(spec.undoable, row.undoable) << row.id;
    EXPECT_FALSE(spec.view_only) << row.id;
    EXPECT_TRUE(spec.params.starts_with("{")) << row.id;
    const auto offered = spec.enabled(empty);
    EXPECT_EQ(offered ? std::string() : offered.error(), row.refusal) << row.id;
    const auto* found = davud_engine::cmd::find_command(row.id);
    ASSERT_NE(found, nullptr) << row.id;
    EXPECT_EQ(found->run, spec.run) << row.id;
  }
}

TEST(CmdEventMoreReaders, NoteTicks) {
  struct Case {
    Json value;  // discarded: absent
    std::int64_t ticks;
  };
  const std::vector<Case> cases = {
      {Json::value_t::discarded, 77},
      {" 1/8 ", 480},  {"1", 3840},     {"1/1", 3840}, {"bar", 3840},  {"BAR", 77},    {"1/3", 77},
      {"1/2", 1920},   {"1/4", 960},    {"1/4t", 640}, {"1/8t", 320},  {"1/16", 240},  {"1/16t", 160},
      {"1/32", 120},   {"1/64", 60},    {0, 1},        {-5, 1},        {10, 10},       {1000, 1000},   {100000, 61440},
      {2.5, 77},       {18446744073709551615ULL, 77},  {true, 77},     {nullptr, 77},  {Json::array(), 77},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(em::note_ticks(c.value.is_discarded() ? nullptr : &c.value, 77), c.ticks) << c.value.dump();
  }
  const Json fraction = 2.5;
  EXPECT_EQ(em::note_ticks(&fraction, 100'000), 61'440);  // the default of a number is clamped too
  EXPECT_EQ(em::note_ticks(nullptr, 100'000), 100'000);  // anything else keeps it as it is
  const Json null;
  EXPECT_EQ(em::note_ticks(&null, 0), 0);
}

class CmdEventMoreReaderTest : public MidiTest {};

TEST_F(CmdEventMoreReaderTest, SelectionTicks) {
  const auto range = em::selection_ticks(engine, {{"start", 24'000}, {"end", 48'000}}, "event.x");
  ASSERT_TRUE(range.has_value());
  EXPECT_EQ(range->start_tick, 960);
  EXPECT_EQ(range->end_tick, 1920);
  EXPECT_EQ(em::selection_ticks(engine, {{"start", 100}, {"end", 100}}, "event.x").error().display(),
            bad("event.x", "select a range on the timeline"));
  EXPECT_EQ(em::selection_ticks(engine, {{"start", 100}, {"end", 105}}, "event.x").error().display(),
            bad("event.x", "the selection is too short"));
}

TEST_F(CmdEventMoreReaderTest, MidiTargetAndClips) {
  edit_mut().selected_tracks = {track(kAudio), track(kInstrument)};
  EXPECT_EQ(em::midi_target(engine, Json::object(), "event.x").value(), track(kInstrument));
  EXPECT_EQ(em::midi_target(engine, {{"track", "M"}}, "event.x").value(), track(kMidi));
  EXPECT_EQ(em::midi_target(engine, {{"track", "A"}}, "event.x").error().display(),
            bad("event.x", "`track` is not a MIDI or instrument track"));
  edit_mut().selected_tracks = {track(kAudio)};
  EXPECT_EQ(em::midi_target(engine, Json::object(), "event.x").error().display(),
            bad("event.x", "select a MIDI or instrument track"));

  const ClipId audio = add_clip(kAudio, 0, 100);
  const ClipId midi = add_midi_clip(kMidi, 0, 100);
  const auto pairs = em::midi_clip_ids(engine, {{"clips", {audio.value, midi.value, 99'999}}});
  EXPECT_EQ(pairs, (std::vector<std::pair<TrackId, ClipId>>{{track(kMidi), midi}}));
}

}  // namespace event_more_rows_readers_test
