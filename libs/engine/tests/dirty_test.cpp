/*
 * Checks which differences between two sessions make `same_document` report another document.
 * Hand-written changes fix the line between view state, which is ignored, and document state,
 * which counts; NaN and decoded audio get tests of their own. A second group works on the
 * session's JSON: it alters one stored key at a time, reads the text back and expects a
 * difference. The last test pins the list of stored keys, so a key added to the format fails there
 * until someone decides how it is to be compared.
 */
#include "davud/engine/dirty.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <limits>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "davud/json/codec.h"
#include "davud/model/session.h"
#include "../../model/tests/session_fixtures.h"
#include "test_rows.h"

namespace dirty_test_detail {

using davud_engine::dirty::same_document;
using davud_model::session::Session;

// `what` names the row in a failure message; `apply` works on a copy of the base session.
struct Change {
  const char* what;
  std::function<void(Session&)> apply;
  bool same;  // still the same document afterwards
};

TEST(DirtyTest, ViewStateIsIgnoredAndDocumentStateCounts) {
  const Session base = engine_test::small_session();
  // Some rows are close calls. Selected sources count although selected tracks and clips do not,
  // and record arm and input monitoring are ignored although phase invert, in the same mixer,
  // counts.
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
         // Copied before the erase, because the track is gone from the list afterwards. The same
         // tracks remain with the same contents, so the order alone differs.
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
         // An ignored change must not hide a counted one in the same track: arming alone would
         // leave the document the same.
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
         // Loading audio for a source counts although no stored key changes, because the pool is
         // compared too.
         s.pool.insert(davud_model::SourceId{1},
                       std::make_shared<const davud_model::source::SourceAudio>(davud_audio_io::AudioBuffer::make(48'000, 1, 4)));
       },
       false},
  };
  for (const Change& change : changes) {
    Session changed = base;
    change.apply(changed);
    EXPECT_EQ(same_document(base, changed), change.same) << change.what;
    // The comparison has to give the same answer with its arguments swapped.
    EXPECT_EQ(same_document(changed, base), change.same) << change.what;
  }
}

// NaN differs from itself, so a session holding one does not even match itself. A shortcut that
// took shared track objects as equal would break this.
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
  // The copy holds the same audio object, so the two pools match without looking at samples.
  Session b = a;
  EXPECT_TRUE(same_document(a, b));
  b.pool.insert(davud_model::SourceId{1},
                std::make_shared<const davud_model::source::SourceAudio>(davud_audio_io::AudioBuffer::make(48'000, 1, 4)));
  EXPECT_FALSE(same_document(a, b));  // equal samples, another object
}

// Changing any one compared field of a rich session makes another document.
// Each row changes one stored key and nothing else: the change is made on
// the session's text (a flipped flag, a number moved by one, a text, list or
// map entry altered), read back, and checked to differ in that key alone, so
// a field left out of the comparison shows here by name.
namespace dirty_fields {

using Json = nlohmann::ordered_json;

// Values near `value`, tried in order until one reads back as a change.
std::vector<Json> variants(const Json& value, int depth = 0) {
  // Scalars give one variant, containers several: [1, 2] gives [1], [1, 2, 1], [2, 2] and [1, 3].
  std::vector<Json> out;
  if (value.is_boolean()) out.push_back(!value.get<bool>());
  // Tested before the signed case because the library reports unsigned numbers as integers too;
  // the signed branch excludes them so that a number is not added twice.
  if (value.is_number_unsigned()) out.push_back(value.get<std::uint64_t>() + 1);
  if (value.is_number_integer() && !value.is_number_unsigned()) out.push_back(value.get<std::int64_t>() + 1);
  if (value.is_number_float()) out.push_back(value.get<double>() + 0.5);
  if (value.is_string()) out.push_back(value.get<std::string>() + "x");
  // A null does not tell what type the field takes, so one value of each likely kind is offered
  // and the reader picks by accepting it.
  if (value.is_null()) {
    for (const Json& v : {Json(1), Json("x"), Json(true), Json::object()}) out.push_back(v);
  }
  // Limits the recursion: containers nested deeper than this are left as they are, while plain
  // values at that depth have already been handled.
  if (depth > 4) return out;
  // An empty array or object gives no variants, as it has no entry to copy or alter.
  if (value.is_array() && !value.empty()) {
    Json shorter = value;
    shorter.erase(shorter.size() - 1);
    out.push_back(shorter);
    Json longer = value;
    // Repeating an existing entry gives the new one a shape the reader already accepts.
    longer.push_back(value.front());
    out.push_back(longer);
    for (std::size_t i = 0; i < value.size(); ++i) {
      for (const Json& v : variants(value[i], depth + 1)) {
        Json changed = value;
        changed[i] = v;
        out.push_back(changed);
      }
    }
  }
  if (value.is_object()) {
    for (const auto& [key, member] : value.items()) {
      for (const Json& v : variants(member, depth + 1)) {
        // A fresh copy for each variant, so that one member differs and the others keep their
        // values.
        Json changed = value;
        changed[key] = v;
        out.push_back(changed);
      }
    }
  }
  return out;
}

}  // namespace dirty_fields

TEST(DirtyTest, EveryComparedFieldCounts) {
  using dirty_fields::Json;
  using dirty_fields::variants;
  // The session goes through text once before use, so whatever reading and writing alter has
  // already happened and later differences come from the tested change.
  const Session base = *Session::from_json(*davud_model_test::full_session().to_json());
  const Json base_text = Json::parse(*base.to_json());
  // The control: unchanged text must read back as the same document, or the differences found
  // below would prove nothing.
  ASSERT_TRUE(same_document(base, *Session::from_json(base_text.dump())));
  // Enumerations whose other spellings cannot be guessed from the value.
  const std::map<std::string, Json> chosen = {
      {"bit_depth", "Int24"},
      {"frame_rate", "Fps25"},
      {"edit.main_counter", "Samples"},
      {"edit.sub_counter", "MinSecs"},
      {"midi_originals",
       Json::parse(R"({"9": {"notes": [{"pitch": 60, "velocity": 100, "release_velocity": 64, "channel": 0,
                                         "start": 0, "length": 960}], "ctrls": []}})")},
  };
  // `tracks` is compared, as the volume and order rows of the first test show, but is not varied
  // here. The others are view state.
  const std::set<std::string> ignored = {"tracks", "edit.selection", "edit.selected_tracks", "edit.selected_clips",
                                         "edit.playhead", "edit.zoom", "edit.timeline_selection"};
  std::vector<std::string> rows;
  for (const auto& [key, value] : base_text.items()) {
    if (key == "edit") {
      // The members of `edit` become rows of their own, so a failure names the field and not just
      // the whole block.
      for (const auto& [edit_key, ignored_value] : value.items()) rows.push_back("edit." + edit_key);
    } else {
      rows.push_back(key);
    }
  }
  // The reader accepts only its own format version: that one is changed in memory.
  Session other_version = base;
  other_version.format_version += 1;
  EXPECT_FALSE(same_document(base, other_version)) << "format_version";
  for (const std::string& row : rows) {
    if (ignored.contains(row) || row == "format_version") continue;
    const bool in_edit = row.starts_with("edit.");
    // Five is the length of "edit.".
    const std::string key = in_edit ? row.substr(5) : row;
    const Json& original = in_edit ? base_text["edit"][key] : base_text[key];
    std::vector<Json> tries = variants(original);
    // The chosen value is tried first; the generated ones remain as a fallback.
    if (auto found = chosen.find(row); found != chosen.end()) tries.insert(tries.begin(), found->second);
    std::optional<Session> changed;
    for (const Json& attempt : tries) {
      Json text = base_text;
      (in_edit ? text["edit"][key] : text[key]) = attempt;
      auto read = Session::from_json(text.dump());
      // The reader refuses many variants, such as an unknown enumeration name; that is expected,
      // and the next one is tried.
      if (!read) continue;
      // Written out again to see what the reader kept. A variant is dropped if the key came back
      // unchanged. Otherwise the key is reset to its original value, and the rest must then equal
      // the base text.
      Json back = Json::parse(*read->to_json());
      if ((in_edit ? back["edit"][key] : back[key]) == original) continue;
      (in_edit ? back["edit"][key] : back[key]) = original;
      if (back != base_text) continue;  // the change reached another key
      changed = std::move(*read);
      break;
    }
    // A key without a usable variant fails the test rather than passing unseen; it then needs an
    // entry in `chosen`.
    ASSERT_TRUE(changed.has_value()) << row << ": no change of this key alone reads back";
    EXPECT_FALSE(same_document(base, *changed)) << row;
    EXPECT_FALSE(same_document(*changed, base)) << row;
  }
}

