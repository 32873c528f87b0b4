#include "davud/engine/dirty.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <limits>
#include <set>
#include <string>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "davud/json/codec.h"
#include "davud/model/session.h"
#include "test_rows.h"

namespace {

using davud_engine::dirty::same_document;
using davud_model::session::Session;

struct Change {
  const char* what;
  std::function<void(Session&)> apply;
  bool same;  // still the same document afterwards
};

TEST(DirtyTest, ViewStateIsIgnoredAndDocumentStateCounts) {
  const Session base = engine_test::small_session();
  const Change changes[] = {
      {"playhead", [](Session& s) { s.edit.playhead = 1234; }, true},
      {"selection", [](Session& s) { s.edit.selection = {10, 20}; }, true},
      {"selected tracks", [](Session& s) { s.edit.selected_tracks = {s.tracks[0].id}; }, true},
      {"selected clips", [](Session& s) { s.edit.selected_clips = {davud_model::ClipId{7}}; }, true},
      {"zoom", [](Session& s) { s.edit.zoom.samples_per_px = 3.0; }, true},
      {"scroll", [](Session& s) { s.edit.zoom.scroll = 999; }, true},
      {"playback range", [](Session& s) { s.edit.timeline_selection = {1, 2}; }, true},
      {"selected sources", [](Session& s) { s.edit.selected_sources = {davud_model::SourceId{3}}; }, false},
      {"grid", [](Session& s) { s.edit.grid = davud_time::grid::Seconds{2.0}; }, false},
      {"edit mode", [](Session& s) { s.edit.edit_mode = davud_model::session::EditMode::Ripple; }, false},
      {"tool", [](Session& s) { s.edit.tool = davud_model::session::Tool::Pencil; }, false},
      {"flag", [](Session& s) { s.edit.set_flag("edit.snap_to_grid", true); }, false},
      {"value", [](Session& s) { s.edit.values["x"] = 1.0; }, false},
      {"name", [](Session& s) { s.name = "Other"; }, false},
      {"next id", [](Session& s) { s.alloc(); }, false},
      {"track volume", [](Session& s) { s.tracks.mut(1).mixer.volume_db = -6.0F; }, false},
      {"track order",
       [](Session& s) {
         auto first = s.tracks[0];
         s.tracks.erase(0);
         s.tracks.push_back(first);
       },
       false},
      {"record arm", [](Session& s) { s.tracks.mut(0).mixer.record_arm = true; }, true},
      {"input monitoring", [](Session& s) { s.tracks.mut(1).mixer.input_monitor = true; }, true},
      {"phase invert", [](Session& s) { s.tracks.mut(0).mixer.phase_invert = true; }, false},
      {"armed and renamed",
       [](Session& s) {
         s.tracks.mut(0).mixer.record_arm = true;
         s.tracks.mut(0).name = "Other";
       },
       false},
      {"clip muted",
       [](Session& s) {
         davud_model::clip::Clip clip;
         clip.id = davud_model::ClipId{500};
         clip.muted = true;
         s.tracks.mut(0).clipsets[0].clips.push_back(clip);
       },
       false},
      {"project folder", [](Session& s) { s.project_folder = "/music"; }, false},
      {"decoded audio",
       [](Session& s) {
         s.pool.insert(davud_model::SourceId{1},
                       std::make_shared<const davud_model::source::SourceAudio>(davud_audio_io::AudioBuffer::make(48'000, 1, 4)));
       },
       false},
  };
  for (const Change& change : changes) {
    Session changed = base;
    change.apply(changed);
    EXPECT_EQ(same_document(base, changed), change.same) << change.what;
    EXPECT_EQ(same_document(changed, base), change.same) << change.what;
  }
}

TEST(DirtyTest, NotANumberIsNeverEqual) {
  Session a = engine_test::small_session();
  a.tracks.mut(0).mixer.volume_db = std::numeric_limits<float>::quiet_NaN();
  const Session b = a;  // the track object is shared; it is still compared by value
  EXPECT_FALSE(same_document(a, b));
  EXPECT_FALSE(same_document(a, a));
}

TEST(DirtyTest, SameAudioObjectsAreTheSameDocument) {
  Session a = engine_test::small_session();
  a.pool.insert(davud_model::SourceId{1},
                std::make_shared<const davud_model::source::SourceAudio>(davud_audio_io::AudioBuffer::make(48'000, 1, 4)));
  Session b = a;
  EXPECT_TRUE(same_document(a, b));
  b.pool.insert(davud_model::SourceId{1},
                std::make_shared<const davud_model::source::SourceAudio>(davud_audio_io::AudioBuffer::make(48'000, 1, 4)));
  EXPECT_FALSE(same_document(a, b));  // equal samples, another object
}

// The comparison names its fields one by one; every stored key must be
// covered, so that a field added to the records later cannot slip past it.
std::set<std::string> keys_of(const std::string& text) {
  std::set<std::string> keys;
  const auto value = nlohmann::ordered_json::parse(text);
  for (const auto& [key, member] : value.items()) keys.insert(key);
  return keys;
}

TEST(DirtyTest, EveryStoredKeyIsCompared) {
  const Session session = engine_test::small_session();
  const std::set<std::string> session_keys = {
      "format_version", "name",   "sample_rate", "bit_depth", "frame_rate", "timecode_start", "tempo",
      "key_signatures", "tracks", "sources",     "videos",    "busses",     "outputs",        "markers",
      "groups",         "auto_names", "edit",    "next_id",   "comments",   "midi_originals", "band",
      "mix_snapshots",  "info"};
  const auto written = keys_of(*session.to_json());  // empty optional lists are left out
  EXPECT_TRUE(std::includes(session_keys.begin(), session_keys.end(), written.begin(), written.end()));
  EXPECT_EQ(written.size(), session_keys.size() - 3);

  const std::set<std::string> edit_keys = {
      "tool", "edit_mode", "selected_sources", "grid", "nudge", "grid_follow_main", "nudge_follow_main",
      "grid_clips_markers", "grid_lines", "main_counter", "sub_counter", "zoom_toggle", "rulers",
      "link_play_selection", "link_track_selection", "cursor_follows_playback", "loop_playback", "pre_post_roll",
      "pre_roll", "post_roll", "tab_to_attack", "automation_follows_edit", "markers_follow_edit",
      "layered_editing", "mirrored_midi", "click", "countoff", "countoff_bars", "midi_merge", "record_mode",
      "loop_record", "punch_recording", "scrolling", "solo_mode", "pre_fader_metering", "delay_compensation",
      "keyboard_focus", "flags", "values",
      // ignored as view state:
      "selection", "selected_tracks", "selected_clips", "playhead", "zoom", "timeline_selection"};
  EXPECT_EQ(keys_of(davud_json::to_text(session.edit)), edit_keys);

}

}  // namespace
