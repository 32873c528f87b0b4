// A session holding every kind of track, clip, fade, retime map and
// automation record: written, read back equal, written again byte for byte;
// and a bad record anywhere in it refuses the whole session with its error.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "davud/json/writer.h"
#include "davud/model/session.h"
#include "tool_runner.h"

namespace track_session_test {

using davud_model::ClipId;
using davud_model::SourceId;
using davud_model::TrackId;
using davud_model::automation::AutomationLane;
using davud_model::automation::AutoParam;
using davud_model::clip::Clip;
using davud_model::clip::Fade;
using davud_model::clip::FadeShape;
using davud_model::mixer::ChannelFormat;
using davud_model::session::Session;
using davud_model::track::Clipset;
using davud_model::track::Track;
using davud_model::track::TrackHeight;
using davud_model::track::TrackKind;

// Saves one large session and loads it again, in three ways: unchanged, with older spellings and
// values that need repair, and with one broken record at a time. All three tests start from
// every_record(), turned into text by text_of(), which reports a failed save and returns an empty
// string. The last two edit that text by searching for exact fragments, so the session's values
// and the order of its tracks are part of what they depend on. A changed value there can leave a
// fragment unfound or make it match an earlier record.
std::string text_of(const Session& s) {
  auto text = s.to_json();
  EXPECT_TRUE(text) << text.error().message();
  return text.value_or("");
}

// The result must read back equal, so its values have to lie within what loading accepts
// unchanged. Fade curvature, for example, is held to -1..1 on load, and the fades here use -0.25,
// 0 and both ends.
Session every_record() {
  Session s;
  s.sources = {{SourceId{100}, "gtr", "Audio Files/gtr.wav", 2, 480000, 48000, davud_audio_io::FileFormat::Wav, 0, false},
               {SourceId{101}, "gtr warped", "Audio Files/gtr warped.wav", 2, 480000, 48000,
                davud_audio_io::FileFormat::Wav, 0, false}};
  s.videos = {{102, "cut", "cut.mov", 1280, 720, 25.0, 10.0, "h264", std::nullopt}};

  // Audio: every clip field, both fades, an envelope and a retime map.
  Track gtr = Track::create(TrackId{1}, "Gtr", TrackKind::Audio, ChannelFormat::stereo(), {200, 100, 50});
  gtr.height = TrackHeight::size(5);
  Clip riff = Clip::audio(ClipId{10}, "Riff", SourceId{101}, 4800, -4800, 96000);
  riff.gain_db = -4.5F;
  riff.gain_env = {{0, -6.0F}, {48000, 0.35F}, {96000, -144.0F}};
  riff.fade_in = {480, FadeShape::SCurve, -0.25F};
  riff.fade_out = {960, FadeShape::Logarithmic, 1.0F};
  riff.muted = riff.edit_locked = riff.time_locked = true;
  riff.rating = 4;
  riff.snap_point = 240;
  riff.color = davud_model::Rgb{1, 2, 3};
  riff.stretch = 1.5;
  riff.group = 11;
  riff.loop_id = 12;
  // The map starts from source 100 as its original and names 101 as its audio, the same source the
  // clip was given. Its length of 96000 matches the clip's.
  davud_model::retime::Retime map = davud_model::retime::Retime::plain(SourceId{100}, 96000);
  map.audio = SourceId{101};
  // A refused point is reported here, where the cause is plain, and not as a difference in a later
  // comparison.
  EXPECT_TRUE(map.add(24000, 20000, false));
  EXPECT_TRUE(map.add(60000, 70000, true));
  map.polyphonic = true;
  riff.retime = map;
  gtr.clipsets[0].clips.push_back(riff);
  Clipset alt = Clipset::create("Alt take");
  Clip plain = Clip::audio(ClipId{13}, "Plain", SourceId{100}, 0, 0, 48000);
  plain.fade_in = {100, FadeShape::Linear, 0.0F};
  plain.fade_out = {100, FadeShape::Exponential, -1.0F};
  alt.clips.push_back(plain);
  gtr.clipsets.push_back(alt);
  // Counted from 0: this selects "Alt take", since Track::create already supplied clipset 0.
  gtr.active_clipset = 1;
  // put also takes a curve for the point, and the -0.75 on the next line is what the round-trip
  // test looks for in the text. The set_point calls below give no curve.
  gtr.lane_mut(AutoParam::volume()).put(0, -6.0F, 0.5F);
  gtr.lane_mut(AutoParam::volume()).put(48000, 3.0F, -0.75F);
  gtr.lane_mut(AutoParam::pan(0)).set_point(100, -0.5F);
  gtr.lane_mut(AutoParam::pan(1)).set_point(100, 0.5F);
  gtr.lane_mut(AutoParam::mute()).set_point(200, 1.0F);
  gtr.lane_mut(AutoParam::send_level(0)).set_point(-300, -12.0F);
  gtr.lane_mut(AutoParam::send_pan(9)).set_point(0, 0.25F);
  gtr.lane_mut(AutoParam::send_mute(3)).set_point(0, 0.0F);
  gtr.lane_mut(AutoParam::plugin(0, "ratio")).set_point(5, 4.0F);
  gtr.lane_mut(AutoParam::plugin(253, "drive")).set_point(5, 0.3F);
  gtr.lane_mut(AutoParam::plugin(254, "cutoff")).set_point(5, 1200.0F);
  gtr.lane_mut(AutoParam::plugin(255, "trim")).set_point(5, -1.0F);
  // Added by hand to get a lane that is switched off and has no points; it must survive saving all
  // the same.
  AutomationLane off;
  off.param = AutoParam::plugin(1, "mix");
  off.enabled = false;
  gtr.automation.push_back(off);
  gtr.view = "plugin:a:ratio";
  gtr.comments = "double-tracked";
  gtr.note_color = davud_model::Rgb{255, 128, 0};
  gtr.note_size = 12.5F;
  gtr.stretch_mode = "polyphonic";
  gtr.pinned = true;

  // Instrument: a MIDI clip, articulations, MPE, an instrument, inside a folder.
  Track keys = Track::create(TrackId{2}, "Keys", TrackKind::Instrument, ChannelFormat::stereo(), {10, 20, 30});
  keys.height = TrackHeight::fit(312);
  davud_midi::sequence::Sequence seq;
  seq.notes.push_back({60, 100, 64, 0, 0, 960});
  seq.notes.push_back({64, 90, 0, 1, 480, 480});
  seq.ctrls.push_back({0, 0, davud_midi::sequence::Cc{64}, 127});
  seq.ctrls.push_back({10, 0, davud_midi::sequence::Articulation{}, 1});
  keys.clipsets[0].clips.push_back(Clip::midi(ClipId{20}, "Chords", 0, 96000, seq));
  keys.instrument = davud_model::mixer::Insert::create("sampler");
  keys.mpe = true;
  keys.articulations = {{"sustain", 24}, {"staccato", 25}};
  // Refers by id to the folder track "Band", which comes later in the track list, so loading has
  // to accept a folder that has not been read yet.
  keys.folder = TrackId{5};

  Track picture = Track::create(TrackId{3}, "Picture", TrackKind::Video, ChannelFormat::mono(), {0, 0, 0});
  picture.height = TrackHeight::custom(1000);
  // Source 102 is the entry in videos, not one in sources.
  Clip scene = Clip::video(ClipId{30}, "Scene", SourceId{102}, 25, 0, 240000);
  scene.stretch = 2.0;
  picture.clipsets[0].clips.push_back(scene);
  picture.frozen = true;

  Track fx = Track::create(TrackId{4}, "FX", TrackKind::Aux, ChannelFormat::ambisonics(2), {1, 1, 1});
  fx.height = TrackHeight::size(1);
  fx.inactive = true;
  Track folder = Track::create(TrackId{5}, "Band", TrackKind::Folder, ChannelFormat::stereo(), {2, 2, 2});
  folder.folder_open = false;
  Track vca = Track::create(TrackId{6}, "VCA", TrackKind::Vca, ChannelFormat::mono(), {3, 3, 3});
  vca.hidden = true;
  vca.ticks_timebase = true;
  Track master = Track::create(TrackId{7}, "Master", TrackKind::Master, ChannelFormat::stereo(), {4, 4, 4});
  master.height = TrackHeight::size(7);

  // The order matters: the tests reach gtr as track 0 and keys as track 1, and a text search finds
  // gtr's records first.
  for (const Track* t : {&gtr, &keys, &picture, &fx, &folder, &vca, &master}) s.tracks.push_back(*t);
  s.next_id = 200;
  return s;
}

TEST(TrackSession, EveryRecordRoundTrips) {
  const Session built = every_record();
  const std::string text = text_of(built);
  // The two older names, "playlists" and "sync_point", must be absent: they are understood on
  // reading but not written.
  for (const char* key : {R"("height": "Size5")", R"("Fit": 312)", R"("Custom": 1000)", R"("playlists")",
                          R"("retime": {)", R"("polyphonic": true)", R"("anchor": true)", R"("shape": "SCurve")",
                          R"("curve": -0.75)", R"("Plugin": {)", R"("SendMute": 3)", R"("mpe": true)",
                          R"("note_size": 12.5)", R"("articulations": [)", R"("sync_point")"}) {
    const bool wanted = std::string_view(key) != R"("playlists")" && std::string_view(key) != R"("sync_point")";
    EXPECT_EQ(text.find(key) != std::string::npos, wanted) << key;
  }
  const auto back = Session::from_json(text);
  ASSERT_TRUE(back) << back.error().message();
  // Goes track by track first, so that a failure gives the index of the track that differs.
  for (std::size_t i = 0; i < built.tracks.size(); ++i) EXPECT_EQ(back->tracks[i], built.tracks[i]) << i;
  EXPECT_EQ(*back, built);
  EXPECT_EQ(text_of(*back), text);

  // Writes the session again into a sink that is asked only for its count, which must equal the
  // length of the real text. The inner block ends the writer's life before the count is read.
  davud_json::CountSink sink;
  {
    davud_json::TextWriter writer(sink, davud_json::Layout::Pretty);
    built.write_json(writer);
  }
  EXPECT_EQ(sink.count(), text.size());

  // An independent reader takes the text as it is.
  davud_model_test::require_tool("/usr/bin/python3");
  const auto path = davud_model_test::scratch("every_record.kelx");
  davud_model_test::write_file(path, text);
  // Python parses the text and prints it again with a two-space indent, keeping key order and
  // non-ASCII characters. The exact match below therefore also fixes our layout: the spacing, the
  // way numbers are printed, and no newline at the end.
  const auto python = davud_model_test::run_tool(
      "/usr/bin/python3 -c 'import json,sys; d=json.load(open(sys.argv[1],encoding=\"utf-8\")); "
      "sys.stdout.write(json.dumps(d, indent=2, ensure_ascii=False))' " + path.string());
  ASSERT_EQ(python.status, 0);
  EXPECT_EQ(python.output, text);
}

TEST(TrackSession, OlderNamesAndRepairsOnLoad) {
  std::string text = text_of(every_record());
  // Replaces the first match only, so later tracks keep the current key names and both spellings
  // occur in one text. A failed ASSERT leaves just this lambda; the test itself runs on.
  auto replace = [&](std::string_view from, std::string_view to) {
    const auto at = text.find(from);
    ASSERT_NE(at, std::string::npos) << from;
    text.replace(at, from.size(), to);
  };
  replace(R"("clipsets": [)", R"("playlists": [)");
  replace(R"("active_clipset": 1)", R"("active_playlist": 1)");
  replace(R"("snap_point": 240)", R"("sync_point": 240)");
  replace(R"("kind": "Instrument")", R"("kind": "Midi")");
  replace(R"("height": "Size5")", R"("height": "Large")");
  replace(R"("length": 48000)", R"("length": 0)");  // the alternative take's clip is dropped
  replace(R"("curvature": -0.25)", R"("curvature": 7)");
  const auto back = Session::from_json(text);
  ASSERT_TRUE(back) << back.error().message();
  // Starts from the untouched session and changes only what loading alters. The renamed keys and
  // the height "Large", which reads as size 5, need no change here.
  Session expected = every_record();
  Track& gtr = expected.tracks.mut(0);
  gtr.clipsets[0].clip_mut(ClipId{10})->fade_in.curvature = 1.0F;  // held to -1..1
  // The clipset itself stays, empty, and is still the active one.
  gtr.clipsets[1].clips.clear();                                    // a clip of length 0 is dropped
  expected.tracks.mut(1).kind = TrackKind::Midi;                    // a MIDI track stays one
  EXPECT_EQ(back->tracks[0], expected.tracks[0]);
  EXPECT_EQ(back->tracks[1], expected.tracks[1]);
  EXPECT_EQ(*back, expected);
}

TEST(TrackSession, BadRecordsRefuseTheSession) {
  const std::string good = text_of(every_record());
  struct Case {
    std::string from;
    std::string to;
    std::string message;
  };
  const std::string prefix = "not a DAVUD session: ";
  // Each case edits a fresh copy, so the errors do not add up. Where a field is removed, its comma
  // goes too: the text stays valid JSON and the failure is the missing field, not the syntax.
  // "snap_point" beside "sync_point" counts as a duplicate because both names fill one field.
  // "Pan" is refused as a bare word because it carries an index, unlike "Volume". A key of 128.5
  // has the wrong type, while -1 has the right type but an invalid value. The extra 7 gives a
  // colour of three parts a fourth.
  for (const Case& c : std::vector<Case>{
           {R"("kind": "Audio")", R"("kind": "audio")",
            "unknown variant `audio`, expected one of `Audio`, `Aux`, `Master`, `Midi`, `Instrument`, `Vca`, "
            "`Folder`, `Video`"},
           {R"("height": "Size5")", R"("height": 132)", "invalid type: integer `132`, expected a track height"},
           {R"("height": "Size5")", R"("height": "Custom")", "invalid type: unit variant, expected a height in points"},
           {R"("view": "plugin:a:ratio",)", "", "missing field `view`"},
           {R"("shape": "SCurve")", R"("shape": "S-Curve")",
            "unknown variant `S-Curve`, expected one of `Linear`, `EqualPower`, `SCurve`, `Exponential`, `Logarithmic`"},
           {R"("len": 480,)", "", "missing field `len`"},
           {R"("snap_point": 240)", R"("snap_point": 240, "sync_point": 1)", "duplicate field `snap_point`"},
           {R"("rating": 4)", R"("rating": 6.5)", "invalid type: floating point `6.5`, expected u8"},
           {R"("Audio": {)", R"("audio": {)", "unknown variant `audio`, expected one of `Audio`, `Midi`, `Video`"},
           {R"("original": 100,)", "", "missing field `original`"},
           {R"("anchor": true)", R"("anchor": 1)", "invalid type: integer `1`, expected a boolean"},
           {R"("param": "Volume")", R"("param": "Pan")", "invalid type: unit variant, expected newtype variant"},
           {R"("param": "Volume")", R"("param": "volume")",
            "unknown variant `volume`, expected one of `Volume`, `Pan`, `Mute`, `SendLevel`, `SendPan`, `SendMute`, "
            "`Plugin`"},
           {R"("at": 48000,)", "", "missing field `at`"},
           {R"("key": 24)", R"("key": 128.5)", "invalid type: floating point `128.5`, expected u8"},
           {R"("key": 24)", R"("key": -1)", "invalid value: integer `-1`, expected u8"},
           {R"("note_color": [)", R"("note_color": [7, )", "invalid length 4, expected fewer elements in array"},
       }) {
    std::string text = good;
    const auto at = text.find(c.from);
    // Stops if the session no longer contains the fragment, as the case would then test nothing.
    ASSERT_NE(at, std::string::npos) << c.from;
    text.replace(at, c.from.size(), c.to);
    const auto s = Session::from_json(text);
    ASSERT_FALSE(s) << c.to;
    const std::string message = s.error().message();
    // The match ends at " at line ", leaving the position open, so the session can gain records
    // without changing the expected messages.
    EXPECT_TRUE(message.starts_with(prefix + c.message + " at line ")) << message;
  }
}

}  // namespace track_session_test