// The comparison names its fields one by one; every stored key must be
// covered, so that a field added to the records later cannot slip past it.
std::set<std::string> keys_of(const std::string& text) {
  // Top-level keys only: what lies inside a member is not listed.
  std::set<std::string> keys;
  const auto value = nlohmann::ordered_json::parse(text);
  for (const auto& [key, member] : value.items()) keys.insert(key);
  return keys;
}

TEST(DirtyTest, EveryStoredKeyIsCompared) {
  const Session session = engine_test::small_session();
  // Adding a name here does not make `same_document` compare it; `EveryComparedFieldCounts` is the
  // test that shows it does.
  const std::set<std::string> session_keys = {
      "format_version", "name",   "sample_rate", "bit_depth", "frame_rate", "timecode_start", "tempo",
      "key_signatures", "tracks", "sources",     "videos",    "busses",     "outputs",        "markers",
      "groups",         "auto_names", "edit",    "next_id",   "comments",   "midi_originals", "band",
      "mix_snapshots",  "info"};
  const auto written = keys_of(*session.to_json());  // empty optional lists are left out
  // `std::includes` needs both ranges sorted, which `std::set` provides. It fails on a written key
  // that the list does not name.
  EXPECT_TRUE(std::includes(session_keys.begin(), session_keys.end(), written.begin(), written.end()));
  // Of the 23 names, this small session writes 20, so a key that stops being written is noticed as
  // well.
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
  // Nothing is left out when `edit` is written, so the two sets must match exactly, ignored view
  // state included.
  EXPECT_EQ(keys_of(davud_json::to_text(session.edit)), edit_keys);

}

}  // namespace dirty_test_detail
