/*
 * Builds small sessions in memory, puts each in an Engine and compares what the inspect functions
 * return with literal expectations. The JSON type here keeps insertion order, so the key order is
 * checked along with the values, either by comparing dump() strings or by walking the whole value.
 * The tests share no state: each fills its own session first, and later edits go through the
 * engine's session_mut(). Lookups by id are tested for hits and for misses, where the result must
 * be empty. The last test compares the plain text report as one string, tabs and blank lines
 * included.
 */
#include "davud/engine/session_views.h"

#include <limits>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "davud/engine/engine.h"
#include "davud/model/session.h"
#include "test_rows.h"

namespace session_views_test_detail {

using davud_engine::Engine;
using davud_model::session::Session;
using Json = nlohmann::ordered_json;
namespace inspect = davud_engine::inspect;

// The id comes from `session`, so pass the session the clip will live in. The clip is only
// returned, not added; the caller pushes it into a clipset. Source 77 and offset 12 are fixed, and
// the clip view and report tests rely on them.
davud_model::clip::Clip audio_clip(Session& session, std::string name, std::int64_t start, std::int64_t length) {
  davud_model::clip::Clip clip;
  clip.id = session.new_clip_id();
  clip.name = std::move(name);
  clip.start = start;
  clip.length = length;
  clip.content = davud_model::clip::AudioContent{davud_model::SourceId{77}, 12};
  return clip;
}

// Gives the keys in iteration order, which for ordered_json is the order they were inserted. With
// the default json type the keys would come out sorted anyway and the order checks would prove
// nothing.
std::vector<std::string> keys(const Json& value) {
  std::vector<std::string> out;
  for (const auto& [key, member] : value.items()) out.push_back(key);
  return out;
}

// Checks key order at each depth: arrays pass when all their elements pass, objects when their own
// keys and then their members pass, and scalars always. {"a":[{"c":1,"b":2}]} fails, because the
// walk goes through the array to the inner object and finds c before b.
bool sorted_everywhere(const Json& value) {
  if (value.is_array()) return std::all_of(value.begin(), value.end(), sorted_everywhere);
  if (!value.is_object()) return true;
  const auto names = keys(value);
  if (!std::is_sorted(names.begin(), names.end())) return false;
  for (const auto& [key, member] : value.items()) {
    if (!sorted_everywhere(member)) return false;
  }
  return true;
}

// Pins the defaults of an engine that nothing has touched: lists are empty arrays rather than
// null, while undo, redo and path are null rather than empty strings.
TEST(InspectTest, EmptySessionView) {
  Engine engine;
  const Json view = inspect::session(engine, false);
  for (const char* list : {"tracks", "busses", "markers", "groups", "sources"}) {
    EXPECT_EQ(view[list], Json::array()) << list;
  }
  EXPECT_TRUE(view["undo"].is_null());
  EXPECT_TRUE(view["redo"].is_null());
  EXPECT_TRUE(view["path"].is_null());
  EXPECT_EQ(view["length_samples"], 0);
  EXPECT_EQ(view["main_format"], "Stereo");
  EXPECT_EQ(view["dirty"], false);
  // Comparing the dumped text also fails on an extra member or a changed order, which checks on
  // single keys would miss.
  EXPECT_EQ(view["transport"].dump(), R"({"playing":false,"position":0,"recording":false})");
  const std::string text = view.dump();
  EXPECT_TRUE(text.starts_with(R"({"bit_depth":)")) << text;
  const auto names = keys(view);
  EXPECT_EQ(names.back(), "zoom");
  // The complete list, so a new, renamed or dropped top-level key fails here. A new key has to be
  // added at its alphabetical place.
  EXPECT_EQ(names, (std::vector<std::string>{"bit_depth", "busses", "dirty", "edit_mode", "frame_rate", "grid",
                                             "groups", "length_samples", "main_format", "markers", "meters", "name",
                                             "nudge", "path", "redo", "sample_rate", "selection", "sources", "tempo",
                                             "tool", "tracks", "transport", "undo", "zoom"}));
}

TEST(InspectTest, SessionViewReflectsTheEngine) {
  auto engine = engine_test::engine_with_rows();
  // Two commands run and one is undone, which leaves one entry on each side: the rename to undo
  // and the marker to redo. The view shows their display labels, not the command ids used here.
  ASSERT_TRUE(engine.execute("test.set_name", Json{{"name", "Named"}}).has_value());
  ASSERT_TRUE(engine.execute("test.add_marker", Json{{"at", 4800}, {"name", "Verse"}}).has_value());
  ASSERT_TRUE(engine.undo());
  engine.set_path("/music/song.kelx");
  // These direct edits come after the undo and go past the command path; the checks below still
  // expect both history labels to be there.
  engine.session_mut().edit.selection = {5, 10};
  engine.session_mut().busses.push_back(davud_model::mixer::Bus{davud_model::BusId{9}, "Verb",
                                                                davud_model::mixer::ChannelFormat::ambisonics(2)});
  const Json view = inspect::session(engine, true);
  EXPECT_EQ(view["undo"], "Rename Project");
  EXPECT_EQ(view["redo"], "Add Marker");
  EXPECT_EQ(view["name"], "Named");
  EXPECT_EQ(view["path"], "/music/song.kelx");
  EXPECT_EQ(view["dirty"], true);
  EXPECT_EQ(view["selection"].dump(), R"({"clips":[],"end":10,"start":5,"tracks":[]})");
  EXPECT_EQ(view["busses"].dump(), R"([{"format":"2nd Order Ambisonics","id":9,"name":"Verb"}])");
  EXPECT_EQ(view["tracks"].size(), 2U);
  // The zoom factor is a floating-point value and so prints as 1024.0, while scroll is an integer
  // and prints as 0. Changing either type changes this text.
  EXPECT_EQ(view["zoom"].dump(), R"({"samples_per_px":1024.0,"scroll":0})");
  EXPECT_EQ(view["sample_rate"], 48'000);
  EXPECT_TRUE(sorted_everywhere(view));
}

// Compares the short track view with the full one. The short view gives a point count for a lane
// and null for insert params; the full view gives the points and params themselves.
TEST(InspectTest, TrackViewLanesAndInserts) {
  Session session = engine_test::small_session();
  auto& gtr = session.tracks.mut(0);
  // This lane has no points, and the short view must leave it out: the automation list below is
  // expected to be empty.
  gtr.automation.push_back(davud_model::automation::AutomationLane{davud_model::automation::AutoParam::volume(), {}, true});
  auto with_points = davud_model::automation::AutomationLane{davud_model::automation::AutoParam::mute(), {}, true};
  for (int i = 0; i < 12; ++i) with_points.points.push_back({i * 100, 0.5F, 0.0F});
  // Slots 0 and 3 are filled with a gap between them, so the expected slot numbers show that the
  // view reports the index in the rack, not the position in its own output list.
  gtr.mixer.inserts[0] = davud_model::mixer::Insert::create("eq_7band");
  gtr.mixer.inserts[0]->params["gain"] = 0.35F;
  gtr.mixer.inserts[3] = davud_model::mixer::Insert::create("comp");
  gtr.mixer.inserts[3]->bypass = true;
  Engine engine(session);
  {
    const Json summary = inspect::track_json(engine, engine.session().tracks[0], false);
    EXPECT_EQ(summary["automation"], Json::array());
    EXPECT_EQ(summary["inserts"].dump(),
              R"([{"bypass":false,"params":null,"plugin":"eq_7band","slot":0},{"bypass":true,"params":null,"plugin":"comp","slot":3}])");
    EXPECT_EQ(summary["kind"], "audio");
    EXPECT_EQ(summary["format"], "Stereo");
    EXPECT_EQ(summary["clipset"], "Gtr");
    EXPECT_EQ(summary["clipsets"], 1);
    EXPECT_EQ(summary["input"], "None");
    EXPECT_EQ(summary["output"], "Main");
    EXPECT_EQ(summary["record_arm"], false);
    EXPECT_EQ(summary["automation_mode"], "read");
    EXPECT_EQ(summary["sends"], Json::array());
    EXPECT_TRUE(summary["surround"].is_null());
    // Optional text fields are absent when there is nothing to show, unlike surround above, which
    // is present with a null value.
    EXPECT_FALSE(summary.contains("comments"));
    EXPECT_FALSE(summary.contains("instrument"));
    EXPECT_TRUE(sorted_everywhere(summary));
  }
  engine.session_mut().tracks.mut(0).automation.push_back(with_points);
  const Json summary = inspect::track_json(engine, engine.session().tracks[0], false);
  // The track now has two lanes, but the one without points is still skipped, so index 0 is the
  // mute lane.
  ASSERT_EQ(summary["automation"].size(), 1U);
  EXPECT_EQ(summary["automation"][0]["points"], 12);
  EXPECT_EQ(summary["automation"][0]["param"], davud_model::automation::AutoParam::mute().label());
  const Json full = *inspect::track(engine, engine.session().tracks[0].id);
  EXPECT_EQ(full["automation"][0]["points"].size(), 12U);
  // 0.35F has no exact binary form. Widened to double it prints as 0.3499999940395355, so this is
  // the expected text and not 0.35.
  EXPECT_EQ(full["inserts"][0]["params"].dump(), R"({"gain":0.3499999940395355})");
  EXPECT_FALSE(inspect::track(engine, davud_model::TrackId{12345}).has_value());
}

TEST(InspectTest, ClipViewsAndLookup) {
  Session session = engine_test::small_session();
  constexpr auto kMax = std::numeric_limits<std::int64_t>::max();
  auto& gtr = session.tracks.mut(0);
  // Starts at the largest 64-bit value, so start plus length would overflow. The view must hold
  // the end at that maximum, as checked below.
  auto far = audio_clip(session, "Far", kMax, 10);
  auto riff = audio_clip(session, "Riff", 48'000, 96'000);
  gtr.clipsets[0].clips.push_back(riff);
  far.gain_env = {{0, -3.5F}, {5, 1.0F}};
  far.fade_in.len = 4;
  far.time_locked = true;
  // JSON has no infinity, so the view is expected to hold null for this gain.
  far.gain_db = std::numeric_limits<float>::infinity();
  // push_back copies the clip, so each change to `far` has to come before this line. The local
  // stays useful for its id.
  gtr.clipsets[0].clips.push_back(far);
  // Goes into a second clipset that is not the active one. Looking it up by id must find nothing,
  // although the clip exists in the session.
  auto hidden = audio_clip(session, "Other version", 0, 10);
  gtr.clipsets.push_back(davud_model::track::Clipset{"Take 2", {hidden}});
  davud_model::clip::Clip notes;
  notes.id = session.new_clip_id();
  notes.name = "Notes";
  davud_midi::sequence::Sequence sequence;
  sequence.notes.resize(2);
  // Only the second note gets a pitch, so reading 64 at index 1 also shows that the list keeps the
  // order of the sequence.
  sequence.notes[1].pitch = 64;
  notes.content = davud_model::clip::MidiContent{sequence};
  session.tracks.mut(1).clipsets[0].clips.push_back(notes);
  Engine engine(session);

  const Json riff_view = *inspect::clip(engine, riff.id);
  // 48,000 + 96,000 = 144,000: the end is derived from start and length.
  EXPECT_EQ(riff_view["end"], 144'000);
  EXPECT_EQ(riff_view["source"], 77);
  EXPECT_EQ(riff_view["offset"], 12);
  EXPECT_EQ(riff_view["track"], engine.session().tracks[0].id.value);
  // The expected text comes from the session's own formatter, so this checks which format the view
  // picks and not how that format looks.
  EXPECT_EQ(riff_view["start_time"], engine.session().format_position(48'000, davud_time::format::TimeFormat::MinSecs));
  EXPECT_FALSE(riff_view.contains("notes"));
  EXPECT_FALSE(riff_view.contains("gain_envelope"));
  EXPECT_EQ(riff_view["fade_in"], 0);
  EXPECT_EQ(riff_view["fade_out"], 0);
  EXPECT_EQ(riff_view["gain_db"], 0.0);
  EXPECT_EQ(riff_view["locked"], false);
  EXPECT_EQ(riff_view["muted"], false);
  EXPECT_TRUE(sorted_everywhere(riff_view));
  const Json far_view = *inspect::clip(engine, far.id);
  EXPECT_EQ(far_view["end"], kMax);
  EXPECT_EQ(far_view["gain_envelope"].dump(), "[[0,-3.5],[5,1.0]]");
  EXPECT_EQ(far_view["fade_in"], 4);
  EXPECT_EQ(far_view["locked"], true);
  EXPECT_TRUE(far_view["gain_db"].is_null());
  EXPECT_FALSE(inspect::clip(engine, hidden.id).has_value());
  EXPECT_FALSE(inspect::clip(engine, davud_model::ClipId{999'999}).has_value());

  const Json midi_view = *inspect::clip(engine, notes.id);
  EXPECT_EQ(midi_view["notes"], 2);
  ASSERT_EQ(midi_view["note_list"].size(), 2U);
  EXPECT_EQ(midi_view["note_list"][1]["pitch"], 64);
  EXPECT_FALSE(midi_view.contains("source"));

  // The track has two clipsets, so index 7 selects none. The view must answer with no clips and a
  // null name instead of reading past the list.
  engine.session_mut().tracks.mut(0).active_clipset = 7;  // outside the list
  const Json track_view = inspect::track_json(engine, engine.session().tracks[0], false);
  EXPECT_EQ(track_view["clips"], Json::array());
  EXPECT_TRUE(track_view["clipset"].is_null());
}

TEST(InspectTest, Labels) {
  using Kind = davud_model::mixer::ChannelFormat::Kind;
  struct Case {
    davud_model::mixer::ChannelFormat format;
    const char* label;
  };
  // The number beside the kind matters for Ambisonics, where it selects the ordinal: 1 gives 1st,
  // 3 gives 3rd. Order 0 gets the same label as order 7.
  const Case cases[] = {
      {{Kind::Mono, 0}, "Mono"},        {{Kind::Front71, 0}, "7.1 Front"},  {{Kind::Spatial916, 0}, "9.1.6"},
      {{Kind::Lcrs, 0}, "LCRS"},        {{Kind::Ambisonics, 1}, "1st Order Ambisonics"},
      {{Kind::Ambisonics, 3}, "3rd Order Ambisonics"}, {{Kind::Ambisonics, 7}, "7th Order Ambisonics"},
      {{Kind::Ambisonics, 0}, "7th Order Ambisonics"},
  };
  for (const Case& c : cases) EXPECT_EQ(inspect::channel_format_label(c.format), c.label);
}

TEST(InspectTest, ProjectReport) {
  Session session = engine_test::small_session();
  auto riff = audio_clip(session, "Riff", 48'000, 96'000);
  session.tracks.mut(0).clipsets[0].clips.push_back(riff);
  auto& vox = session.tracks.mut(1);
  vox.mixer.mute = true;
  vox.mixer.solo = true;
  vox.comments = "lead";
  session.add_track(davud_model::track::TrackKind::Midi, davud_model::mixer::ChannelFormat::mono(), "Keys");
  session.add_marker("Intro", davud_model::markers::MarkerKind::Marker, 0, 0);
  davud_model::source::Source source;
  // Same id as the one audio_clip() puts in its clips, so the riff refers to a source that is
  // listed.
  source.id = davud_model::SourceId{77};
  source.name = "riff.wav";
  source.path = "Audio Files/riff.wav";
  session.sources.push_back(source);
  Engine engine(session);
  const auto& s = engine.session();
  auto at = [&](std::int64_t samples) { return s.format_position(samples, davud_time::format::TimeFormat::MinSecs); };
  // Keys is a MIDI track, so it is listed under Tracks but not counted in the two audio tracks. A
  // track without clips still gets its column header, and the Notes line appears only for Vox,
  // which has a comment. Bit depth and times are taken from the session, but the rate and frame
  // rate are literals and must match the small session.
  const std::string expected = "DAVUD PROJECT REPORT\n\nProject\tSong\nSample rate\t48000 Hz\nBit depth\t" +
                               std::string(davud_model::session::name(s.bit_depth)) +
                               "\nFrame rate\t30\nAudio tracks\t2\nAudio clips\t1\nAudio files\t1\n"
                               "\n== Audio files ==\nFile\tFolder\nriff.wav\tAudio Files/riff.wav\n"
                               "\n== Tracks ==\n"
                               "\nGtr\t(on)\nNo.\tClip\tFrom\tTo\tLength\tMuted\n1\tRiff\t" +
                               at(48'000) + "\t" + at(144'000) + "\t" + at(96'000) + "\tno\n" +
                               "\nVox\t(muted, solo)\nNotes\tlead\nNo.\tClip\tFrom\tTo\tLength\tMuted\n"
                               "\nKeys\t(on)\nNo.\tClip\tFrom\tTo\tLength\tMuted\n"
                               "\n== Markers ==\nNo.\tAt\tName\n1\t" +
                               at(0) + "\tIntro\n";
  EXPECT_EQ(inspect::session_text(engine), expected);
}

}  // namespace session_views_test_detail
