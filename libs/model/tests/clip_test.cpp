// The clip record: constructors, repair after loading, equality, and the
// JSON forms of a clip and of its content.

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "davud/model/clip.h"

namespace clip_test {

using davud_model::ClipId;
using davud_model::SourceId;
using davud_model::clip::AudioContent;
using davud_model::clip::Clip;
using davud_model::clip::ClipContent;
using davud_model::clip::Fade;
using davud_model::clip::FadeShape;
using davud_model::clip::MidiContent;
using davud_model::clip::VideoContent;
using davud_midi::sequence::Sequence;

// 2^40, the largest distance from zero that sanitize leaves in positions and lengths. The 1 must
// be 64 bits wide before the shift, as an int cannot be shifted by 40.
constexpr std::int64_t kLimit = std::int64_t{1} << 40;
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();

std::string compact(const Clip& clip) { return davud_json::to_text(clip, davud_json::Layout::Compact); }

// A successful read gives "(read)", which is no error message, so a case that should fail but does
// not shows up as a plain mismatch.
std::string read_error(std::string_view text) {
  const auto clip = davud_json::from_text<Clip>(text);
  return clip ? std::string("(read)") : clip.error().message;
}

// What a new clip writes after its content, closing brace included, so the text in front of it
// must end with a comma. A clip without a retime map writes no retime key at all, while the other
// unset values are written as null.
constexpr std::string_view kDefaultTail =
    R"("gain_db":0.0,"gain_env":[],"fade_in":{"len":0,"shape":"EqualPower","curvature":0.0},)"
    R"("fade_out":{"len":0,"shape":"EqualPower","curvature":0.0},"muted":false,"edit_locked":false,)"
    R"("time_locked":false,"rating":0,"snap_point":0,"color":null,"auto_name":null,"stretch":1.0,)"
    R"("group":null,"loop_id":null})";

TEST(ClipRecord, ConstructorsAndDefaults) {
  // The constructor raises the length to at least 1 but leaves negative starts and offsets as they
  // are.
  for (const auto& [asked, got] : std::vector<std::pair<std::int64_t, std::int64_t>>{{0, 1}, {-5, 1}, {1, 1}, {480, 480}}) {
    EXPECT_EQ(Clip::audio(ClipId{1}, "a", SourceId{2}, 0, -100, asked).length, got);
  }
  const Clip audio = Clip::audio(ClipId{7}, "Take", SourceId{3}, -20, -100, 480);
  EXPECT_EQ(audio.start, -100);
  EXPECT_EQ(audio.content, ClipContent{(AudioContent{SourceId{3}, -20})});
  EXPECT_EQ(audio.fade_in, (Fade{0, FadeShape::EqualPower, 0.0F}));
  EXPECT_EQ(audio.stretch, 1.0);
  EXPECT_EQ(compact(audio), R"({"id":7,"name":"Take","start":-100,"length":480,"content":{"Audio":{"source":3,"offset":-20}},)" +
                                std::string(kDefaultTail));

  const Clip video = Clip::video(ClipId{8}, std::string("Cut"), SourceId{40}, 5, 0, 10);
  EXPECT_EQ(video.content, ClipContent{(VideoContent{SourceId{40}, 5})});
  Sequence notes;
  notes.notes.push_back({60, 100, 64, 0, 0, 960});
  const Clip midi = Clip::midi(ClipId{9}, "Keys", 0, 0, notes);
  // The length comes from the argument, 0 raised to 1, and not from the note, which lasts 960.
  EXPECT_EQ(midi.length, 1);
  EXPECT_EQ(std::get<MidiContent>(midi.content).sequence.get(), notes);

  // The minimal object reads as the matching constructor's clip.
  EXPECT_EQ(davud_json::from_text<Clip>(
                R"({"id":7,"name":"Take","start":-100,"length":480,"content":{"Audio":{"source":3,"offset":-20}}})"),
            audio);
}

TEST(ClipRecord, SanitizeRepairsEveryInvariant) {
  // Each field gets a value outside its range, so that one call has to repair all of them.
  Clip c = Clip::audio(ClipId{1}, std::string(300, 'x'), SourceId{2}, std::int64_t{1} << 45, kLimit * 2, 1000);
  c.length = std::int64_t{1} << 50;
  c.snap_point = -kLimit * 4;
  c.gain_env = {{kLimit * 3, -6.0F}, {-kLimit * 3, 200.0F}};
  c.fade_in = {-3, FadeShape::Linear, kNaN};
  // The order of repairs matters. 10^15 is below the raw length 2^50, about 1.126 * 10^15, so
  // measuring the fade against the unrepaired length alone would leave it far above kLimit.
  c.fade_out = {1'000'000'000'000'000, FadeShape::SCurve, 1.7F};
  c.gain_db = kNaN;
  c.stretch = std::numeric_limits<double>::infinity();
  c.rating = 9;
  c.sanitize();
  EXPECT_EQ(c.start, kLimit);
  EXPECT_EQ(c.length, kLimit);
  EXPECT_EQ(c.snap_point, -kLimit);
  // Only the positions are brought into range. The points keep their order and their levels, even
  // 200 dB.
  EXPECT_EQ(c.gain_env, (std::vector<davud_model::clip::GainPoint>{{kLimit, -6.0F}, {-kLimit, 200.0F}}));
  EXPECT_EQ(std::get<AudioContent>(c.content).offset, kLimit);
  // A negative length becomes 0 and a NaN curvature becomes 0, while a curvature above 1, as in
  // the fade-out, is cut to 1.
  EXPECT_EQ(c.fade_in, (Fade{0, FadeShape::Linear, 0.0F}));
  EXPECT_EQ(c.fade_out, (Fade{kLimit, FadeShape::SCurve, 1.0F}));
  EXPECT_EQ(c.name, std::string(256, 'x'));
  // A NaN level becomes 0 dB, which is full level; gain_at would have turned it into silence.
  EXPECT_EQ(c.gain_db, 0.0F);
  EXPECT_EQ(c.stretch, 1.0);
  // The rating is left alone, so whoever reads it must be ready for any value its type can hold.
  EXPECT_EQ(c.rating, 9);

  // The stretch must be finite and greater than zero; anything else becomes 1. There is no lower
  // bound beyond that, so 1e-300 stays.
  for (const auto& [stretch, kept] : std::vector<std::pair<double, double>>{
           {0.0, 1.0}, {-0.0, 1.0}, {-2.0, 1.0}, {std::nan(""), 1.0}, {1e-300, 1e-300}, {2.5, 2.5}}) {
    Clip s = Clip::audio(ClipId{1}, "s", SourceId{2}, 0, 0, 1000);
    s.stretch = stretch;
    s.gain_db = 200.0F;
    s.fade_out = {1'000'000'000, FadeShape::Linear, 0.25F};
    s.sanitize();
    EXPECT_EQ(s.stretch, kept) << stretch;
    // A finite level is kept however high it is, and the cap on loudness applies only when the
    // gain is worked out.
    EXPECT_EQ(s.gain_db, 200.0F);
    // A fade can be no longer than its clip, so 10^9 comes down to 1000.
    EXPECT_EQ(s.fade_out.len, 1000);
  }

  Sequence seq;
  // The last two numbers are the start and the length: the start is brought up to -kLimit and the
  // zero length raised to 1, the same minimum that clips have.
  seq.notes.push_back({60, 100, 64, 0, -(std::int64_t{1} << 50), 0});
  seq.ctrls.push_back({std::numeric_limits<std::int64_t>::max(), 0, davud_midi::sequence::Cc{1}, 0});
  Clip midi = Clip::midi(ClipId{3}, "m", 0, 10, seq);
  midi.sanitize();
  // A reference into the clip's own content, so midi has to outlive it.
  const Sequence& bounded = std::get<MidiContent>(midi.content).sequence.get();
  EXPECT_EQ(bounded.notes[0].start, -kLimit);
  EXPECT_EQ(bounded.notes[0].length, 1);
  EXPECT_EQ(bounded.ctrls[0].tick, kLimit);
}

TEST(ClipRecord, Equality) {
  Clip a = Clip::audio(ClipId{1}, "a", SourceId{2}, 0, 0, 100);
  a.retime = davud_model::retime::Retime::plain(SourceId{2}, 100);
  const Clip copy = a;
  EXPECT_EQ(copy, a);
  Clip looped = a;
  looped.loop_id = 5;
  EXPECT_NE(looped, a);
  Clip zero = a;
  zero.gain_db = -0.0F;
  // Levels are compared as numbers and not as bits, so -0.0 equals 0.0.
  EXPECT_EQ(zero, a);
  Clip nan = a;
  nan.gain_db = kNaN;
  // For the same reason a clip with a NaN level differs even from its own copy. Code that compares
  // clips to find changes would see one every time, until sanitize has replaced the NaN.
  EXPECT_NE(nan, Clip(nan));

  const ClipContent audio = AudioContent{SourceId{3}, 0};
  const ClipContent video = VideoContent{SourceId{3}, 0};
  // Source and offset are the same, so the kind of content alone makes the difference.
  EXPECT_NE(audio, video);
  Sequence cc1;
  cc1.ctrls.push_back({0, 0, davud_midi::sequence::Cc{1}, 64});
  Sequence cc2 = cc1;
  cc2.ctrls[0].kind = davud_midi::sequence::Cc{2};
  // The controller number counts too, although tick, channel and value agree.
  EXPECT_NE(ClipContent{MidiContent{cc1}}, ClipContent{MidiContent{cc2}});
}

TEST(ClipJson, EveryFieldRoundTrips) {
  Sequence seq;
  seq.notes.push_back({64, 90, 10, 2, -5, 480});
  seq.ctrls.push_back({3, 1, davud_midi::sequence::PolyPressure{61}, 30});
  // The quotes in the name must be escaped on writing. Start and note positions are negative to
  // show that the sign survives.
  Clip full = Clip::midi(ClipId{12}, "Riff \"1\"", -48000, 96000, seq);
  full.gain_db = -3.25F;
  full.gain_env = {{0, -6.0F}, {500, 0.35F}, {1000, -144.0F}};
  full.fade_in = {480, FadeShape::SCurve, -0.5F};
  full.fade_out = {960, FadeShape::Logarithmic, 0.1F};
  full.muted = full.edit_locked = full.time_locked = true;
  full.rating = 5;
  full.snap_point = 480;
  full.color = davud_model::Rgb{255, 0, 17};
  full.auto_name = 3;
  full.stretch = 0.1;
  // The largest 64-bit number. A double cannot hold it exactly, so it survives only if integers
  // are read and written as integers.
  full.group = 18446744073709551615ULL;
  // Zero is a set value and must not be taken for the unset one, which is written as null.
  full.loop_id = 0;
  davud_model::retime::Retime map = davud_model::retime::Retime::plain(SourceId{4}, 96000);
  map.polyphonic = true;
  full.retime = map;

  const std::string text = compact(full);
  EXPECT_EQ(davud_json::from_text<Clip>(text), full) << text;
  const std::string pretty = davud_json::to_text(full);
  EXPECT_EQ(davud_json::from_text<Clip>(pretty), full);
  // text_len has to give the exact size of the default, indented layout, not of the compact one.
  EXPECT_EQ(davud_json::text_len(full), pretty.size());
  // Each number is written with the fewest digits that give the same value back in its own type:
  // the float 0.35 must not appear as the longer number it becomes as a double.
  EXPECT_NE(text.find(R"("gain_env":[[0,-6.0],[500,0.35],[1000,-144.0]])"), std::string::npos) << text;
  EXPECT_NE(text.find(R"("stretch":0.1,"group":18446744073709551615,"loop_id":0,"retime":{)"), std::string::npos) << text;
}

TEST(ClipJson, ValuesJsonCannotHoldAreWrittenAsDefaults) {
  Clip c = Clip::audio(ClipId{1}, "a", SourceId{2}, 0, 0, 10);
  c.gain_db = kNaN;
  c.stretch = -std::numeric_limits<double>::infinity();
  c.gain_env = {{0, std::numeric_limits<float>::infinity()}};
  c.fade_in.curvature = kNaN;
  const std::string text = compact(c);
  EXPECT_NE(text.find(R"("gain_db":0.0,"gain_env":[[0,0.0]],"fade_in":{"len":0,"shape":"EqualPower","curvature":0.0})"),
            std::string::npos)
      << text;
  EXPECT_NE(text.find(R"("stretch":1.0)"), std::string::npos) << text;
  EXPECT_TRUE(davud_json::from_text<Clip>(text));
}

TEST(ClipJson, ReadingForms) {
  const Clip plain = Clip::audio(ClipId{5}, "c", SourceId{3}, 7, -10, 20);
  struct Case {
    std::string text;
    Clip clip;
  };
  Clip hit = plain;
  hit.snap_point = 480;
  Clip from_array = plain;
  from_array.gain_db = -1.5F;
  from_array.gain_env = {{2, 1.0F}};
  from_array.fade_in = {3, FadeShape::Linear, 0.0F};
  from_array.rating = 4;
  from_array.color = davud_model::Rgb{1, 2, 3};
  // An array gives the fields in their written order and may stop anywhere after content; the rest
  // take their defaults. In an object the order is free, unknown keys such as comment are skipped,
  // and sync_point is another name for snap_point. A fade may leave out its curvature in both
  // forms.
  for (const Case& c : std::vector<Case>{
           {R"([5,"c",-10,20,{"Audio":[3,7]}])", plain},
           {R"({"comment":"x","id":5,"name":"c","start":-10,"length":20,"content":{"Audio":{"offset":7,"source":3}}})", plain},
           {R"({"id":5,"name":"c","start":-10,"length":20,"content":{"Audio":[3,7]},"sync_point":480})", hit},
           {R"({"id":5,"name":"c","start":-10,"length":20,"content":{"Audio":[3,7]},"color":null,"auto_name":null,)"
            R"("group":null,"loop_id":null,"retime":null})", plain},
           {R"([5,"c",-10,20,{"Audio":[3,7]},-1.5,[[2,1]],[3,"Linear"],{"len":0,"shape":"EqualPower"},false,false,)"
            R"(false,4,0,[1,2,3]])", from_array},
       }) {
    const auto read = davud_json::from_text<Clip>(c.text);
    ASSERT_TRUE(read) << c.text << ": " << read.error().text();
    EXPECT_EQ(*read, c.clip) << c.text;
  }
}

TEST(ClipJson, BadClipsGiveTheirErrors) {
  // The five required fields without braces, so that each case can add one bad field. Since start
  // is already among them, a second start is reported as a duplicate even though its value 1.5 is
  // also of the wrong type.
  const std::string head = R"("id":5,"name":"c","start":0,"length":1,"content":{"Audio":[3,0]})";
  struct Case {
    std::string text;
    std::string error;
  };
  // Of several missing fields the first in the clip's order is named: without id and content the
  // message is about id. Using snap_point and sync_point together counts as a duplicate and is
  // reported under the first name. An array needs its first five elements, and 22 are too many.
  for (const Case& c : std::vector<Case>{
           {R"({"id":5,"name":"c","length":20,"content":{"Video":[1,0]}})", "missing field `start`"},
           {R"({"name":"c","start":0,"length":20})", "missing field `id`"},
           {"{" + head + R"(,"snap_point":1,"sync_point":2})", "duplicate field `snap_point`"},
           {"{" + head + R"(,"muted":true,"muted":false})", "duplicate field `muted`"},
           {R"([5,"c",-10,20])", "invalid length 4, expected struct Clip with 21 elements"},
           {R"([5,"c",0,1,{"Audio":[3,0]},0,[],{"len":0,"shape":"Linear"},{"len":0,"shape":"Linear"},false,false,)"
            R"(false,0,0,null,null,1.0,null,null,null,0,1])",
            "invalid length 22, expected fewer elements in array"},
           {"5", "invalid type: integer `5`, expected struct Clip"},
           {"{" + head + R"(,"rating":256})", "invalid value: integer `256`, expected u8"},
           {"{" + head + R"(,"color":[1,2]})", "invalid length 2, expected an array of length 3"},
           {"{" + head + R"(,"color":[1,2,3,4]})", "invalid length 4, expected fewer elements in array"},
           {"{" + head + R"(,"group":-1})", "invalid value: integer `-1`, expected u64"},
           {"{" + head + R"(,"start":1.5})", "duplicate field `start`"},
           {R"({"id":5,"name":"c","start":1.5,"length":1,"content":{"Audio":[3,0]}})",
            "invalid type: floating point `1.5`, expected i64"},
           {"{" + head + R"(,"stretch":"fast"})", "invalid type: string \"fast\", expected f64"},
           {"{" + head + R"(,"fade_in":{"shape":"Linear"}})", "missing field `len`"},
           {"{" + head + R"(,"retime":{"from":0}})", "missing field `original`"},
       }) {
    EXPECT_EQ(read_error(c.text), c.error) << c.text;
  }
}

TEST(ClipContentJson, Forms) {
  struct Case {
    std::string text;
    std::string error;  // empty: reads
  };
  // Content is an object with exactly one key, the kind, spelled with its capital. The value is an
  // object with its fields in any order, or an array in fixed order, so [3,0] is source 3 and
  // offset 0. No field has a default: a missing offset is an error.
  for (const Case& c : std::vector<Case>{
           {R"({"Audio":{"offset":0,"source":3}})", ""},
           {R"({"Audio":[3,0]})", ""},
           {R"({"Video":[40,0]})", ""},
           {R"({"Midi":{"sequence":{"notes":[],"ctrls":[]}}})", ""},
           {R"({"Midi":[{"notes":[],"ctrls":[]}]})", ""},
           {R"("Audio")", "invalid type: unit variant, expected struct variant"},
           {R"({"audio":{"offset":0,"source":3}})", "unknown variant `audio`, expected one of `Audio`, `Midi`, `Video`"},
           {R"({"Audio":{"source":3}})", "missing field `offset`"},
           {R"({"Audio":{"source":3,"offset":0,"source":4}})", "duplicate field `source`"},
           {R"({"Audio":[3]})", "invalid length 1, expected struct variant ClipContent::Audio with 2 elements"},
           {R"({"Video":[]})", "invalid length 0, expected struct variant ClipContent::Video with 2 elements"},
           {R"({"Midi":[]})", "invalid length 0, expected struct variant ClipContent::Midi with 1 element"},
           {R"({"Midi":{}})", "missing field `sequence`"},
           {R"({"Audio":5})", "invalid type: integer `5`, expected struct variant ClipContent::Audio"},
           {R"({"Audio":{"source":-3,"offset":0}})", "invalid value: integer `-3`, expected u64"},
           {R"({"Audio":{"source":3,"offset":1.5}})", "invalid type: floating point `1.5`, expected i64"},
           {R"({"Audio":[3,0],"Video":[3,0]})", "invalid value: map, expected map with a single key"},
       }) {
    const auto content = davud_json::from_text<ClipContent>(c.text);
    if (c.error.empty()) {
      ASSERT_TRUE(content) << c.text << ": " << content.error().text();
      // The array forms are covered as well: whichever form was read, writing the content and
      // reading it again must give an equal value.
      EXPECT_EQ(davud_json::from_text<ClipContent>(davud_json::to_text(*content)), content) << c.text;
    } else {
      ASSERT_FALSE(content) << c.text;
      EXPECT_EQ(content.error().message, c.error) << c.text;
    }
  }
}

}  // namespace clip_test
