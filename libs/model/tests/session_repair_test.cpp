/*
 * Checks how Session::sanitize brings a damaged or extreme session back into its allowed ranges,
 * and that validate then refuses repeated ids. Most tests write bad values straight into the
 * fields, call sanitize and look at the result; the band test goes through the JSON text instead.
 * Repair follows a few patterns: numbers are bounded or set to a default, long texts and lists are
 * cut, and entries that nothing refers to are dropped. Repeated ids aren't repaired, so validate
 * has to run as a step of its own.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

#include "davud/model/session.h"
#include "session_fixtures.h"

namespace session_repair_test_detail {

using davud_model::ClipId;
using davud_model::SourceId;
using davud_model::TrackId;
using davud_model::clip::AudioContent;
using davud_model::clip::Clip;
using davud_model::mixer::ChannelFormat;
using davud_model::session::Session;
using davud_model::track::TrackKind;

// The bound expected for positions and lengths in both directions, 2^40 samples or about 265 days
// at 48 kHz. Tests go past it by small factors, which still fit easily in 64 bits.
constexpr std::int64_t kLimit = std::int64_t{1} << 40;

// Takes a zero or negative length as it is, since some tests need such a clip to see it dropped.
Clip clip_of(std::uint64_t id, std::int64_t start, std::int64_t length) {
  Clip c;
  c.id = ClipId{id};
  c.start = start;
  c.length = length;
  c.content = AudioContent{SourceId{1}, 0};
  return c;
}

Session one_track() {
  Session s;
  s.add_track(TrackKind::Audio, ChannelFormat::stereo());
  return s;
}

// Repairs a session the way reading does (through its text), so that the
// repair is seen as the reader's callers see it.
Session reloaded(const Session& s) {
  const auto text = s.to_json();
  EXPECT_TRUE(text);
  auto back = Session::from_json(*text);
  EXPECT_TRUE(back) << back.error().message();
  return back.value_or(Session{});
}

// Repeats the unit n times, so n counts characters even when the unit has several bytes: 300 of
// the two-byte letter used below make 600 bytes.
std::string chars(std::size_t n, std::string_view unit) {
  std::string out;
  for (std::size_t i = 0; i < n; ++i) out += unit;
  return out;
}

TEST(SessionRepair, IdCounter) {
  struct Case {
    std::uint64_t largest;
    std::uint64_t stored;
    std::uint64_t expected;
  };
  // The counter moves to one past the largest id in use, 41 to 42, but is never lowered: a stored
  // 100 stays.
  for (const Case& c : {Case{41, 7, 42}, Case{41, 100, 100}}) {
    Session s;
    s.busses.push_back({davud_model::BusId{c.largest}, "b", ChannelFormat::stereo()});
    s.next_id = c.stored;
    s.sanitize();
    EXPECT_EQ(s.next_id, c.expected);
  }
  Session empty;
  // 0 isn't kept as a next id even when the session has no ids at all.
  empty.next_id = 0;
  empty.sanitize();
  EXPECT_EQ(empty.next_id, 1U);

  // The ids are seen before a clip of length 0 is dropped.
  Session dropped = one_track();
  dropped.tracks.mut(0).clipsets[0].clips.push_back(clip_of(500, 0, 0));
  dropped.sanitize();
  EXPECT_EQ(dropped.next_id, 501U);
  EXPECT_TRUE(dropped.tracks[0].clipsets[0].clips.empty());

  // Naming scheme keys count too.
  Session schemes;
  // No clip refers to scheme 900, yet its key still pushes the counter to 901.
  schemes.auto_names[900] = {};
  schemes.sanitize();
  EXPECT_EQ(schemes.next_id, 901U);
}

TEST(SessionRepair, TracksVersionsAndClips) {
  Session s = one_track();
  auto& t = s.tracks.mut(0);
  // Changes the kind of a track made as audio. The view "regions" isn't kept, and the MIDI track
  // gets "notes".
  t.kind = TrackKind::Midi;
  t.view = "regions";
  t.name = chars(300, "\xc3\xa9");
  t.comments = chars(5000, "c");
  // A track needs at least one version. Repair makes one named after the track, and by then the
  // name has already been cut to 256 characters.
  t.clipsets.clear();
  s.sanitize();
  EXPECT_EQ(s.tracks[0].kind, TrackKind::Midi);  // the kind the track was made with
  EXPECT_EQ(s.tracks[0].view, "notes");
  EXPECT_EQ(s.tracks[0].name, chars(256, "\xc3\xa9"));
  EXPECT_EQ(s.tracks[0].comments.size(), 4096U);
  ASSERT_EQ(s.tracks[0].clipsets.size(), 1U);
  EXPECT_EQ(s.tracks[0].clipsets[0].name, chars(256, "\xc3\xa9"));  // named as cut

  Session versions = one_track();
  auto& v = versions.tracks.mut(0);
  v.clipsets.push_back(davud_model::track::Clipset::create("b"));
  // There are only two versions, so index 7 falls back to the first one.
  v.active_clipset = 7;
  auto& clips = v.clipsets[0].clips;
  clips.push_back(clip_of(3, 500, 10));
  clips.push_back(clip_of(2, 100, 10));
  clips.push_back(clip_of(1, 500, 10));
  clips.push_back(clip_of(4, 0, -3));
  // Start and length are bounded separately, so both end up at the limit.
  clips.push_back(clip_of(5, kLimit * 2, kLimit * 4));
  versions.sanitize();
  EXPECT_EQ(versions.tracks[0].active_clipset, 0U);
  std::vector<std::pair<std::uint64_t, std::int64_t>> order;
  for (const Clip& c : versions.tracks[0].clipsets[0].clips) order.emplace_back(c.id.value, c.start);
  // The stored order is the layering order: it stays, only the clip of no length goes.
  EXPECT_EQ(order, (std::vector<std::pair<std::uint64_t, std::int64_t>>{{3, 500}, {2, 100}, {1, 500}, {5, kLimit}}));
  EXPECT_EQ(versions.tracks[0].clipsets[0].clips[3].length, kLimit);
}

TEST(SessionRepair, AutomationLanes) {
  Session s = one_track();
  using davud_model::automation::AutomationLane;
  using davud_model::automation::AutoParam;
  // A point is time, value and curve. The NaN point is dropped, -200 rises to -144 and 20 falls to
  // 12, and sorting by time moves the first point to the end.
  s.tracks.mut(0).automation.push_back(
      AutomationLane{AutoParam::volume(), {{5, 20.0F, 0}, {1, std::nanf(""), 0}, {1, -200.0F, 0}, {1, 3.0F, 0}}, true});
  // The range of a plugin parameter isn't known here, so 1e30 stays. Only its time is bounded, and
  // the point with an infinite value is dropped.
  s.tracks.mut(0).automation.push_back(
      AutomationLane{AutoParam::plugin(3, "x"), {{kLimit * 3, 1e30F, 0}, {-kLimit * 3, INFINITY, 0}}, true});
  s.tracks.mut(0).automation.push_back(AutomationLane{AutoParam::send_pan(1), {{0, -9.0F, 0}}, true});
  s.sanitize();
  const auto& volume = s.tracks[0].automation[0].points;
  ASSERT_EQ(volume.size(), 3U);
  EXPECT_EQ(volume[0].at, 1);
  EXPECT_EQ(volume[0].value, -144.0F);  // equal times stay in stored order
  EXPECT_EQ(volume[1].value, 3.0F);
  EXPECT_EQ(volume[2].value, 12.0F);
  const auto& plugin = s.tracks[0].automation[1].points;
  ASSERT_EQ(plugin.size(), 1U);
  EXPECT_EQ(plugin[0].value, 1e30F);
  EXPECT_EQ(plugin[0].at, kLimit);
  EXPECT_EQ(s.tracks[0].automation[2].points[0].value, -1.0F);
}

TEST(SessionRepair, EarlierNames) {
  Session s = one_track();
  s.add_track(TrackKind::Audio, ChannelFormat::stereo());
  s.tracks.mut(0).view = "playlists";
  s.tracks.mut(1).view = "clip_gain";
  // Older words are replaced inside flags as well, and twice in one flag where they occur twice; a
  // flag without them stays as it is.
  s.edit.flags = {"view.clip.sync_point", "view.clip_gain.x", "edit.clip.gain_clip_gain", "keep"};
  s.sanitize();
  EXPECT_EQ(s.tracks[0].view, "clipsets");
  EXPECT_EQ(s.tracks[1].view, "clip_level");
  EXPECT_EQ(s.edit.flags, (std::set<std::string>{"edit.clip.level_clip_level", "keep", "view.clip.snap_point",
                                                 "view.clip_level.x"}));
}

TEST(SessionRepair, RangesOfTheRest) {
  Session s;
  // One below the lowest accepted rate. It becomes the default 48000, not the nearest bound of
  // 8000.
  s.sample_rate.hz = 7999;
  s.name = chars(300, "n");
  s.comments = chars(5000, "c");
  s.timecode_start = -kLimit * 2;
  s.key_signatures = {{kLimit * 3, chars(300, "k")}};
  s.edit.selection = {-kLimit * 2, kLimit * 2};
  // A reversed range keeps its direction: its ends are bounded one by one and not swapped.
  s.edit.timeline_selection = {kLimit * 5, -kLimit * 5};
  s.edit.playhead = std::numeric_limits<std::int64_t>::max();
  s.edit.pre_roll = s.edit.post_roll = std::numeric_limits<std::int64_t>::min();
  s.edit.zoom.scroll = kLimit * 9;
  s.edit.zoom.samples_per_px = 0.0;
  s.markers.push_back({1, 1, chars(300, "m"), davud_model::markers::MarkerKind::Selection, kLimit * 2, -kLimit * 2,
                       chars(5000, "c"), std::nullopt, 1, std::nullopt});
  s.videos.push_back({2, chars(300, "v"), "p", 0, 0, -1.0, std::nan(""), "", std::nullopt});
  s.busses.push_back({davud_model::BusId{3}, chars(300, "b"), ChannelFormat::stereo()});
  s.outputs[0].name = chars(300, "o");
  s.groups.push_back({4, chars(300, "g"), "a", {}, false, false, false, {}, {}});
  s.sources.push_back({SourceId{5}, chars(300, "s"), "p", 1, 1, 1, davud_audio_io::FileFormat::Wav, 0, false});
  // Six more than the 64 snapshots a session keeps.
  for (int i = 0; i < 70; ++i) s.mix_snapshots.push_back({chars(300, "x"), {}});
  s.sanitize();

  EXPECT_EQ(s.sample_rate.hz, 48000U);
  EXPECT_EQ(s.name.size(), 256U);
  EXPECT_EQ(s.comments.size(), 4096U);
  EXPECT_EQ(s.timecode_start, -kLimit);
  EXPECT_EQ(s.key_signatures[0].first, kLimit);
  EXPECT_EQ(s.key_signatures[0].second.size(), 256U);
  EXPECT_EQ(s.edit.selection, (davud_time::Range{-kLimit, kLimit}));
  EXPECT_EQ(s.edit.timeline_selection, (davud_time::Range{kLimit, -kLimit}));
  EXPECT_EQ(s.edit.playhead, kLimit);
  EXPECT_EQ(s.edit.pre_roll, -kLimit);
  EXPECT_EQ(s.edit.zoom.scroll, kLimit);
  EXPECT_EQ(s.edit.zoom.samples_per_px, 1024.0);
  EXPECT_EQ(s.markers[0].start, kLimit);  // start and end bounded separately, order not enforced
  EXPECT_EQ(s.markers[0].end, -kLimit);
  EXPECT_EQ(s.markers[0].name.size(), 256U);
  EXPECT_EQ(s.markers[0].comments.size(), 4096U);
  EXPECT_EQ(s.videos[0].frame_rate, 0.0);
  EXPECT_EQ(s.videos[0].duration, 0.0);
  for (std::size_t size : {s.videos[0].name.size(), s.busses[0].name.size(), s.outputs[0].name.size(),
                           s.groups[0].name.size(), s.sources[0].name.size()}) {
    EXPECT_EQ(size, 256U);
  }
  ASSERT_EQ(s.mix_snapshots.size(), 64U);
  EXPECT_EQ(s.mix_snapshots[0].name.size(), 256U);
}

TEST(SessionRepair, SampleRateAndZoomLimits) {
  struct RateCase {
    std::uint32_t stored;
    std::uint32_t expected;
  };
  // Both bounds, 8000 and 768000, are themselves accepted.
  for (const RateCase& c : {RateCase{7999, 48000}, RateCase{768001, 48000}, RateCase{8000, 8000},
                            RateCase{768000, 768000}}) {
    Session s;
    s.sample_rate.hz = c.stored;
    s.sanitize();
    EXPECT_EQ(s.sample_rate.hz, c.expected) << c.stored;
  }
  // A zoom must be finite and above zero; these four values go back to 1024, while the fraction
  // tried afterwards is kept.
  for (double spp : {0.0, -3.0, std::nan(""), std::numeric_limits<double>::infinity()}) {
    Session s;
    s.edit.zoom.samples_per_px = spp;
    s.sanitize();
    EXPECT_EQ(s.edit.zoom.samples_per_px, 1024.0) << spp;
  }
  Session half;
  half.edit.zoom.samples_per_px = 0.5;
  half.sanitize();
  EXPECT_EQ(half.edit.zoom.samples_per_px, 0.5);
}

TEST(SessionRepair, NamingSchemesAndStoredPerformances) {
  Session s = one_track();
  auto& t = s.tracks.mut(0);
  t.clipsets.push_back(davud_model::track::Clipset::create("inactive"));
  Clip named = clip_of(10, 0, 5);
  // Only a clip in the inactive version refers to scheme 50, and that is enough to keep it. Scheme
  // 51 has no clip and goes.
  named.auto_name = 50;
  t.clipsets[1].clips.push_back(named);
  t.clipsets[0].clips.push_back(clip_of(11, 0, 5));
  // Name and suffix share 227 characters. A name of 300 uses them up, so no suffix is left, and
  // the zeros are limited to 9.
  s.auto_names[50] = {chars(300, "a"), 1, 12, chars(10, "s"), 1};
  s.auto_names[51] = {"unused", 1, 0, "", 2};
  davud_midi::sequence::Sequence stored;
  // The note starts past the limit and has length 0; repair bounds the start and raises the length
  // to 1.
  stored.notes.push_back({60, 100, 64, 0, kLimit * 2, 0});
  stored.ctrls.push_back({-kLimit * 4, 0, davud_midi::sequence::Cc{7}, 3});
  s.midi_originals[11] = stored;           // an audio clip's id: stays
  s.midi_originals[999] = stored;          // no such clip: gone
  s.sanitize();

  ASSERT_EQ(s.auto_names.size(), 1U);
  const auto& scheme = s.auto_names.at(50);
  EXPECT_EQ(scheme.name.size(), 227U);
  EXPECT_EQ(scheme.suffix, "");
  EXPECT_EQ(scheme.zeros, 9U);
  ASSERT_EQ(s.midi_originals.size(), 1U);
  const auto& kept = *s.midi_originals.at(11);
  EXPECT_EQ(kept.notes[0].start, kLimit);
  EXPECT_EQ(kept.notes[0].length, 1);
  EXPECT_EQ(kept.ctrls[0].tick, -kLimit);

  Session split = one_track();
  Clip other = clip_of(1, 0, 5);
  other.auto_name = 7;
  split.tracks.mut(0).clipsets[0].clips.push_back(other);
  // The name of 220 fits whole and leaves 227 - 220 = 7 characters for the suffix.
  split.auto_names[7] = {chars(220, "a"), 1, 0, chars(10, "s"), 1};
  split.sanitize();
  EXPECT_EQ(split.auto_names.at(7).name.size(), 220U);
  EXPECT_EQ(split.auto_names.at(7).suffix.size(), 7U);
  EXPECT_EQ(split.auto_names.at(7).zeros, 0U);
}

TEST(SessionRepair, ClipAndMixerRepairs) {
  Session s = one_track();
  Clip c = clip_of(1, kLimit * 2, 1000);
  // The unit takes three bytes, so the check below has to count characters and not bytes.
  c.name = chars(300, "\xe2\x82\xac");
  c.content = davud_model::clip::VideoContent{SourceId{2}, -kLimit * 8};
  davud_model::retime::Retime map;
  // The end lies before the start, so it becomes start + 1 = 11, and the length of 0 becomes 1.
  // The points at 0, 2 and 9 lie before the start at 10, so none is left.
  map.from = 10;
  map.to = 5;
  map.len = 0;
  map.next = 3;
  map.points = {{0, 1, 1, false}, {2, 3, 3, false}, {2, 4, 4, false}, {9, 7, 1, false}};
  c.retime = map;
  auto& t = s.tracks.mut(0);
  t.clipsets[0].clips.push_back(c);
  t.mixer.volume_db = 30.0F;
  t.mixer.pan = {std::nanf(""), -4.0F};
  t.mixer.inserts.resize(12);
  // The snapshot copies the mixer before the repair, so it holds the same 30 dB and must be
  // bounded by itself.
  s.mix_snapshots.push_back({"m", {{TrackId{1}, t.mixer}}});
  s.sanitize();

  const Clip& repaired = s.tracks[0].clipsets[0].clips[0];
  EXPECT_EQ(repaired.start, kLimit);
  EXPECT_EQ(davud_model::session::count_chars(repaired.name), 256U);
  EXPECT_EQ(std::get<davud_model::clip::VideoContent>(repaired.content).offset, -kLimit);
  EXPECT_EQ(repaired.retime->to, 11);
  EXPECT_EQ(repaired.retime->len, 1);
  EXPECT_TRUE(repaired.retime->points.empty());  // none lies inside the map
  EXPECT_EQ(repaired.retime->next, 3U);
  const auto& mixer = s.tracks[0].mixer;
  EXPECT_EQ(mixer.volume_db, 12.0F);
  EXPECT_EQ(mixer.pan, (std::vector<float>{0.0F, -1.0F}));
  EXPECT_EQ(mixer.inserts.size(), 10U);
  EXPECT_EQ(s.mix_snapshots[0].tracks[0].second.volume_db, 12.0F);
}

TEST(SessionRepair, BandIsRepaired) {
  Session s;
  s.band.swing = 80.0F;
  s.band.bars = 0;
  s.band.start_bar = 20000;
  // One character too long. The key is emptied rather than cut, unlike names and touches.
  s.band.following.key = chars(33, "k");
  // Can't be larger than the number of bars followed, so 10 becomes 4.
  s.band.following.sure = 10;
  s.band.following.bars = 4;
  s.band.following.bpm = 500.0;
  // Eight more than the 32 musicians a band keeps. The ids run from 0, so id 31 at the end shows
  // that the first ones stay.
  for (int i = 0; i < 40; ++i) {
    davud_model::band::Musician m;
    m.id = static_cast<std::uint64_t>(i);
    m.feel = 3.0F;
    m.energy = -2.0F;
    m.complexity = -1.0F;
    // Both limits apply: 60 touches are cut to 48, and each of 30 characters to 24.
    m.touches = std::vector<std::string>(60, chars(30, "t"));
    s.band.musicians.push_back(m);
  }
  const Session back = reloaded(s);
  EXPECT_EQ(back.band.swing, 75.0F);
  EXPECT_EQ(back.band.bars, 1U);
  EXPECT_EQ(back.band.start_bar, 9999U);
  EXPECT_EQ(back.band.following.key, "");
  EXPECT_EQ(back.band.following.sure, 4U);
  EXPECT_EQ(back.band.following.bpm, 400.0);
  ASSERT_EQ(back.band.musicians.size(), 32U);
  EXPECT_EQ(back.band.musicians[31].id, 31U);
  EXPECT_EQ(back.band.musicians[0].feel, 1.0F);
  EXPECT_EQ(back.band.musicians[0].energy, -0.5F);
  EXPECT_EQ(back.band.musicians[0].complexity, 0.0F);
  EXPECT_EQ(back.band.musicians[0].touches.size(), 48U);
  EXPECT_EQ(back.band.musicians[0].touches[0], chars(24, "t"));
}

TEST(SessionValidate, DistinctIdsPerKind) {
  using davud_model::session::distinct;
  const std::vector<std::uint64_t> fine{1, 2, 3};
  EXPECT_TRUE(distinct("track", fine));
  // 17 is reported although 5 comes first in the list, because 17 is the first id to be met a
  // second time.
  const std::vector<std::uint64_t> repeated{5, 17, 3, 17, 5};
  const auto result = distinct("clip", repeated);
  ASSERT_FALSE(result);
  EXPECT_EQ(result.error().message(), "duplicate clip id 17");
  EXPECT_EQ(result.error().kind, davud_model::session::SessionError::Kind::Other);

  for (const char* kind : {"source", "video", "marker", "group"}) {
    Session s;
    const std::string k = kind;
    if (k == "source") {
      s.sources = {{SourceId{8}, "a", "", 1, 1, 1, {}, 0, false}, {SourceId{8}, "b", "", 1, 1, 1, {}, 0, false}};
    } else if (k == "video") {
      s.videos = {{8, "a", "", 0, 0, 0, 0, "", std::nullopt}, {8, "b", "", 0, 0, 0, 0, "", std::nullopt}};
    } else if (k == "marker") {
      s.add_marker("a", davud_model::markers::MarkerKind::Marker, 0, 0);
      s.markers.push_back(s.markers[0]);
    } else {
      s.groups = {{8, "a", "a", {}, false, false, false, {}, {}}, {8, "b", "b", {}, false, false, false, {}, {}}};
    }
    // Repair runs first, as the repeated ids must survive it for validate to find them.
    s.sanitize();
    const auto valid = s.validate();
    ASSERT_FALSE(valid) << kind;
    // Only the start is compared, because the marker's id is given out by the session and not
    // chosen here.
    EXPECT_TRUE(valid.error().message().starts_with("duplicate " + k + " id ")) << valid.error().message();
  }
}

}  // namespace session_repair_test_detail
