/*
 * Checks how a session hands out ids, names, colours and positions, how its copies share data, and
 * how lookups, folder visibility, the main format and text limits behave at their edges. A test
 * typically builds a Session through the add_ calls, then writes fields directly or through
 * tracks.mut() to set up the state it needs. Clips come from two helpers: one makes a clip under a
 * chosen id, the other puts it on a track. The sessions are local to each test, so no state is
 * shared and the tests can run in any order.
 */
#include "davud/model/session.h"

#include <gtest/gtest.h>

#include <limits>
#include <memory>
#include <ranges>
#include <string>

namespace session_test_detail {

using davud_model::BusId;
using davud_model::ClipId;
using davud_model::Rgb;
using davud_model::SourceId;
using davud_model::TrackId;
using davud_model::clip::AudioContent;
using davud_model::clip::Clip;
using davud_model::clip::MidiContent;
using davud_model::markers::MarkerKind;
using davud_model::mixer::ChannelFormat;
using davud_model::session::Session;
using davud_model::track::TrackKind;

constexpr std::uint64_t kMaxU64 = std::numeric_limits<std::uint64_t>::max();

// Takes the id from the test instead of the session's counter, so that assertions can name clips
// by number. Nothing here notices a repeated id, so the caller keeps them distinct. The source
// number is a bare reference; the tests need no audio in the pool for it.
Clip audio_clip(std::uint64_t id, std::int64_t start, std::int64_t length, std::uint64_t source = 1) {
  Clip c;
  c.id = ClipId{id};
  c.start = start;
  c.length = length;
  c.content = AudioContent{SourceId{source}, 0};
  return c;
}

// Adds a clip to the active version of track index i.
void put_clip(Session& s, std::size_t i, Clip c) {
  // Neither i nor active_clipset is checked in this helper, so both must name existing entries
  // before the call.
  auto& t = s.tracks.mut(i);
  t.clipsets[t.active_clipset].clips.push_back(std::move(c));
}

TEST(SessionRoot, Defaults) {
  const Session s;
  EXPECT_TRUE(s.tracks.empty());
  ASSERT_EQ(s.outputs.size(), 1U);
  EXPECT_EQ(s.outputs[0].name, "Out 1-2");
  EXPECT_EQ(s.outputs[0].format, ChannelFormat::stereo());
  EXPECT_EQ(s.outputs[0].first_channel, 0);
  EXPECT_EQ(s.next_id, 1U);
  EXPECT_EQ(s.format_version, 1U);
  // Two seconds at the default rate: 2 * 48000 = 96000 samples.
  EXPECT_EQ(s.edit.pre_roll, 96000);
  EXPECT_EQ(s.edit.post_roll, 96000);
  EXPECT_EQ(s.sample_rate.hz, 48000U);
  EXPECT_EQ(s.bit_depth, davud_model::session::BitDepthSetting::Int24);
  EXPECT_EQ(s.frame_rate, davud_time::timecode::FrameRate::Fps30);
  EXPECT_EQ(Session::create("Untitled", 48000), s);
}

TEST(SessionRoot, CreateSetsRollsForTheRate) {
  const Session s = Session::create("Song", 44100);
  // The rolls are counted in samples and follow the rate: 2 * 44100 = 88200. Leaving the default
  // 96000 here would make them about 2.18 seconds long.
  EXPECT_EQ(s.edit.pre_roll, 88200);
  EXPECT_EQ(s.edit.post_roll, 88200);
  // Comparing whole sessions, not just the rolls, also proves that create() changes nothing beyond
  // the name, the rate and the two rolls.
  Session expected;
  expected.name = "Song";
  expected.sample_rate.hz = 44100;
  expected.edit.pre_roll = expected.edit.post_roll = 88200;
  EXPECT_EQ(s, expected);
  EXPECT_EQ(Session::create("x", 0).sample_rate.hz, 0U);  // taken unchanged
}

TEST(SessionIds, AllocCountsFromOne) {
  Session s;
  EXPECT_EQ(s.alloc(), 1U);
  EXPECT_EQ(s.alloc(), 2U);
  EXPECT_EQ(s.new_clip_id(), ClipId{3});
  // A counter of 0 is treated as 1, so id 0 is not handed out and the counter moves on to 2.
  s.next_id = 0;
  EXPECT_EQ(s.alloc(), 1U);
  EXPECT_EQ(s.next_id, 2U);
}

TEST(SessionIds, PlainAllocSaturates) {
  Session s;
  // At the top of the range the counter stays where it is instead of wrapping to 0, which means
  // the same id comes back on the second call.
  s.next_id = kMaxU64;
  EXPECT_EQ(s.alloc(), kMaxU64);
  EXPECT_EQ(s.next_id, kMaxU64);
  EXPECT_EQ(s.alloc(), kMaxU64);
}

// At the end of the id space the plain counter would hand out one id twice
// (and leave a counter a stored session is refused for); the try_ forms
// refuse instead and change nothing.
TEST(SessionIds, TryAllocRefusesBeforeTheCounterRepeats) {
  Session s;
  // Leaves exactly two ids: max - 3 and max - 2. The counter then rests at max - 1, where the try_
  // forms refuse, one step before the value at which alloc() starts repeating itself.
  s.next_id = kMaxU64 - 3;
  EXPECT_EQ(s.try_alloc(), kMaxU64 - 3);
  EXPECT_EQ(s.try_new_clip_id(), ClipId{kMaxU64 - 2});
  EXPECT_EQ(s.next_id, kMaxU64 - 1);
  EXPECT_EQ(s.try_alloc(), std::nullopt);
  EXPECT_EQ(s.try_new_clip_id(), std::nullopt);
  EXPECT_EQ(s.next_id, kMaxU64 - 1);
  EXPECT_FALSE(s.ids_left());

  // A refused add must leave no half-made track, bus or marker behind, so the whole session is
  // compared with this snapshot afterwards.
  const Session before = s;
  EXPECT_EQ(s.try_add_track(TrackKind::Audio, ChannelFormat::stereo()), std::nullopt);
  EXPECT_EQ(s.try_add_bus("FX", ChannelFormat::stereo()), std::nullopt);
  EXPECT_EQ(s.try_add_marker("m", MarkerKind::Marker, 0, 0), std::nullopt);
  EXPECT_EQ(s, before);

  // Every id handed out stays distinct and the session still saves and opens.
  Session fresh;
  // A track takes one id, so the loop ends after two tracks. The counter is then at its last
  // acceptable value, and from_json must still take it.
  fresh.next_id = kMaxU64 - 3;
  std::vector<std::uint64_t> ids;
  while (auto id = fresh.try_add_track(TrackKind::Audio, ChannelFormat::mono())) ids.push_back(id->value);
  EXPECT_EQ(ids.size(), 2U);
  const auto text = fresh.to_json();
  ASSERT_TRUE(text);
  const auto reopened = Session::from_json(*text);
  EXPECT_TRUE(reopened) << reopened.error().message();
}

TEST(SessionCopy, SharesDecodedAudioAndCopiesTheMap) {
  Session a;
  davud_audio_io::AudioBuffer buffer;
  buffer.channels = {{0.1F, 0.2F}};
  auto audio = std::make_shared<const davud_model::source::SourceAudio>(std::move(buffer));
  a.pool.insert(SourceId{1}, audio);
  Session b = a;
  EXPECT_EQ(b.pool.get(SourceId{1}).get(), audio.get());
  b.pool.insert(SourceId{2}, audio);
  // Both changes are made to the copy alone. The original keeps its entry for source 1 and gains
  // none for source 2, although the two maps hold the same audio object.
  b.pool.remove(SourceId{1});
  EXPECT_TRUE(a.pool.contains(SourceId{1}));
  EXPECT_FALSE(a.pool.contains(SourceId{2}));
}

TEST(SessionCopy, FirstChangeCopiesOnlyWhatItTouches) {
  Session a;
  for (int i = 0; i < 3; ++i) a.add_track(TrackKind::Audio, ChannelFormat::stereo());
  put_clip(a, 1, audio_clip(50, 0, 10));
  put_clip(a, 1, audio_clip(51, 20, 10));
  const Session published = a;
  Session b = published;
  // Clip 51 is the second clip of the middle track. Writing to it has to separate that track and
  // that clip from the published copy, while both outer tracks and the neighbouring clip 50 stay
  // shared.
  b.find_clip_mut(ClipId{51})->start = 100;

  EXPECT_EQ(published.find_clip(ClipId{51})->clip->start, 20);
  EXPECT_EQ(b.find_clip(ClipId{51})->clip->start, 100);
  EXPECT_TRUE(published.tracks.shares_element(b.tracks, 0));
  EXPECT_FALSE(published.tracks.shares_element(b.tracks, 1));
  EXPECT_TRUE(published.tracks.shares_element(b.tracks, 2));
  const auto& old_clips = published.tracks[1].clipsets[0].clips;
  const auto& new_clips = b.tracks[1].clipsets[0].clips;
  EXPECT_TRUE(old_clips.shares_element(new_clips, 0));
  EXPECT_FALSE(old_clips.shares_element(new_clips, 1));
}

TEST(SessionBitDepth, JsonNamesAreExact) {
  using davud_model::session::BitDepthSetting;
  EXPECT_EQ(davud_json::from_text<BitDepthSetting>(R"("Int24")"), BitDepthSetting::Int24);
  // A variant may also be written as an object with the variant's name as its key and null as its
  // value.
  EXPECT_EQ(davud_json::from_text<BitDepthSetting>(R"({"Float32": null})"), BitDepthSetting::Float32);
  const auto lower = davud_json::from_text<BitDepthSetting>(R"("int24")");
  ASSERT_FALSE(lower);
  EXPECT_EQ(lower.error().message, "unknown variant `int24`, expected one of `Int16`, `Int24`, `Float32`");
}

TEST(SessionAddTrack, NamesColoursAndPlaces) {
  Session s;
  const TrackId a1 = s.add_track(TrackKind::Audio, ChannelFormat::stereo());
  EXPECT_EQ(s.tracks[0].name, "Audio 1");
  // The colour is picked by how many non-master tracks exist before the add: none gives this one,
  // one gives the next colour below, and two gives the instrument track's colour further down.
  EXPECT_EQ(s.tracks[0].color, (Rgb{98, 120, 211}));
  EXPECT_EQ(s.tracks[0].id, a1);
  s.add_track(TrackKind::Audio, ChannelFormat::stereo());
  EXPECT_EQ(s.tracks[1].name, "Audio 2");
  EXPECT_EQ(s.tracks[1].color, (Rgb{106, 155, 211}));

  // Passing "Master" yields "Master 1" although no track has that name yet, so this base name gets
  // a number from the start, unlike a free name such as "Drums".
  s.add_track(TrackKind::Master, ChannelFormat::stereo(), "Master");
  ASSERT_EQ(s.tracks.size(), 3U);
  EXPECT_EQ(s.tracks[2].name, "Master 1");
  EXPECT_EQ(s.tracks[2].color, (Rgb{140, 140, 140}));
  EXPECT_EQ(s.tracks[2].mixer.input, davud_model::mixer::Route{davud_model::mixer::Route::Main{}});
  EXPECT_EQ(s.tracks[2].mixer.output, davud_model::mixer::Route{davud_model::mixer::Route::Main{}});

  // Added before the master track, coloured by the count of non-master tracks.
  s.add_track(TrackKind::Instrument, ChannelFormat::stereo());
  EXPECT_EQ(s.tracks[2].name, "MIDI 1");
  EXPECT_EQ(s.tracks[2].color, (Rgb{90, 188, 185}));
  ASSERT_TRUE(s.tracks[2].instrument);
  EXPECT_EQ(s.tracks[2].instrument->plugin, "deruro");
  EXPECT_EQ(s.tracks[2].instrument->preset, "<factory default>");
  EXPECT_EQ(s.tracks[3].kind, TrackKind::Master);

  // The first video track goes without a number, and the second gets 1, not 2.
  s.add_track(TrackKind::Video, ChannelFormat::stereo());
  EXPECT_EQ(s.tracks[3].name, "Video");
  s.add_track(TrackKind::Video, ChannelFormat::stereo());
  EXPECT_EQ(s.tracks[4].name, "Video 1");

  // Instrument and MIDI tracks count under the same base name, so this one follows "MIDI 1". The
  // requested stereo is not kept: the track comes out mono.
  s.add_track(TrackKind::Midi, ChannelFormat::stereo());
  EXPECT_EQ(s.tracks[5].name, "MIDI 2");
  EXPECT_EQ(s.tracks[5].format, ChannelFormat::mono());
}

TEST(SessionAddTrack, MasterFirstAndPaletteWraps) {
  Session s;
  s.add_track(TrackKind::Master, ChannelFormat::stereo());
  // The master was added first and sat at index 0, yet the new track takes that index and pushes
  // the master to the end.
  s.add_track(TrackKind::Audio, ChannelFormat::stereo(), "Drums");
  EXPECT_EQ(s.tracks[0].name, "Drums");
  s.add_track(TrackKind::Aux, ChannelFormat::stereo());
  EXPECT_EQ(s.tracks[1].name, "Aux 1");
  EXPECT_EQ(s.tracks.back().kind, TrackKind::Master);

  Session many;
  for (int i = 0; i < 16; ++i) many.add_track(TrackKind::Audio, ChannelFormat::mono());
  // The seventeenth track has index 16, where the palette has come round to the colour of index 0.
  many.add_track(TrackKind::Audio, ChannelFormat::mono());
  EXPECT_EQ(many.tracks[16].color, many.tracks[0].color);
}

TEST(SessionNames, UniqueTrackName) {
  Session s;
  EXPECT_EQ(s.unique_track_name("Bass"), "Bass");
  // An empty base still gets a number and keeps the separating space, which makes the name " 1".
  EXPECT_EQ(s.unique_track_name(""), " 1");
  EXPECT_EQ(s.unique_track_name("Inst"), "Inst 1");
  // With "Bass", "Bass 1" and "Bass 3" taken, the lowest free number is 2. "Audio" gives 1 for the
  // same reason, even though "Audio 2" exists. A number already in the base is not counted up:
  // "Audio 2" becomes "Audio 2 1".
  for (const char* name : {"Bass", "Bass 1", "Bass 3", "Audio 02", "Audio +2", "Audio 2a", "Audio 2"}) {
    s.add_track(TrackKind::Audio, ChannelFormat::mono(), std::string(name));
  }
  EXPECT_EQ(s.unique_track_name("Bass"), "Bass 2");
  EXPECT_EQ(s.unique_track_name("Audio"), "Audio 1");
  EXPECT_EQ(s.unique_track_name("Audio 2"), "Audio 2 1");

  // A name at its limit gives up its last characters to the number, never
  // part of a character, and each number still gives a name of its own.
  const std::string at_limit = "\xc3\xa9" + std::string(63, 'x');
  // The base is one two-byte character and 63 single-byte ones: 64 characters but 65 bytes. It
  // comes back whole, so the limit counts characters.
  EXPECT_EQ(s.unique_track_name(at_limit, 64), at_limit);
  EXPECT_EQ(s.unique_track_name(at_limit + "yz", 64), at_limit) << "a longer name is cut to the limit";
  s.add_track(TrackKind::Folder, ChannelFormat::stereo(), at_limit);
  // The suffix " 1" needs 2 of the 64 characters, which leaves 62 for the base: the accented
  // letter and 61 of the x's.
  EXPECT_EQ(s.unique_track_name(at_limit, 64), "\xc3\xa9" + std::string(61, 'x') + " 1");
  s.add_track(TrackKind::Folder, ChannelFormat::stereo(), s.unique_track_name(at_limit, 64));
  EXPECT_EQ(s.unique_track_name(at_limit, 64), "\xc3\xa9" + std::string(61, 'x') + " 2");
  EXPECT_EQ(s.unique_track_name("Folder", 64), "Folder 1");
  EXPECT_EQ(davud_model::session::count_chars(s.unique_track_name(std::string(300, 'n'))), 256U);
}

TEST(SessionLookups, ByIdAndName) {
  Session s;
  s.add_track(TrackKind::Audio, ChannelFormat::mono(), "Drums");
  const TrackId second = s.add_track(TrackKind::Audio, ChannelFormat::mono(), "drums");
  // An exact match wins over an earlier track that differs only in case. Without an exact match,
  // as with "DRUMS", the first track that matches regardless of case is returned.
  EXPECT_EQ(s.track_by_name("drums")->id, second);
  EXPECT_EQ(s.track_by_name("DRUMS")->name, "Drums");
  EXPECT_EQ(s.track_by_name("Drüms"), nullptr);
  EXPECT_EQ(s.track_index(second), 1U);
  EXPECT_EQ(s.track(TrackId{999}), nullptr);
  EXPECT_EQ(s.master(), nullptr);

  const BusId fx = s.add_bus("fx", ChannelFormat::stereo());
  const std::uint64_t counter = s.next_id;
  // Bus names are compared without regard to case. Asking again returns the existing bus, spends
  // no id and leaves its stereo format alone, whatever format the second call passes.
  EXPECT_EQ(s.add_bus("FX", ChannelFormat::mono()), fx);
  EXPECT_EQ(s.next_id, counter);
  EXPECT_EQ(s.bus(fx)->format, ChannelFormat::stereo());
  EXPECT_EQ(s.bus_by_name("Fx")->id, fx);
}

TEST(SessionClips, ActiveVersionsOnly) {
  Session s;
  s.add_track(TrackKind::Audio, ChannelFormat::mono());
  put_clip(s, 0, audio_clip(10, 1000, 500, 7));
  auto& t = s.tracks.mut(0);
  t.clipsets.push_back(davud_model::track::Clipset::create("alt"));
  t.clipsets[1].clips.push_back(audio_clip(11, 0, 5, 7));
  // This clip plays source 8 and was retimed from source 7, so it counts as made from 7 but not as
  // using it.
  Clip retimed = audio_clip(12, 0, 5, 8);
  retimed.retime = davud_model::retime::Retime{};
  retimed.retime->original = SourceId{7};
  t.clipsets[1].clips.push_back(retimed);
  // Here the clip plays the very source it names as its original. It counts as using source 7 and
  // is left out of those made from it.
  Clip self = audio_clip(13, 0, 5, 7);
  self.retime = davud_model::retime::Retime{};
  self.retime->original = SourceId{7};
  t.clipsets[1].clips.push_back(self);

  EXPECT_TRUE(s.find_clip(ClipId{10}));
  EXPECT_EQ(s.find_clip(ClipId{10})->track, s.tracks[0].id);
  EXPECT_FALSE(s.find_clip(ClipId{11}));
  EXPECT_EQ(s.find_clip_mut(ClipId{11}), nullptr);

  // all_clips() walks the inactive versions too, while find_clip() and find_clip_mut() see the
  // active one alone.
  std::vector<std::uint64_t> all;
  for (const Clip& c : s.all_clips()) all.push_back(c.id.value);
  EXPECT_EQ(all, (std::vector<std::uint64_t>{10, 11, 12, 13}));
  std::vector<std::uint64_t> using7;
  for (const Clip& c : s.clips_using(SourceId{7})) using7.push_back(c.id.value);
  EXPECT_EQ(using7, (std::vector<std::uint64_t>{10, 11, 13}));
  std::vector<std::uint64_t> made;
  for (const Clip& c : s.clips_made_from(SourceId{7})) made.push_back(c.id.value);
  EXPECT_EQ(made, (std::vector<std::uint64_t>{12}));
}

TEST(SessionClips, ContentEnd) {
  Session s;
  EXPECT_EQ(s.content_end(), 0);
  s.add_track(TrackKind::Audio, ChannelFormat::mono());
  EXPECT_EQ(s.content_end(), 0);
  put_clip(s, 0, audio_clip(10, 1000, 500));
  EXPECT_EQ(s.content_end(), 1500);

  Session before_zero;
  before_zero.add_track(TrackKind::Audio, ChannelFormat::mono());
  put_clip(before_zero, 0, audio_clip(1, -100, 10));
  // The end is -100 + 10 = -90. It is not raised to 0, although a session without clips reports 0.
  EXPECT_EQ(before_zero.content_end(), -90);

  Session huge;
  huge.add_track(TrackKind::Audio, ChannelFormat::mono());
  put_clip(huge, 0, audio_clip(1, std::numeric_limits<std::int64_t>::max() - 5, 100));
  // Start plus length would pass the largest 64-bit value by 95, so the sum stops at that value
  // instead of overflowing.
  EXPECT_EQ(huge.content_end(), std::numeric_limits<std::int64_t>::max());

  Session inactive;
  inactive.add_track(TrackKind::Audio, ChannelFormat::mono());
  put_clip(inactive, 0, audio_clip(1, 0, 100));
  // There is no version 5, so the track adds nothing to the end and the call must cope with the
  // bad index.
  inactive.tracks.mut(0).active_clipset = 5;
  EXPECT_EQ(inactive.content_end(), 0);
}

TEST(SessionTracks, ShownThroughFolders) {
  Session s;
  const TrackId outer = s.add_track(TrackKind::Folder, ChannelFormat::stereo());
  const TrackId inner = s.add_track(TrackKind::Folder, ChannelFormat::stereo());
  s.add_track(TrackKind::Audio, ChannelFormat::stereo());
  s.tracks.mut(1).folder = outer;
  s.tracks.mut(2).folder = inner;
  EXPECT_TRUE(s.track_shown(s.tracks[2]));
  s.tracks.mut(0).folder_open = false;
  EXPECT_FALSE(s.track_shown(s.tracks[2]));  // closed at any depth
  s.tracks.mut(0).folder_open = true;
  s.tracks.mut(0).hidden = true;             // a hidden folder does not hide its tracks
  EXPECT_TRUE(s.track_shown(s.tracks[2]));
  s.tracks.mut(2).hidden = true;
  EXPECT_FALSE(s.track_shown(s.tracks[2]));

  Session orphan;
  orphan.add_track(TrackKind::Audio, ChannelFormat::stereo());
  // A folder id that no track has is treated as no folder, so the track stays visible.
  orphan.tracks.mut(0).folder = TrackId{12345};
  EXPECT_TRUE(orphan.track_shown(orphan.tracks[0]));

  Session loop;
  const TrackId a = loop.add_track(TrackKind::Folder, ChannelFormat::stereo());
  const TrackId b = loop.add_track(TrackKind::Folder, ChannelFormat::stereo());
  // Each folder lies in the other, so the walk upwards never meets a top level. It must still end,
  // and it reports the track as not shown.
  loop.tracks.mut(0).folder = b;
  loop.tracks.mut(1).folder = a;
  EXPECT_FALSE(loop.track_shown(loop.tracks[0]));
}

TEST(SessionTracks, AtMostSixtyThreeOpenFolders) {
  for (int depth : {63, 64}) {
    Session s;
    // One folder more than depth is needed, because track i is put inside track i + 1. Track 0
    // then has exactly depth open folders above it: 63 are accepted, and 64 give the same answer
    // as a loop.
    for (int i = 0; i <= depth; ++i) s.add_track(TrackKind::Folder, ChannelFormat::stereo());
    for (int i = 0; i < depth; ++i) s.tracks.mut(i).folder = s.tracks[i + 1].id;
    EXPECT_EQ(s.track_shown(s.tracks[0]), depth == 63) << depth;
  }
}

TEST(SessionFormats, MainFormat) {
  Session s;
  EXPECT_EQ(s.main_format(), ChannelFormat::stereo());
  // The main format does not simply copy the first output. Mono falls back to stereo, as do
  // fourth-order ambisonics and an empty output list, while the spatial format and third order
  // pass through.
  s.outputs[0].format = ChannelFormat::mono();
  EXPECT_EQ(s.main_format(), ChannelFormat::stereo());
  s.outputs[0].format = ChannelFormat{ChannelFormat::Kind::Spatial916, 0};
  EXPECT_EQ(s.main_format().kind, ChannelFormat::Kind::Spatial916);
  s.outputs[0].format = ChannelFormat::ambisonics(3);
  EXPECT_EQ(s.main_format(), ChannelFormat::ambisonics(3));
  s.outputs[0].format = ChannelFormat::ambisonics(4);
  EXPECT_EQ(s.main_format(), ChannelFormat::stereo());
  s.outputs.clear();
  EXPECT_EQ(s.main_format(), ChannelFormat::stereo());
}

TEST(SessionMarkers, NumbersAndOrder) {
  Session s;
  const auto first = s.add_marker("a", MarkerKind::Marker, 100, 50);
  EXPECT_EQ(s.marker(first)->number, 1U);
  EXPECT_EQ(s.marker(first)->end, 100);  // end never before start
  EXPECT_EQ(s.marker(first)->ruler, 1);
  s.markers[0].number = 7;
  s.add_marker("b", MarkerKind::Selection, 500, 900);
  // back() is the marker just added because its start, 500, is the latest. Markers are kept sorted
  // by start, so an index taken before an add may name another marker afterwards; ids stay valid.
  s.markers.back().number = 3;
  const auto third = s.add_marker("c", MarkerKind::None, 200, 300);
  EXPECT_EQ(s.marker(third)->number, 8U);  // the highest number, also when it lies earlier
  EXPECT_EQ(s.marker(third)->end, 300);

  // Equal starts keep their order; an earlier start goes first.
  s.add_marker("d", MarkerKind::Marker, 100, 100);
  s.add_marker("e", MarkerKind::Marker, -5, -5);
  std::vector<std::string> names;
  for (const auto& m : s.markers) names.push_back(m.name);
  EXPECT_EQ(names, (std::vector<std::string>{"e", "a", "d", "c", "b"}));

  Session renumber;
  for (int i = 0; i < 3; ++i) renumber.add_marker("m", MarkerKind::Marker, i, i);
  renumber.markers[2].number = 5;
  // The new number is one above the highest still present: with 1 and 2 left it is 3. The removed
  // marker's 5 is not remembered.
  renumber.markers.erase(renumber.markers.begin() + 2);
  EXPECT_EQ(renumber.marker(renumber.add_marker("n", MarkerKind::Marker, 0, 0))->number, 3U);

  Session top;
  top.add_marker("x", MarkerKind::Marker, 0, 0);
  // The number cannot go above the 32-bit maximum, so the next marker repeats it instead of
  // wrapping to 0.
  top.markers[0].number = std::numeric_limits<std::uint32_t>::max();
  EXPECT_EQ(top.marker(top.add_marker("y", MarkerKind::Marker, 0, 0))->number,
            std::numeric_limits<std::uint32_t>::max());
}

TEST(SessionText, TruncateCharsAndExtensions) {
  using davud_model::session::is_session_extension;
  using davud_model::session::truncate_chars;
  std::string name;
  for (int i = 0; i < 300; ++i) name += (i % 3 == 0) ? "\xc3\xa9" : "a";  // é every third character
  truncate_chars(name, 256);
  EXPECT_EQ(davud_model::session::count_chars(name), 256U);
  // The literal is split because a hex escape takes in all hex digits that follow it; joined up,
  // the two letters would become part of the escape.
  EXPECT_TRUE(name.starts_with("\xc3\xa9" "aa"));
  std::string empty_me = "abc";
  truncate_chars(empty_me, 0);
  EXPECT_EQ(empty_me, "");
  // Two characters of three bytes each. A limit of 5 would cut this if it counted bytes, which are
  // 6.
  std::string short_text = "\xe2\x82\xac\xe2\x82\xac";
  truncate_chars(short_text, 5);
  EXPECT_EQ(short_text, "\xe2\x82\xac\xe2\x82\xac");
  truncate_chars(short_text, 1);
  EXPECT_EQ(short_text, "\xe2\x82\xac");

  struct Fit {
    const char* base;
    const char* suffix;
    std::size_t max;
    const char* made;
  };
  // The suffix is kept and the base gives way: ".L" within 6 leaves 4 characters, "abcd". When the
  // suffix alone exceeds the limit, the base disappears and the suffix is cut too, as in "-Str".
  for (const Fit& fit : {Fit{"Bass", "-reverse", 256, "Bass-reverse"}, Fit{"abcdef", ".L", 6, "abcd.L"},
                         Fit{"ab\xc3\xa9\xc3\xa9", "_gain", 8, "ab\xc3\xa9_gain"}, Fit{"abc", "-Stretch", 4, "-Str"},
                         Fit{"", " 1", 64, " 1"}, Fit{"abc", "", 2, "ab"}}) {
    EXPECT_EQ(davud_model::session::fit_with_suffix(fit.base, fit.suffix, fit.max), fit.made) << fit.base << fit.suffix;
  }

  // The extension is compared whole, without its dot and regardless of case.
  EXPECT_TRUE(is_session_extension("KLX"));
  EXPECT_TRUE(is_session_extension("kElX"));
  EXPECT_FALSE(is_session_extension("kelxz"));
  EXPECT_FALSE(is_session_extension(".kelx"));
  EXPECT_FALSE(is_session_extension(""));
}

TEST(SessionAutoName, GeneratedNames) {
  // With zeros at 1 the number 7 is written as 07; with zeros at 0 it stands alone.
  davud_model::session::AutoName scheme{"Take ", 7, 1, "", 99};
  EXPECT_EQ(scheme.generated(), "Take 07");
  scheme.suffix = " (L)";
  scheme.zeros = 0;
  EXPECT_EQ(scheme.generated(), "Take 7 (L)");
  scheme.number = kMaxU64;
  scheme.advance();
  EXPECT_EQ(scheme.number, kMaxU64);
}

}  // namespace session_test_detail
