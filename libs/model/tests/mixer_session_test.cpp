// A session holding every mixer and routing record: written, read back equal
// and written again to the same bytes; bad records refuse the session with
// their exact error.

#include <gtest/gtest.h>

#include <string>

#include "davud/json/writer.h"
#include "davud/model/session.h"

namespace mixer_session_test {

using davud_model::BusId;
using davud_model::SourceId;
using davud_model::TrackId;
using davud_model::automation::AutomationMode;
using davud_model::mixer::Bus;
using davud_model::mixer::ChannelFormat;
using davud_model::mixer::Insert;
using davud_model::mixer::Mixer;
using davud_model::mixer::MixSnapshot;
using davud_model::mixer::OutputPath;
using davud_model::mixer::Route;
using davud_model::mixer::SendSlot;
using davud_model::mixer::SurroundPan;
using davud_model::session::Session;
using davud_model::track::Track;
using davud_model::track::TrackKind;
using Kind = ChannelFormat::Kind;

// Builds one session in memory and puts its JSON text through two checks. The first test writes
// the session, reads it back, compares the two and writes the result again, so a loss in either
// direction shows up as a difference. The second test spoils one fragment of the same text at a
// time and expects the read to fail with a message that names the fault. Its fragments are copied
// from what this session writes, so a value changed here may have to change there as well.
Session mixing_session() {
  Session s;
  s.busses = {Bus{BusId{20}, "Reverb", ChannelFormat::stereo()},
              Bus{BusId{21}, "Room", ChannelFormat{Kind::Spatial714, 0}},
              Bus{BusId{22}, "Field", ChannelFormat::ambisonics(3)}};
  // The channel index counts from zero and the name from one: index 2 and the sixteen channels of
  // a 9.1.6 layout cover outputs 3 to 18, and the four channels of first-order ambisonics from
  // index 18 cover 19 to 22.
  s.outputs.push_back(OutputPath{"Out 3-18", 2, ChannelFormat{Kind::Spatial916, 0}});
  s.outputs.push_back(OutputPath{"Out 19-22", 18, ChannelFormat::ambisonics(1)});

  Track lead = Track::create(TrackId{1}, "Lead", TrackKind::Audio, ChannelFormat::stereo(), {1, 2, 3});
  Mixer& m = lead.mixer;
  m.set_volume_db(-3.5F);
  m.set_pan(0, -0.35F);
  m.mute = m.solo_safe = m.phase_invert = true;
  m.input = Route{Route::Hardware{"In 1-2"}};
  m.output = Route{Route::Bus{BusId{20}}};
  Insert compressor = Insert::create("compressor");
  compressor.params = {{"ratio", 4.0F}, {"threshold", -18.5F}};
  // Four bytes do not fill the last base64 group, so the stored state ends in padding, and 250
  // brings in a `+`. The first test looks for exactly that text.
  compressor.set_state_bytes(std::vector<std::uint8_t>{1, 2, 3, 250});
  compressor.key = TrackId{2};
  m.inserts[0] = compressor;
  Insert gate = Insert::create("expander_gate");
  gate.bypass = true;
  gate.active = false;
  gate.preset = "Tight";
  m.inserts[9] = gate;
  SendSlot reverb;
  reverb.target = Route{Route::Bus{BusId{20}}};
  reverb.set_level_db(-12.25F);
  reverb.set_pan(0.5F);
  reverb.pre_fader = true;
  m.sends[0] = reverb;
  SendSlot room;
  room.target = Route{Route::Bus{BusId{21}}};
  room.follow_main_pan = false;
  room.surround = SurroundPan{-0.5F, 0.25F, 0.5F, 0.125F, 80.0F, -20.0F};
  room.mute = true;
  m.sends[4] = room;
  SendSlot direct;
  direct.target = Route{Route::Hardware{"Out 3-18"}};
  m.sends[9] = direct;
  m.automation_mode = AutomationMode::TouchLatch;
  m.set_trim_db(6.5F);
  m.vca = 3;
  m.surround = SurroundPan::from_stereo(-0.35F);
  m.curve_eq = Insert::create("eq_7band");
  // The equalizer is optional and has to be created before its parameters can be reached through
  // `->`.
  m.curve_eq->params = {{"band3_gain", 2.5F}};

  Track keys = Track::create(TrackId{2}, "Keys", TrackKind::Instrument, ChannelFormat{Kind::Surround51, 0}, {4, 5, 6});
  keys.instrument = Insert::create("sampler");
  keys.instrument->sample = SourceId{30};
  keys.mixer.output = Route{Route::Hardware{"Out 3-18"}};

  Track vca = Track::create(TrackId{3}, "VCA", TrackKind::Vca, ChannelFormat::mono(), {7, 8, 9});

  Track master = Track::create(TrackId{4}, "Master", TrackKind::Master, ChannelFormat::stereo(), {0, 0, 0});
  auto& console = master.mixer.channel;
  // Settings go in by name as floats, whatever form they are stored in: `desk` 1.0 comes out as
  // the name `Zenk6`, and `lf_freq` 3.0 as the whole number 3. The second test relies on both.
  for (const auto& [name, value] : std::initializer_list<std::pair<const char*, float>>{
           {"desk", 1.0F}, {"drive", 0.4F}, {"character", 2.0F}, {"limit", 1.0F}, {"width", 1.25F},
           {"eq_in", 1.0F}, {"lf_freq", 3.0F}, {"sheen", 1.0F}, {"amount", 7.5F}, {"hf_freq", 1.0F},
           {"cl_black", 1.0F}, {"cl_hmf_q", 2.2F}, {"cl_lpf", 12000.0F}, {"cl_pre_dyn", 1.0F}, {"cl_link", 0.0F}}) {
    EXPECT_TRUE(console.set(name, value)) << name;
  }

  // Pushed by copy, so `lead` and `master` still hold their mixers for the snapshots built next.
  for (Track* t : {&lead, &keys, &vca, &master}) s.tracks.push_back(*t);
  s.mix_snapshots = {MixSnapshot{"Chorus", {{TrackId{1}, lead.mixer}, {TrackId{4}, master.mixer}}},
                     MixSnapshot{"Empty", {}}};
  s.next_id = 40;
  return s;
}

std::string text_of(const Session& s) {
  auto text = s.to_json();
  // ASSERT cannot be used in a function that returns a value, so a failed write is recorded here
  // and an empty string goes on to the caller.
  EXPECT_TRUE(text) << text.error().message();
  return text.value_or("");
}

TEST(MixerSession, RoundTripOfEveryRecordKind) {
  const Session built = mixing_session();
  const std::string text = text_of(built);
  // Reading back equal would not notice a key that the writer and the reader both spell wrong, so
  // the text itself is searched too.
  for (const char* key : {"\"channel\": {", "\"zenk6\": {", "\"coriel\": {", "\"curve_eq\": {", "\"surround\": {",
                          "\"Ambisonics\": 3", "\"Spatial916\"", "\"state\": \"AQID+g==\"", "\"sample\": 30",
                          "\"automation_mode\": \"TouchLatch\"", "\"vca\": 3", "\"follow_main_pan\": false"}) {
    EXPECT_NE(text.find(key), std::string::npos) << key;
  }
  const auto back = Session::from_json(text);
  ASSERT_TRUE(back) << back.error().message();
  EXPECT_EQ(back->busses, built.busses);
  EXPECT_EQ(back->outputs, built.outputs);
  EXPECT_EQ(back->mix_snapshots, built.mix_snapshots);
  for (std::size_t i = 0; i < built.tracks.size(); ++i) EXPECT_EQ(back->tracks[i].mixer, built.tracks[i].mixer) << i;
  EXPECT_EQ(*back, built);
  EXPECT_EQ(text_of(*back), text);

  davud_json::CountSink sink;
  {
    davud_json::TextWriter writer(sink, davud_json::Layout::Pretty);
    built.write_json(writer);
  }
  // A streamed pretty write has to count as many bytes as the text from `to_json` has, so the two
  // ways of writing cannot drift apart in length.
  EXPECT_EQ(sink.count(), text.size());
}

// A record's reading error refuses the whole session and keeps its place.
TEST(MixerSession, BadRecordsRefuseTheSession) {
  const std::string good = text_of(mixing_session());
  struct Case {
    std::string from, to, message;
  };
  // The messages stop at `at line ` because the number after it depends on the layout of the whole
  // text. 70000 is past the u16 maximum of 65535, and a renamed `pre_fader` is reported as missing
  // rather than as an unknown key.
  const Case cases[] = {
      {"\"format\": \"Spatial916\"", "\"format\": \"Spatial999\"",
       "not a DAVUD session: unknown channel format `Spatial999` at line "},
      {"\"automation_mode\": \"TouchLatch\"", "\"automation_mode\": \"touch/latch\"",
       "not a DAVUD session: unknown variant `touch/latch`, expected one of `Off`, `Read`, `Touch`, `Latch`, "
       "`TouchLatch`, `Write`, `Trim` at line "},
      {"\"desk\": \"Zenk6\"", "\"desk\": \"zenk6\"",
       "not a DAVUD session: unknown variant `zenk6`, expected one of `Kestra`, `Zenk6`, `Coriel` at line "},
      {"\"pre_fader\": true", "\"pre_faders\": true", "not a DAVUD session: missing field `pre_fader` at line "},
      {"\"first_channel\": 18", "\"first_channel\": 70000",
       "not a DAVUD session: invalid value: integer `70000`, expected u16 at line "},
      {"\"lf_freq\": 3", "\"lf_freq\": 3.5", "not a DAVUD session: invalid type: floating point `3.5`, expected u8 at line "},
      {"\"volume_db\": -3.5", "\"volume_db\": null", "not a DAVUD session: invalid type: null, expected f32 at line "},
      {"\"Bus\": 20", "\"Bus\": \"Reverb\"", "not a DAVUD session: invalid type: string \"Reverb\", expected u64 at line "},
  };
  for (const Case& c : cases) {
    std::string text = good;
    const auto at = text.find(c.from);
    // `find` gives the first match, and without this stop `replace` would throw on a position of
    // npos.
    ASSERT_NE(at, std::string::npos) << c.from;
    text.replace(at, c.from.size(), c.to);
    const auto s = Session::from_json(text);
    ASSERT_FALSE(s) << c.to;
    EXPECT_TRUE(s.error().message().starts_with(c.message)) << s.error().message();
  }
}

}  // namespace mixer_session_test
