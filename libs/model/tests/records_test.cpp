// The track, clip, automation, retime, mixer and band records as far as the
// session document holds them.

#include <gtest/gtest.h>

#include <limits>
#include <string>

#include "davud/midi/sequence_json.h"
#include "davud/model/band.h"
#include "davud/model/track.h"

namespace records_test_detail {

using davud_model::ClipId;
using davud_model::SourceId;
using davud_model::TrackId;
using davud_model::automation::AutomationLane;
using davud_model::automation::AutomationPoint;
using davud_model::automation::AutoParam;
using davud_model::clip::Clip;
using davud_model::clip::ClipContent;
using davud_model::mixer::ChannelFormat;
using davud_model::track::Track;
using davud_model::track::TrackHeight;
using davud_model::track::TrackKind;

// Pins the stored form of the session's records with literal JSON. Records are built or read from
// text, written in compact form and compared, so a changed key, key order, default or error
// message breaks a test. Reads also try shortened and array forms and second names for a key.
// Other checks give records numbers outside their limits and look at what the repair leaves; 2^40,
// in both directions, is the bound for clip and note positions there.
constexpr std::int64_t kLimit = std::int64_t{1} << 40;

template <class T>
std::string compact(const T& value) {
  return davud_json::to_text(value, davud_json::Layout::Compact);
}

template <class T>
std::string error_of(std::string_view text) {
  const auto value = davud_json::from_text<T>(text);
  // A read that succeeds by surprise gives `(read)`, which matches no expected message, so the
  // test fails rather than asking a good result for its error.
  return value ? std::string("(read)") : value.error().message;
}

TEST(TrackRecord, CreateAndJson) {
  // Stereo is asked for, but a Midi track is made mono, and its mixer follows with one pan value.
  // The Instrument track below keeps the stereo format.
  const Track midi = Track::create(TrackId{4}, "Bass", TrackKind::Midi, ChannelFormat::stereo(), {1, 2, 3});
  EXPECT_EQ(midi.format, ChannelFormat::mono());
  EXPECT_EQ(midi.mixer.pan, std::vector<float>{0.0F});
  EXPECT_EQ(midi.view, "notes");
  ASSERT_EQ(midi.clipsets.size(), 1U);
  EXPECT_EQ(midi.clipsets[0].name, "Bass");
  EXPECT_EQ(Track::create(TrackId{1}, "k", TrackKind::Instrument, ChannelFormat::stereo(), {}).format,
            ChannelFormat::stereo());

  const Track audio = Track::create(TrackId{7}, "Gtr", TrackKind::Audio, ChannelFormat::stereo(), {9, 8, 7});
  // Writes the record out in full so that key order and defaults are fixed, among them the
  // `waveform` view and a custom height of 76. The mixer has no `channel` or `curve_eq` key
  // because those hold their defaults.
  EXPECT_EQ(compact(audio),
            R"({"id":7,"name":"Gtr","kind":"Audio","format":"Stereo","color":[9,8,7],"height":{"Custom":76},)"
            R"("clipsets":[{"name":"Gtr","clips":[]}],)"
            R"("active_clipset":0,"mixer":{"volume_db":0.0,"pan":[-1.0,1.0],"mute":false,"solo":false,"solo_safe":false,)"
            R"("phase_invert":false,"input":"None","output":"Main","inserts":[null,null,null,null,null,null,null,null,null,null],)"
            R"("sends":[null,null,null,null,null,null,null,null,null,null],"automation_mode":"Read","trim_db":0.0,"vca":null,)"
            R"("surround":null},"automation":[],)"
            R"("view":"waveform","hidden":false,"inactive":false,"frozen":false,"comments":"","folder":null,)"
            R"("folder_open":true,"instrument":null,"ticks_timebase":false,"stretch_mode":null,"pinned":false})");
  EXPECT_EQ(davud_json::from_text<Track>(compact(audio)), audio);
}

TEST(TrackRecord, Reading) {
  const std::string base = R"("id":1,"name":"a","kind":"Audio","format":"Mono","color":[0,0,0],"height":"Size1","active_clipset":0,)"
                           R"("mixer":{"volume_db":0,"pan":[],"mute":false,"solo":false,"input":"None","output":"Main","inserts":[],"sends":[],"automation_mode":"Read"},)"
                           R"("automation":[],"view":"v")";
  const auto track = davud_json::from_text<Track>("{" + base + R"(,"clipsets":[]})");
  ASSERT_TRUE(track) << track.error().text();
  // `folder_open` is true when the key is missing, whereas `hidden` is false.
  EXPECT_TRUE(track->folder_open);
  EXPECT_FALSE(track->hidden);
  const auto playlists = davud_json::from_text<Track>(
      R"({"id":1,"name":"a","kind":"Audio","format":"Mono","color":[0,0,0],"playlists":[{"name":"p","clips":[]}],)"
      R"("active_playlist":3,"mixer":{"volume_db":0,"pan":[],"mute":false,"solo":false,"input":"None","output":"Main","inserts":[],"sends":[],"automation_mode":"Read"},)"
      R"("automation":[],"view":"v","height":"Size3","pinned":true})");
  ASSERT_TRUE(playlists) << playlists.error().text();
  EXPECT_EQ(playlists->clipsets[0].name, "p");
  // `playlists` and `active_playlist` are second names for the clipset keys. The index 3 is kept
  // although there is one clipset, so reading does not check it against the list.
  EXPECT_EQ(playlists->active_clipset, 3U);
  // Both names fill the same field, so having both is a duplicate, reported under the main name.
  EXPECT_EQ(error_of<Track>("{" + base + R"(,"clipsets":[],"playlists":[]})"), "duplicate field `clipsets`");
  std::string without_view = "{" + base + R"(,"clipsets":[]})";
  // The comma, the quoted key, the colon and the quoted value make 1 + 6 + 1 + 3 = 11 characters.
  without_view.erase(without_view.find(R"(,"view":"v")"), 11);
  EXPECT_EQ(error_of<Track>(without_view), "missing field `view`");
  std::string lower = "{" + base + R"(,"clipsets":[]})";
  lower.replace(lower.find("\"Audio\""), 7, "\"audio\"");
  EXPECT_TRUE(error_of<Track>(lower).starts_with("unknown variant `audio`")) << error_of<Track>(lower);
}

TEST(TrackRecord, HeightForms) {
  for (const TrackHeight& h : {TrackHeight::size(1), TrackHeight::size(7), TrackHeight::custom(76),
                               TrackHeight::fit(312)}) {
    EXPECT_EQ(davud_json::from_text<TrackHeight>(compact(h)), h) << compact(h);
  }
  // A numbered size is a plain string, and a custom height is an object with one key that holds
  // the number. On reading, a size may also be an object holding null, but a bare number, a
  // lower-case name or a custom height of 70000 is refused.
  EXPECT_EQ(compact(TrackHeight::size(4)), R"("Size4")");
  EXPECT_EQ(compact(TrackHeight::custom(76)), R"({"Custom":76})");
  EXPECT_EQ(davud_json::from_text<TrackHeight>(R"({"Size5":null})"), TrackHeight::size(5));
  EXPECT_FALSE(davud_json::from_text<TrackHeight>("88"));
  EXPECT_FALSE(davud_json::from_text<TrackHeight>(R"("size4")"));
  EXPECT_FALSE(davud_json::from_text<TrackHeight>(R"({"Custom":70000})"));
}

TEST(ClipRecord, JsonForms) {
  Clip c;
  c.id = ClipId{5};
  c.name = "c";
  c.start = -10;
  c.length = 20;
  c.content = davud_model::clip::AudioContent{SourceId{3}, 7};
  EXPECT_EQ(compact(c),
            R"({"id":5,"name":"c","start":-10,"length":20,"content":{"Audio":{"source":3,"offset":7}},"gain_db":0.0,)"
            R"("gain_env":[],"fade_in":{"len":0,"shape":"EqualPower","curvature":0.0},"fade_out":{"len":0,)"
            R"("shape":"EqualPower","curvature":0.0},"muted":false,"edit_locked":false,"time_locked":false,"rating":0,)"
            R"("snap_point":0,"color":null,"auto_name":null,"stretch":1.0,"group":null,"loop_id":null})");
  EXPECT_EQ(davud_json::from_text<Clip>(compact(c)), c);
  // By position the five leading fields are enough; the rest take their defaults, and the inner
  // content may be an array as well.
  EXPECT_EQ(davud_json::from_text<Clip>(R"([5,"c",-10,20,{"Audio":[3,7]}])"), c);
  EXPECT_EQ(davud_json::from_text<Clip>(
                R"({"comment":"x","id":5,"name":"c","start":-10,"length":20,"content":{"Audio":{"offset":7,"source":3}},"gain_db":0})"),
            c);
  // `content` is the fifth field and has no default, so an array has to reach it.
  EXPECT_EQ(error_of<Clip>(R"([5,"c",-10,20])"), "invalid length 4, expected struct Clip with 21 elements");
  EXPECT_EQ(error_of<Clip>(R"({"id":5,"name":"c","length":20,"content":{"Video":[1,0]}})"), "missing field `start`");
  EXPECT_EQ(error_of<Clip>(R"({"name":"c","start":0,"length":20})"), "missing field `id`");
  // `sync_point` is a second name for `snap_point`, so the two together count as one key given
  // twice.
  EXPECT_EQ(error_of<Clip>(R"({"id":5,"name":"c","start":0,"length":1,"content":{"Audio":[3,0]},"snap_point":1,"sync_point":2})"),
            "duplicate field `snap_point`");
  EXPECT_EQ(error_of<Clip>("5"), "invalid type: integer `5`, expected struct Clip");
}

TEST(ClipRecord, ContentForms) {
  struct Case {
    std::string text;
    std::string error;  // start of the message; empty: reads
  };
  // A content is an object with one key that names the kind, and the value under it may be an
  // object or an array of its fields. The name alone is refused, as is a lower-case name, and 1.5
  // does not pass for a whole offset.
  for (const Case& c : {
           Case{R"({"Audio":{"offset":0,"source":3}})", ""},
           Case{R"({"Video":[40,0]})", ""},
           Case{R"({"Midi":{"sequence":{"notes":[],"ctrls":[]}}})", ""},
           Case{R"({"Midi":[{"notes":[],"ctrls":[]}]})", ""},
           Case{R"("Audio")", "invalid type: unit variant, expected struct variant"},
           Case{R"({"audio":{"offset":0,"source":3}})", "unknown variant `audio`, expected one of `Audio`, `Midi`, `Video`"},
           Case{R"({"Audio":{"source":3}})", "missing field `offset`"},
           Case{R"({"Audio":[3]})", "invalid length 1, expected struct variant ClipContent::Audio with 2 elements"},
           Case{R"({"Midi":[]})", "invalid length 0, expected struct variant ClipContent::Midi with 1 element"},
           Case{R"({"Audio":{"source":3,"offset":1.5}})", "invalid type: floating point `1.5`"},
       }) {
    const auto content = davud_json::from_text<ClipContent>(c.text);
    if (c.error.empty()) {
      EXPECT_TRUE(content) << c.text << ": " << content.error().text();
    } else {
      ASSERT_FALSE(content) << c.text;
      EXPECT_TRUE(content.error().message.starts_with(c.error)) << content.error().message;
    }
  }
  const ClipContent audio = davud_model::clip::AudioContent{SourceId{3}, 0};
  const ClipContent video = davud_model::clip::VideoContent{SourceId{3}, 0};
  EXPECT_NE(audio, video);
}

TEST(ClipRecord, BoundAndSanitize) {
  using davud_model::clip::bound;
  // Covers both limits, one step past the upper one, and the smallest 64-bit number, which has no
  // positive counterpart and would overflow if `bound` negated it.
  for (const auto& [in, out] : std::vector<std::pair<std::int64_t, std::int64_t>>{
           {0, 0}, {kLimit, kLimit}, {-kLimit, -kLimit}, {kLimit + 1, kLimit},
           {std::numeric_limits<std::int64_t>::min(), -kLimit}}) {
    std::int64_t v = in;
    bound(v);
    EXPECT_EQ(v, out);
  }
  davud_midi::sequence::Sequence seq;
  // The last two numbers of a note are its start and length. Starts are held within the limit on
  // both sides, while lengths run from 1 to the limit: 0 and -5 become 1, and twice the limit
  // becomes the limit.
  seq.notes = {{60, 100, 64, 0, -(std::int64_t{1} << 50), 0}, {61, 100, 64, 0, 0, -5}, {62, 100, 64, 0, 0, kLimit * 2}};
  seq.ctrls = {{std::numeric_limits<std::int64_t>::max(), 0, davud_midi::sequence::Cc{1}, 0}};
  davud_model::clip::bound_sequence(seq);
  EXPECT_EQ(seq.notes[0].start, -kLimit);
  EXPECT_EQ(seq.notes[0].length, 1);
  EXPECT_EQ(seq.notes[1].length, 1);
  EXPECT_EQ(seq.notes[2].length, kLimit);
  EXPECT_EQ(seq.ctrls[0].tick, kLimit);

  Clip midi;
  midi.content = davud_model::clip::MidiContent{seq};
  midi.length = 0;
  midi.sanitize();
  EXPECT_EQ(midi.length, 1);
}

TEST(AutomationRecord, JsonForms) {
  struct Case {
    AutoParam param;
    std::string text;
  };
  // Parameters with no number are plain strings, and the others are objects with one key holding
  // the index, or the slot and name for a plugin.
  for (const Case& c : {Case{AutoParam::volume(), R"("Volume")"}, Case{AutoParam::mute(), R"("Mute")"},
                        Case{AutoParam::pan(1), R"({"Pan":1})"}, Case{AutoParam::send_level(2), R"({"SendLevel":2})"},
                        Case{AutoParam::send_pan(0), R"({"SendPan":0})"}, Case{AutoParam::send_mute(9), R"({"SendMute":9})"},
                        Case{AutoParam::plugin(255, "trim"), R"({"Plugin":{"slot":255,"param":"trim"}})"}}) {
    EXPECT_EQ(compact(c.param), c.text);
    EXPECT_EQ(davud_json::from_text<AutoParam>(c.text), c.param) << c.text;
  }
  // Reading is looser than writing: null may stand under a plain name, and a plugin may be given
  // as an array. `Pan` still needs its index, and an index of 256 is refused.
  EXPECT_EQ(davud_json::from_text<AutoParam>(R"({"Volume":null})"), AutoParam::volume());
  EXPECT_EQ(davud_json::from_text<AutoParam>(R"({"Plugin":[3,"x"]})"), AutoParam::plugin(3, "x"));
  EXPECT_FALSE(davud_json::from_text<AutoParam>(R"("Pan")"));
  EXPECT_FALSE(davud_json::from_text<AutoParam>(R"({"Pan":256})"));
  EXPECT_TRUE(error_of<AutoParam>(R"("Gain")").starts_with("unknown variant `Gain`, expected one of `Volume`, `Pan`"));
  EXPECT_NE(AutoParam::send_level(0), AutoParam::send_level(1));

  EXPECT_EQ(compact(AutomationPoint{5, 0.5F, 0.0F}), R"({"at":5,"value":0.5})");
  // A curve of zero is left out of the text, and -0.0 counts as zero.
  EXPECT_EQ(compact(AutomationPoint{5, 0.5F, -0.0F}), R"({"at":5,"value":0.5})");
  EXPECT_EQ(davud_json::from_text<AutomationPoint>(R"({"at":5,"value":1})"), (AutomationPoint{5, 1.0F, 0.0F}));
  // Reading holds the curve to its limit, so 5 becomes 1.
  EXPECT_EQ(davud_json::from_text<AutomationPoint>(R"({"at":5,"value":1,"curve":5})"), (AutomationPoint{5, 1.0F, 1.0F}));
  EXPECT_EQ(davud_json::from_text<AutomationPoint>(R"([5,1,-0.25])"), (AutomationPoint{5, 1.0F, -0.25F}));
  const auto lane = davud_json::from_text<AutomationLane>(R"({"param":"Mute","points":[[0,1]]})");
  ASSERT_TRUE(lane);
  // A lane is off unless the text turns it on.
  EXPECT_FALSE(lane->enabled);
  EXPECT_EQ(error_of<AutomationLane>(R"([])"), "invalid length 0, expected struct AutomationLane with 3 elements");
}

TEST(RetimeRecord, JsonAndRepair) {
  const auto map = davud_json::from_text<davud_model::retime::Retime>(
      R"({"original":1,"from":0,"to":100,"audio":2,"start":0,"len":100})");
  ASSERT_TRUE(map) << map.error().text();
  EXPECT_TRUE(map->points.empty());
  EXPECT_EQ(map->next, 0U);
  EXPECT_FALSE(map->polyphonic);
  // Eight of the nine fields are written: `polyphonic` is left out while it is false.
  EXPECT_EQ(compact(*map), R"({"original":1,"from":0,"to":100,"audio":2,"start":0,"len":100,"points":[],"next":0})");
  auto repaired = *map;
  repaired.sanitize();
  EXPECT_EQ(repaired.next, 1U);
  EXPECT_EQ(error_of<davud_model::retime::Retime>(R"([1,0,100,2,0])"),
            "invalid length 5, expected struct Retime with 9 elements");

  davud_model::retime::Retime many;
  // Set far above the highest point position of 5000, so that points are lost to the count limit
  // and the repeated id, not to the range.
  many.to = 100000;
  many.len = 100000;
  many.next = 2;
  for (std::uint32_t i = 0; i < 5000; ++i) many.points.push_back({i + 1, i + 1, i + 1, false});
  many.points.push_back({3, 50, 50, false});  // a repeated id is dropped
  many.sanitize();
  EXPECT_EQ(many.points.size(), 4096U);
  // The highest id kept is 4096, and the next id is raised from 2 to one past it, so a new point
  // cannot reuse an id.
  EXPECT_EQ(many.next, 4097U);
}

TEST(BandRecord, DefaultsAndReading) {
  davud_model::band::Band band;
  EXPECT_TRUE(band.is_unused());
  // A moved id counter alone makes the band count as used.
  band.next_id = 1;
  EXPECT_FALSE(band.is_unused());
  const auto musician = davud_json::from_text<davud_model::band::Musician>(R"({"id":3,"role":"keys"})");
  ASSERT_TRUE(musician);
  EXPECT_EQ(musician->playing, "style");
  EXPECT_EQ(musician->complexity, 0.5F);
  EXPECT_EQ(musician->seed, 1U);
  EXPECT_TRUE(musician->locked.empty());
  // An unknown key is skipped, so what is read equals a new band.
  EXPECT_EQ(davud_json::from_text<davud_model::band::Band>(R"({"unknown":1})"), davud_model::band::Band{});
  EXPECT_EQ(error_of<davud_model::band::Band>(R"({"bars":4,"bars":5})"), "duplicate field `bars`");
  EXPECT_FALSE(davud_json::from_text<davud_model::band::Band>(R"({"seed":-1})"));
  EXPECT_FALSE(davud_json::from_text<davud_model::band::Musician>(R"({"takes":1.5})"));
}

}  // namespace records_test_detail
