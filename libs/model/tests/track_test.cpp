// Tracks: construction, kinds, channels, versions, automation lanes,
// articulations and the JSON forms of tracks, versions and articulations.

#include <gtest/gtest.h>

#include <limits>
#include <string>
#include <vector>

#include "davud/model/track.h"

namespace track_test {

using davud_model::ClipId;
using davud_model::SourceId;
using davud_model::TrackId;
using davud_model::automation::AutoParam;
using davud_model::clip::Clip;
using davud_model::mixer::ChannelFormat;
using davud_model::track::Articulation;
using davud_model::track::Clipset;
using davud_model::track::from_id;
using davud_model::track::Track;
using davud_model::track::TrackHeight;
using davud_model::track::TrackKind;

// Largest clip position, used to build a clip whose start plus length does not fit in 64 bits.
constexpr std::int64_t kMax = std::numeric_limits<std::int64_t>::max();

// Compact text has no layout whitespace, so the tests can compare exact prefixes and suffixes and
// cut pieces out of it by plain text search.
template <class T>
std::string compact(const T& value) {
  return davud_json::to_text(value, davud_json::Layout::Compact);
}

// Reads the text as a T and gives back only the error message. A read that succeeds yields
// "(read)", so a bad input that is wrongly accepted shows up as a text mismatch, and error() is
// not called on a result that holds a value, which would be undefined.
template <class T>
std::string error_of(std::string_view text) {
  const auto value = davud_json::from_text<T>(text);
  return value ? std::string("(read)") : value.error().message;
}

// Clips from here differ only in id, start and length, the values that the end, sort and lookup
// checks depend on.
Clip clip_at(std::uint64_t id, std::int64_t start, std::int64_t length) {
  return Clip::audio(ClipId{id}, "c", SourceId{1}, 0, start, length);
}

// Creates one track of each listed kind and checks both what depends on the kind (format, view,
// timebase) and what is the same for all of them.
TEST(TrackCreate, DefaultsByKind) {
  // The format asked for and the format expected are separate columns because create() may not
  // keep what it was given.
  struct Case {
    TrackKind kind;
    ChannelFormat asked;
    ChannelFormat format;
    std::string view;
    bool ticks;
  };
  // Midi is the row where the two formats differ: stereo is asked for and mono comes out. Midi and
  // Instrument are also the two rows that start on the ticks timebase and in the notes view.
  for (const Case& c : std::vector<Case>{
           {TrackKind::Audio, ChannelFormat::stereo(), ChannelFormat::stereo(), "waveform", false},
           {TrackKind::Video, ChannelFormat::mono(), ChannelFormat::mono(), "waveform", false},
           {TrackKind::Midi, ChannelFormat::stereo(), ChannelFormat::mono(), "notes", true},
           {TrackKind::Instrument, ChannelFormat::stereo(), ChannelFormat::stereo(), "notes", true},
           {TrackKind::Aux, ChannelFormat::stereo(), ChannelFormat::stereo(), "volume", false},
           {TrackKind::Master, ChannelFormat::stereo(), ChannelFormat::stereo(), "volume", false},
           {TrackKind::Vca, ChannelFormat::mono(), ChannelFormat::mono(), "volume", false},
           {TrackKind::Folder, ChannelFormat::ambisonics(1), ChannelFormat::ambisonics(1), "volume", false},
       }) {
    const Track t = Track::create(TrackId{4}, "Bass", c.kind, c.asked, {1, 2, 3});
    EXPECT_EQ(t.format, c.format) << davud_model::track::name(c.kind);
    // The mixer is compared with one built from the resulting format, not the requested one, so a
    // Midi track asked for as stereo must also get a mono mixer.
    EXPECT_EQ(t.mixer, davud_model::mixer::Mixer::create(c.format)) << davud_model::track::name(c.kind);
    EXPECT_EQ(t.view, c.view);
    EXPECT_EQ(t.ticks_timebase, c.ticks);
    EXPECT_EQ(t.height, TrackHeight::custom(76));
    // Has to stop the test on failure, since the next line indexes the first version.
    ASSERT_EQ(t.clipsets.size(), 1U);
    EXPECT_EQ(t.clipsets[0], Clipset::create("Bass"));
    EXPECT_EQ(t.active_clipset, 0U);
    EXPECT_TRUE(t.automation.empty());
    EXPECT_TRUE(t.folder_open);
    EXPECT_FALSE(t.hidden || t.inactive || t.frozen || t.pinned || t.mpe);
    // These are optional values, so the check is that none of them is set, not that they hold zero
    // or an empty string.
    EXPECT_FALSE(t.note_color || t.note_size || t.folder || t.instrument || t.stretch_mode);
    EXPECT_TRUE(t.articulations.empty());
    EXPECT_EQ(t.id, TrackId{4});
    EXPECT_EQ(t.color, (davud_model::Rgb{1, 2, 3}));
  }
}

// Covers two lookups that depend on the kind: turning a typed id into a kind, and deriving the
// channel count and the split rule from kind and format.
TEST(TrackKinds, IdsAndChannels) {
  struct Case {
    std::string id;
    std::optional<TrackKind> kind;
  };
  // Matching ignores case and takes a short id or, for several kinds, a longer form such as "aux
  // track". It is otherwise exact: "instrument" is known but "instrument track" is not, and a
  // leading or trailing space or an underscore gives no kind.
  for (const Case& c : std::vector<Case>{{"audio", TrackKind::Audio},       {"Audio", TrackKind::Audio},
                                         {"AUDIO TRACK", TrackKind::Audio}, {"aux track", TrackKind::Aux},
                                         {"Master", TrackKind::Master},     {"MIDI Track", TrackKind::Midi},
                                         {"instrument", TrackKind::Instrument}, {"vca", TrackKind::Vca},
                                         {"Folder Track", TrackKind::Folder}, {"video track", TrackKind::Video},
                                         {"instrument track", std::nullopt}, {" audio", std::nullopt},
                                         {"audio ", std::nullopt},            {"audio_track", std::nullopt},
                                         {"", std::nullopt},                  {"bus", std::nullopt}}) {
    // The quotes in the failure message make leading and trailing spaces and the empty id visible.
    EXPECT_EQ(from_id<TrackKind>(c.id), c.kind) << "'" << c.id << "'";
  }

  struct ChannelCase {
    TrackKind kind;
    ChannelFormat format;
    std::uint32_t channels;
    bool splits;
  };
  // Only Audio rows with more than one channel are expected to split: a 16-channel Aux and a
  // stereo Instrument do not, nor does a mono Audio track. First-order ambisonics has (1 + 1)
  // squared = 4 channels. The Midi row asks for stereo but reports 1 channel, because create() has
  // already made the track mono.
  for (const ChannelCase& c : std::vector<ChannelCase>{
           {TrackKind::Audio, ChannelFormat::mono(), 1, false},
           {TrackKind::Audio, ChannelFormat::stereo(), 2, true},
           {TrackKind::Audio, ChannelFormat{ChannelFormat::Kind::Surround51, 0}, 6, true},
           {TrackKind::Audio, ChannelFormat::ambisonics(1), 4, true},
           {TrackKind::Aux, ChannelFormat{ChannelFormat::Kind::Spatial916, 0}, 16, false},
           {TrackKind::Instrument, ChannelFormat::stereo(), 2, false},
           {TrackKind::Midi, ChannelFormat::stereo(), 1, false},
       }) {
    const Track t = Track::create(TrackId{1}, "t", c.kind, c.format, {});
    EXPECT_EQ(t.channels(), c.channels) << c.format.name();
    EXPECT_EQ(t.splits_into_mono(), c.splits) << c.format.name();
  }
}

// Follows one list of clips through its end, its sort order, a change made after copying, and its
// use as a track's active version.
TEST(TrackVersions, EndSortAndActiveClips) {
  struct EndCase {
    std::vector<Clip> clips;
    std::int64_t end;
  };
  // The end is the largest start plus length, not the end of the last clip in the list: 0 + 10
  // beats 5 + 2 in either order. No clips gives 0, but a negative end stays negative, as -100 + 20
  // = -80 shows. A start of kMax - 5 with length 100 would overflow, so the result stops at kMax.
  for (const EndCase& c : std::vector<EndCase>{{{}, 0},
                                               {{clip_at(1, 100, 50)}, 150},
                                               {{clip_at(1, 0, 10), clip_at(2, 5, 2)}, 10},
                                               {{clip_at(2, 5, 2), clip_at(1, 0, 10)}, 10},
                                               {{clip_at(1, -100, 20)}, -80},
                                               {{clip_at(1, kMax - 5, 100)}, kMax}}) {
    Clipset version = Clipset::create("v");
    for (const Clip& clip : c.clips) version.clips.push_back(clip);
    EXPECT_EQ(version.end(), c.end);
  }

  Clipset version = Clipset::create("v");
  // The clips go in unsorted, with two ties on start: ids 9 and 3 at 10, and ids 1 and the largest
  // 64-bit id at 0.
  for (const Clip& clip : {clip_at(9, 10, 1), clip_at(3, 10, 1), clip_at(7, -5, 1), clip_at(1, 0, 1),
                           clip_at(std::numeric_limits<std::uint64_t>::max(), 0, 1)}) {
    version.clips.push_back(clip);
  }
  version.sort();
  std::vector<std::uint64_t> order;
  for (const Clip& clip : version.clips) order.push_back(clip.id.value);
  // Sorted by start, then by id within a tie, which puts 3 before 9 although 9 was added first.
  // The largest id must come after 1, so ids have to compare as unsigned; read as signed it would
  // be -1 and go first.
  EXPECT_EQ(order, (std::vector<std::uint64_t>{7, 1, std::numeric_limits<std::uint64_t>::max(), 3, 9}));

  // Taken before the edit, so that the change made through clip_mut() can be checked against a
  // copy. clip_mut() has to give this version its own list before it returns a pointer into it.
  const Clipset shared = version;
  Clip* found = version.clip_mut(ClipId{3});
  ASSERT_NE(found, nullptr);
  // After the sort, id 3 sits at index 3, which is why the checks below look at clips[3] in both
  // versions.
  found->muted = true;
  EXPECT_FALSE(shared.clips[3].muted);  // the copy that shared the list is untouched
  EXPECT_TRUE(version.clips[3].muted);
  // An id that is not in the list gives a null pointer, so callers must test the result before
  // using it.
  EXPECT_EQ(version.clip_mut(ClipId{4}), nullptr);

  Track t = Track::create(TrackId{1}, "t", TrackKind::Audio, ChannelFormat::stereo(), {});
  // The track already has the empty version made by create() at index 0, so this one lands at
  // index 1 and becomes visible only when active_clipset changes.
  t.clipsets.push_back(version);
  EXPECT_TRUE(t.clips().empty());
  t.active_clipset = 1;
  EXPECT_EQ(t.clips().size(), 5U);
  // An index past the last version is a state the track must tolerate: clips() gives an empty list
  // and active() gives null.
  t.active_clipset = 2;  // equal to the number of versions
  EXPECT_TRUE(t.clips().empty());
  EXPECT_EQ(t.active(), nullptr);
}

// lane() only looks and returns null when there is no such lane, while lane_mut() adds the lane if
// it is missing.
TEST(TrackLanes, FindAndAdd) {
  Track t = Track::create(TrackId{1}, "t", TrackKind::Audio, ChannelFormat::stereo(), {});
  EXPECT_EQ(t.lane(AutoParam::volume()), nullptr);
  auto& added = t.lane_mut(AutoParam::send_level(0));
  EXPECT_TRUE(added.enabled);
  EXPECT_TRUE(added.points.empty());
  added.set_point(0, -6.0F);
  // Asking again for the same parameter must find the lane added above. The list stays at one
  // lane, and that lane now holds the points at 0 and 10.
  t.lane_mut(AutoParam::send_level(0)).set_point(10, -3.0F);
  EXPECT_EQ(t.automation.size(), 1U);
  EXPECT_EQ(t.lane(AutoParam::send_level(0))->points.size(), 2U);
  // Each of these three calls adds a lane, bringing the total from 1 to 4. The send number is part
  // of the identity, and plug-in parameter names are case-sensitive, so "Gain" and "gain" get
  // separate lanes.
  t.lane_mut(AutoParam::send_level(1));
  t.lane_mut(AutoParam::plugin(2, "Gain"));
  t.lane_mut(AutoParam::plugin(2, "gain"));
  EXPECT_EQ(t.automation.size(), 4U);
  // Created by lane_mut() alone, so the lane exists without points. The two lookups after it
  // differ from existing lanes only in the plug-in number or the kind of send parameter, and must
  // find nothing.
  EXPECT_TRUE(t.lane(AutoParam::send_level(1))->points.empty());
  EXPECT_EQ(t.lane(AutoParam::plugin(3, "Gain")), nullptr);
  EXPECT_EQ(t.lane(AutoParam::send_pan(0)), nullptr);

  // A lane changed through a copy leaves the original's lane alone.
  const Track before = t;
  // Adds a third point through t only. The copy must still count 2 points afterwards, so
  // lane_mut() may not write into storage that the copy still uses.
  t.lane_mut(AutoParam::send_level(0)).set_point(20, 0.0F);
  EXPECT_EQ(before.lane(AutoParam::send_level(0))->points.size(), 2U);
  EXPECT_EQ(t.lane(AutoParam::send_level(0))->points.size(), 3U);
}

// Every field away from its default, so that a dropped or swapped field shows.
Track full_track() {
  // A new field on Track needs a non-default value here too, or the round-trip test cannot notice
  // that it is lost.
  Track t = Track::create(TrackId{3}, "Lead", TrackKind::Instrument, ChannelFormat::stereo(), {10, 20, 30});
  t.height = TrackHeight::fit(300);
  Clip riff = clip_at(8, 480, 960);
  riff.fade_in = {10, davud_model::clip::FadeShape::SCurve, 0.25F};
  t.clipsets[0].clips.push_back(riff);
  t.clipsets.push_back(Clipset::create("Take 2"));
  // The clip is in version 0 while version 1 is active, so the clip list and the index are both
  // away from what create() gives.
  t.active_clipset = 1;
  t.mixer.volume_db = -2.5F;
  t.lane_mut(AutoParam::pan(1)).put(100, 0.5F, -0.5F);
  t.view = "send_a_level";
  t.hidden = t.inactive = t.frozen = true;
  // The line break checks that the text is escaped on writing and restored on reading.
  t.comments = "note\nline";
  t.note_color = davud_model::Rgb{255, 255, 0};
  // 12.5 has an exact binary form, so the tests can expect precisely "12.5" in the text.
  t.note_size = 12.5F;
  t.folder = TrackId{99};
  t.folder_open = false;
  t.instrument = davud_model::mixer::Insert::create("sampler");
  // Instrument tracks start with this set to true, so false is the changed value here.
  t.ticks_timebase = false;
  t.stretch_mode = "rhythmic";
  t.pinned = true;
  t.mpe = true;
  t.articulations = {{"legato", 24}, {"staccato", 25}};
  return t;
}

// Unset values are written in two ways. note_color, note_size, mpe and articulations are left out
// altogether, while folder, instrument and stretch_mode are written as null. The mixer's contents
// lie between the two checked pieces and are not compared here.
TEST(TrackJson, NewTrackLeavesOutUnsetKeys) {
  const std::string text = compact(Track::create(TrackId{7}, "Gtr", TrackKind::Audio, ChannelFormat::stereo(), {9, 8, 7}));
  EXPECT_TRUE(text.starts_with(R"({"id":7,"name":"Gtr","kind":"Audio","format":"Stereo","color":[9,8,7],)"
                               R"("height":{"Custom":76},"clipsets":[{"name":"Gtr","clips":[]}],"active_clipset":0,"mixer":{)"))
      << text;
  EXPECT_TRUE(text.ends_with(R"(},"automation":[],"view":"waveform","hidden":false,"inactive":false,"frozen":false,)"
                             R"("comments":"","folder":null,"folder_open":true,"instrument":null,"ticks_timebase":false,)"
                             R"("stretch_mode":null,"pinned":false})"))
      << text;
}

// Checks the keys that a new track leaves out in their places among the others, then reads both
// layouts back and compares whole tracks.
TEST(TrackJson, EveryFieldRoundTrips) {
  const Track t = full_track();
  const std::string text = compact(t);
  EXPECT_NE(text.find(R"("comments":"note\nline","note_color":[255,255,0],"note_size":12.5,"folder":99,)"
                      R"("folder_open":false,"instrument":{)"),
            std::string::npos)
      << text;
  EXPECT_TRUE(text.ends_with(R"("ticks_timebase":false,"stretch_mode":"rhythmic","pinned":true,"mpe":true,)"
                             R"("articulations":[{"name":"legato","key":24},{"name":"staccato","key":25}]})"))
      << text;
  // The result of the read is compared directly with the track. A failed read holds an error and
  // so compares unequal, which makes a separate success check unnecessary.
  EXPECT_EQ(davud_json::from_text<Track>(text), t);
  EXPECT_EQ(davud_json::from_text<Track>(davud_json::to_text(t)), t);

  Track unset_size = t;
  // JSON has no NaN, so a size of NaN has to come back as unset and not fail the read.
  unset_size.note_size = std::numeric_limits<float>::quiet_NaN();
  const auto back = davud_json::from_text<Track>(compact(unset_size));
  ASSERT_TRUE(back);
  EXPECT_FALSE(back->note_size);
}

// Checks what a reader accepts beyond the written form: missing optional keys, older or unknown
// keys, and plain arrays of values.
TEST(TrackJson, ReadingDefaultsAliasesAndArrays) {
  const Track plain = Track::create(TrackId{1}, "a", TrackKind::Audio, ChannelFormat::mono(), {0, 0, 0});
  const std::string mixer = compact(plain.mixer);
  // The eleven keys an object must have. Everything after view may be missing and then takes the
  // value create() gives an Audio track, including folder_open being true.
  const std::string required = R"("id":1,"name":"a","kind":"Audio","format":"Mono","color":[0,0,0],)"
                               R"("height":{"Custom":76},"clipsets":[{"name":"a","clips":[]}],"active_clipset":0,)"
                               R"("mixer":)" + mixer + R"(,"automation":[],"view":"waveform")";
  const auto minimal = davud_json::from_text<Track>("{" + required + "}");
  ASSERT_TRUE(minimal) << minimal.error().text();
  EXPECT_EQ(*minimal, plain);

  // playlists and active_playlist stand in for clipsets and active_clipset, keys may come in any
  // order, and an unknown key is skipped with its nested value. Index 3 is kept although there is
  // only one version, so reading does not check it against the list. The whole number 9 is
  // accepted for the float note_size.
  const auto aliases = davud_json::from_text<Track>(
      R"({"playlists":[{"name":"p","clips":[]}],"active_playlist":3,"unknown":{"x":[1]},"id":1,"name":"a","kind":"Audio",)"
      R"("format":"Mono","color":[0,0,0],"height":"Size3","mixer":)" + mixer +
      R"(,"automation":[],"view":"v","note_color":null,"note_size":9,"instrument":null,"mpe":true})");
  ASSERT_TRUE(aliases) << aliases.error().text();
  EXPECT_EQ(aliases->clipsets[0].name, "p");
  EXPECT_EQ(aliases->active_clipset, 3U);
  EXPECT_EQ(aliases->height, TrackHeight::size(3));
  EXPECT_EQ(aliases->note_size, 9.0F);
  EXPECT_TRUE(aliases->mpe);

  // The array form gives the values by position, in the order the keys are written. Stopping after
  // view is allowed, and the remaining fields take their defaults.
  const std::string values = R"(1,"a","Audio","Mono",[0,0,0],{"Custom":76},[{"name":"a","clips":[]}],0,)" + mixer +
                             R"(,[],"waveform")";
  EXPECT_EQ(davud_json::from_text<Track>("[" + values + "]"), plain);
  const Track full = full_track();
  // All 25 values by position. An array has no names to skip by, so the values an object may leave
  // out need their slots filled here to reach the later ones. The two articulations mix the array
  // and object forms, which may stand side by side.
  const std::string full_values =
      R"(3,"Lead","Instrument","Stereo",[10,20,30],)" + compact(full.height) + "," + compact(full.clipsets) + ",1," +
      compact(full.mixer) + "," + compact(full.automation) +
      R"(,"send_a_level",true,true,true,"note\nline",[255,255,0],12.5,99,false,)" + compact(*full.instrument) +
      R"(,false,"rhythmic",true,true,[["legato",24],{"key":25,"name":"staccato"}])";
  EXPECT_EQ(davud_json::from_text<Track>("[" + full_values + "]"), full);
}

TEST(TrackJson, BadTracksGiveTheirErrors) {
  const Track plain = Track::create(TrackId{1}, "a", TrackKind::Audio, ChannelFormat::mono(), {0, 0, 0});
  const std::string good = compact(plain);
  // Makes one bad text from the good one by replacing the first match. If the writer changes and
  // the piece is no longer found, the check reports it instead of testing an unchanged text. It is
  // an EXPECT because a fatal assertion cannot be used in a lambda that returns a value.
  auto with = [&](std::string_view from, std::string_view to) {
    std::string text = good;
    const auto at = text.find(from);
    EXPECT_NE(at, std::string::npos) << from;
    if (at != std::string::npos) text.replace(at, from.size(), to);
    return text;
  };
  struct Case {
    std::string text;
    std::string error;
  };
  // An alias and its real name count as the same field, so giving both is a duplicate, reported
  // under the real name. Kinds must match exactly here: "audio" is refused although from_id()
  // accepts it. The array row has 10 values, one short of the eleven required, yet its message
  // names the full 25.
  for (const Case& c : std::vector<Case>{
           {with(R"(,"view":"waveform")", ""), "missing field `view`"},
           {with(R"("height":{"Custom":76},)", ""), "missing field `height`"},
           {with(R"("id":1,)", ""), "missing field `id`"},
           {with(R"("hidden":false)", R"("hidden":false,"hidden":true)"), "duplicate field `hidden`"},
           {with(R"("active_clipset":0)", R"("active_clipset":0,"active_playlist":0)"), "duplicate field `active_clipset`"},
           {with(R"("clipsets":)", R"("playlists":[],"clipsets":)"), "duplicate field `clipsets`"},
           {with(R"("kind":"Audio")", R"("kind":"audio")"),
            "unknown variant `audio`, expected one of `Audio`, `Aux`, `Master`, `Midi`, `Instrument`, `Vca`, "
            "`Folder`, `Video`"},
           {with(R"("kind":"Audio")", R"("kind":"audio track")"),
            "unknown variant `audio track`, expected one of `Audio`, `Aux`, `Master`, `Midi`, `Instrument`, `Vca`, "
            "`Folder`, `Video`"},
           {with(R"("color":[0,0,0])", R"("color":[0,0,256])"), "invalid value: integer `256`, expected u8"},
           {with(R"("color":[0,0,0])", R"("color":[0,0])"), "invalid length 2, expected an array of length 3"},
           {with(R"("active_clipset":0)", R"("active_clipset":-1)"), "invalid value: integer `-1`, expected u64"},
           {with(R"("folder":null)", R"("folder":1.5)"), "invalid type: floating point `1.5`, expected u64"},
           {with(R"("folder_open":true)", R"("folder_open":1)"), "invalid type: integer `1`, expected a boolean"},
           {with(R"("instrument":null)", R"("instrument":null,"articulations":[{"name":"x","key":300}])"),
            "invalid value: integer `300`, expected u8"},
           {R"([1,"a","Audio","Mono",[0,0,0],"Size1",[],0,)" + compact(plain.mixer) + ",[]]",
            "invalid length 10, expected struct Track with 25 elements"},
           {R"("track")", "invalid type: string \"track\", expected struct Track"},
       }) {
    EXPECT_EQ(error_of<Track>(c.text), c.error) << c.text;
  }
  // A kind may also be written as an object with its name as the key and null as the value.
  const auto kind = davud_json::from_text<TrackKind>(R"({"Vca":null})");
  EXPECT_EQ(kind, TrackKind::Vca);
}

// Applies the same reading rules to the two smaller types: objects in any key order, arrays by
// position, unknown keys skipped.
TEST(TrackJson, VersionsAndArticulations) {
  Clipset version = Clipset::create("v");
  version.clips.push_back(clip_at(2, 0, 10));
  EXPECT_EQ(davud_json::from_text<Clipset>(compact(version)), version);
  EXPECT_EQ(davud_json::from_text<Clipset>(R"(["v",[]])"), Clipset::create("v"));
  EXPECT_EQ(davud_json::from_text<Clipset>(R"({"clips":[],"extra":1,"name":"v"})"), Clipset::create("v"));
  EXPECT_EQ(compact(Articulation{"pizz", 30}), R"({"name":"pizz","key":30})");
  EXPECT_EQ(davud_json::from_text<Articulation>(R"(["pizz",30])"), (Articulation{"pizz", 30}));
  EXPECT_EQ(davud_json::from_text<Articulation>(R"({"key":30,"name":"pizz","x":null})"), (Articulation{"pizz", 30}));

  struct Case {
    std::string text;
    std::string error;
  };
  // Both fields are required, in either form. A repeated key is an error; the second value does
  // not replace the first.
  for (const Case& c : std::vector<Case>{
           {R"({"name":"v"})", "missing field `clips`"},
           {R"({"clips":[]})", "missing field `name`"},
           {R"({"name":"v","clips":[],"name":"w"})", "duplicate field `name`"},
           {R"(["v"])", "invalid length 1, expected struct Clipset with 2 elements"},
           {"3", "invalid type: integer `3`, expected struct Clipset"},
       }) {
    EXPECT_EQ(error_of<Clipset>(c.text), c.error) << c.text;
  }
  // The key must fit in 8 bits, so 256 is the first value refused. Null is not read as an empty
  // articulation.
  for (const Case& c : std::vector<Case>{
           {R"({"name":"x"})", "missing field `key`"},
           {R"({"name":"x","key":1,"key":2})", "duplicate field `key`"},
           {R"({"name":"x","key":256})", "invalid value: integer `256`, expected u8"},
           {R"(["x"])", "invalid length 1, expected struct Articulation with 2 elements"},
           {"null", "invalid type: null, expected struct Articulation"},
       }) {
    EXPECT_EQ(error_of<Articulation>(c.text), c.error) << c.text;
  }
}

}  // namespace track_test
