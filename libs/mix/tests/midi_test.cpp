/*
 * Checks how a track's MIDI clips become calls on its instrument: notes, controllers, chasing
 * after a jump, keyswitches, per-track settings and sample hand-over. A test builds a session with
 * one track and a strip, plays a stretch of the timeline block by block, and compares the recorded
 * calls with positions worked out by hand. Block offsets are turned into timeline samples, so one
 * expected list serves every block size. The strip carries held notes, the held keyswitch and the
 * pending chase from block to block and from one played stretch to the next, so a jump has to be
 * announced before playing from elsewhere.
 */
#include "davud/mix/midi.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "alloc_counter.h"
#include "clip_fixture.h"
#include "davud/midi/sequence.h"
#include "davud/mix/strip.h"
#include "davud/mix/strip_process.h"
#include "session_fixture.h"

namespace davud_mix_test {
namespace midi_test_detail {

namespace seq = davud_midi::sequence;
using davud_mix::midi::HeldKeyswitch;
using davud_mix::strip::PluginSlot;
using davud_mix::strip::Strip;

// At 48 kHz and the default 120 BPM one tick lasts exactly 25 samples.
constexpr std::int64_t kTick = 25;
// Keyswitch lead (4 ms) and length (2 ms) at 48 kHz.
constexpr std::int64_t kLead = 192;
constexpr std::int64_t kSwitchLength = 96;

// The order must match kNames in PrintTo, which uses the enumerator's value as its index.
enum class Kind { On, Off, OnChannel, OffChannel, Midi };

// One call on the instrument, at its position on the timeline.
struct Ev {
  Kind kind;
  std::int64_t at;
  int a = 0;  // pitch, or status
  int b = 0;  // velocity, or data 1
  int c = 0;  // channel, or data 2
  // Compares all five fields, so fields that a kind does not use must be 0 on both sides. The
  // helpers below and Recorder both leave them at 0.
  friend bool operator==(const Ev&, const Ev&) = default;
};

// GoogleTest finds this by argument-dependent lookup and uses it in failure messages, so it has to
// stay in the namespace of Ev.
void PrintTo(const Ev& e, std::ostream* os) {
  static constexpr const char* kNames[] = {"on", "off", "on_ch", "off_ch", "midi"};
  *os << kNames[static_cast<int>(e.kind)] << "@" << e.at << "(" << e.a << "," << e.b << "," << e.c << ")";
}

// These helpers build the calls a plain track makes. Calls that carry a channel are written out as
// Ev values in the MPE test, since their kind differs.
Ev on(std::int64_t at, int pitch, int velocity) { return {Kind::On, at, pitch, velocity, 0}; }
Ev off(std::int64_t at, int pitch) { return {Kind::Off, at, pitch, 0, 0}; }
Ev msg(std::int64_t at, int status, int d1, int d2) { return {Kind::Midi, at, status, d1, d2}; }

// An instrument that writes down every call with the block's start added to
// the offset, and checks that offsets lie inside the block.
class Recorder final : public davud_dsp::Plugin {
 public:
  std::vector<Ev> events;
  // base and frames must be set before the instrument is driven. With frames left at 0, every
  // incoming call would fail the offset check in at().
  std::int64_t base = 0;
  std::size_t frames = 0;
  std::vector<std::shared_ptr<const davud_dsp::SampleSource>> samples;  // set_sample calls in order

  const davud_dsp::PluginInfo& info() const override { return info_; }
  void prepare(float, std::size_t, std::size_t) override {}
  void reset() override {}
  bool set_param(std::string_view, float) override { return true; }
  std::optional<float> param(std::string_view) const override { return std::nullopt; }
  void process(davud_dsp::Channels, std::size_t) override {}
  // The plain and the per-channel entry points are recorded as different kinds, so a test also
  // sees which of the two was used, not just the pitch and velocity.
  void note_on(std::size_t o, std::uint8_t p, std::uint8_t v) override { add({Kind::On, at(o), p, v, 0}); }
  void note_off(std::size_t o, std::uint8_t p) override { add({Kind::Off, at(o), p, 0, 0}); }
  void note_on_channel(std::size_t o, std::uint8_t ch, std::uint8_t p, std::uint8_t v) override {
    add({Kind::OnChannel, at(o), p, v, ch});
  }
  void note_off_channel(std::size_t o, std::uint8_t ch, std::uint8_t p) override {
    add({Kind::OffChannel, at(o), p, 0, ch});
  }
  void midi(std::size_t o, std::uint8_t s, std::uint8_t d1, std::uint8_t d2) override {
    add({Kind::Midi, at(o), s, d1, d2});
  }
  bool set_sample(std::shared_ptr<const davud_dsp::SampleSource> sample) override {
    samples.push_back(std::move(sample));
    return true;
  }

 private:
  // Runs while the arguments of add() are built, so the range check still applies when record is
  // false. An offset equal to the block length already fails: in a 512-frame block the last valid
  // offset is 511.
  std::int64_t at(std::size_t offset) {
    EXPECT_LT(offset, frames) << "offset outside the block at " << base;
    return base + static_cast<std::int64_t>(offset);
  }
  void add(const Ev& e) {
    if (record) events.push_back(e);
  }

 public:
  // Turned off where allocations are counted, because growth of the events vector would be counted
  // too.
  bool record = true;

 private:
  davud_dsp::PluginInfo info_{};
};

// A MIDI track with a recording instrument in its strip.
struct Rig {
  // Declared before t, whose initialiser adds a track to this session. Members are initialised in
  // declaration order.
  SessionFixture f;
  std::size_t t = f.add(TrackKind::Midi);
  Strip strip;
  // Not owned: the strip's instrument slot owns the recorder. It lives on the heap, so the pointer
  // stays good when a Rig is returned by value.
  Recorder* rec = nullptr;

  Rig() {
    strip.instrument = PluginSlot{};
    auto r = std::make_unique<Recorder>();
    // Taken before the move below, which leaves r null.
    rec = r.get();
    strip.instrument->instance = std::move(r);
    // Without this a scheduling test could start with the chase's reset message. Tests that want a
    // chase ask for it with locate() or set the flag themselves.
    strip.chase_pending = false;
  }

  const model::track::Track& track() const { return f.session.tracks[t]; }
  // start and length are in samples, while the content's positions are in ticks counted from the
  // clip's start. A clip at sample 1000 starts at tick 40, so its note at tick 10 sounds at sample
  // 1250. The clip goes into the active clipset, which must exist.
  void clip(std::int64_t start, std::int64_t length, seq::Sequence content) {
    auto& tr = f.at(t);
    tr.clipsets[tr.active_clipset].clips.push_back(
        model::clip::Clip::midi(f.session.new_clip_id(), "m", start, length, std::move(content)));
  }
  void value(const std::string& key, double v) { f.session.edit.values[key] = v; }
  // The key holds the track's id, not its index, so a test that changes the id has to do so before
  // it builds keys.
  std::string rtp(const std::string& name) const { return "rtp." + std::to_string(f.id(t).value) + "." + name; }

  // Plays [from, to) in blocks, through the chase-then-schedule path.
  std::vector<Ev> play(std::int64_t from, std::int64_t to, std::size_t block) {
    // Drops only the recorded calls. Held notes, keyswitch and chase flag stay in the strip, so a
    // following play() continues where this one stopped.
    rec->events.clear();
    for (std::int64_t pos = from; pos < to; pos += static_cast<std::int64_t>(block)) {
      // The last block is cut to what remains: 60,000 samples in blocks of 4096 are 14 full blocks
      // and one of 2656.
      const auto n = static_cast<std::size_t>(std::min<std::int64_t>(static_cast<std::int64_t>(block), to - pos));
      rec->base = pos;
      rec->frames = n;
      davud_mix::midi::drive_instrument(f.session, track(), strip, pos, n);
    }
    return rec->events;
  }
  // A jump of the play position, as an engine reset does it.
  void locate() {
    // Held notes and the keyswitch are forgotten without sending their note-offs. The raised flag
    // makes the next driven block begin with the chase.
    strip.note_state.clear();
    strip.keyswitch = {};
    strip.chase_pending = true;
  }
};

// start and length are in ticks; the defaults are the pitch 60 and velocity 100 seen in most
// expected lists.
seq::Note note(std::int64_t start, std::int64_t length, std::uint8_t pitch = 60, std::uint8_t velocity = 100) {
  seq::Note n;
  n.start = start;
  n.length = length;
  n.pitch = pitch;
  n.velocity = velocity;
  return n;
}

seq::CtrlEvent ctrl(std::int64_t tick, seq::CtrlKind kind, std::int32_t value, std::uint8_t channel = 0) {
  seq::CtrlEvent e;
  e.tick = tick;
  e.kind = kind;
  e.value = value;
  e.channel = channel;
  return e;
}

// Calls do not arrive in timeline order within a block, since a note's off can come before the
// next note's on at an earlier sample. The sort is stable, so calls at the same sample keep the
// order they were made in and that order is still compared.
std::vector<Ev> by_position(std::vector<Ev> events) {
  std::stable_sort(events.begin(), events.end(), [](const Ev& x, const Ev& y) { return x.at < y.at; });
  return events;
}

// ---------------------------------------------------------------- scheduling

// Every event lands on the same timeline sample whatever the block size,
// across a tempo change (120 to 60 BPM at tick 1920, sample 48000).
class BlockSizes : public ::testing::TestWithParam<std::size_t> {};

TEST_P(BlockSizes, EventsLandOnTheirSamplesAcrossBlocksAndTempoChanges) {
  Rig rig;
  ASSERT_TRUE(rig.f.session.tempo.set_tempo(1920, 60.0).has_value());
  seq::Sequence s;
  // The notes are not in start order, while the expected list is. The last one starts at tick 40 +
  // 1000 = 1040, sample 26,000, well before the second at tick 1940. The second starts after the
  // tempo change, where a tick lasts 50 samples: 48,000 + 20 * 50 = 49,000.
  s.notes = {note(0, 960, 60), note(1900, 100, 64, 90), note(1000, 40, 67)};
  s.ctrls = {ctrl(10, seq::Cc{7}, 99), ctrl(1880, seq::PitchBend{}, 0)};
  rig.clip(1000, 100'000, s);  // starts at tick 40
  const std::vector<Ev> expected = {
      on(1000, 60, 100),         // tick 40
      msg(1250, 0xB0, 7, 99),    // tick 50
      off(25'000, 60),             // tick 1000
      on(1000 + 1000 * kTick, 67, 100),
      off(1000 + 1040 * kTick, 67),
      msg(48'000, 0xE0, 0, 64),    // tick 1920, the tempo change
      on(48'000 + 20 * 50, 64, 90),  // tick 1940 at 50 samples a tick
      off(48'000 + 120 * 50, 64),
  };
  EXPECT_EQ(by_position(rig.play(0, 60'000, GetParam())), expected);
  EXPECT_TRUE(rig.strip.note_state.empty());
}

// The tempo change at sample 48,000 falls on a block boundary for 64, 100 and 1000, and inside a
// block for 512 and 4096. Size 1 leaves 0 as the only valid offset, and 60,000 plays everything in
// a single block.
INSTANTIATE_TEST_SUITE_P(Midi, BlockSizes, ::testing::Values(1, 64, 100, 512, 1000, 4096, 60'000));

// Per-track settings and the edge cases of note timing.
struct NoteCase {
  // Becomes the suffix of the test's name, so it must be unique in the list and made of letters,
  // digits or underscores.
  const char* name;
  std::vector<std::pair<const char*, double>> rtp;  // setting name and value
  // In samples, unlike the "delay" setting, which is in ticks. 0 writes no setting at all.
  double midi_offset;
  seq::Note note;
  std::int64_t clip_length;
  std::vector<Ev> expected;
};

void PrintTo(const NoteCase& c, std::ostream* os) { *os << c.name; }

class NoteCases : public ::testing::TestWithParam<NoteCase> {};

TEST_P(NoteCases, PlayAsTheSettingsSay) {
  const NoteCase& c = GetParam();
  Rig rig;
  for (const auto& [name, v] : c.rtp) rig.value(rig.rtp(name), v);
  if (c.midi_offset != 0.0) rig.value("midi.offset." + std::to_string(rig.f.id(rig.t).value), c.midi_offset);
  seq::Sequence s;
  s.notes = {c.note};
  rig.clip(1000, c.clip_length, s);
  // Plays 30,000 samples past the clip's end, so a late or repeated note-off would show up as an
  // extra event.
  EXPECT_EQ(rig.play(0, 1000 + c.clip_length + 30'000, 512), c.expected);
}

// Duration is a percentage held to 1..1000: 0 gives 1 % of 960 ticks, 9.6, cut to 9 ticks or 225
// samples, and 5000 gives 9600 ticks. Velocity 100 - 127 stops at 1, since a note-on with velocity
// 0 means note-off in MIDI. A delay of -100 on a note at tick 10 stops at the clip's start and
// keeps the full length, whereas the MIDI offset does move a note before the clip: -100.7 is cut
// to -100, giving sample 900. A clip of 5,000 samples ends at its tick 200, so a note starting
// there is skipped.
INSTANTIATE_TEST_SUITE_P(
    Midi, NoteCases,
    ::testing::Values(
        NoteCase{"ZeroLengthSoundsOneTick", {}, 0, note(0, 0), 48'000, {on(1000, 60, 100), off(1000 + kTick, 60)}},
        NoteCase{"DurationFiftyHalves", {{"duration", 50}}, 0, note(0, 960), 48'000,
                 {on(1000, 60, 100), off(1000 + 480 * kTick, 60)}},
        NoteCase{"DurationZeroIsOnePercent", {{"duration", 0}}, 0, note(0, 960), 48'000,
                 {on(1000, 60, 100), off(1000 + 9 * kTick, 60)}},
        NoteCase{"DurationCappedAtThousandPercent", {{"duration", 5000}}, 0, note(0, 960), 300'000,
                 {on(1000, 60, 100), off(1000 + 9600 * kTick, 60)}},
        NoteCase{"TransposeClampsAt127", {{"transpose", 12}}, 0, note(0, 960, 120), 48'000,
                 {on(1000, 127, 100), off(25'000, 127)}},
        NoteCase{"VelocityOffsetKeepsOne", {{"velocity", -127}}, 0, note(0, 960, 60, 100), 48'000,
                 {on(1000, 60, 1), off(25'000, 60)}},
        NoteCase{"VelocityOffsetClampsAbove", {{"velocity", 500}}, 0, note(0, 960, 60, 100), 48'000,
                 {on(1000, 60, 127), off(25'000, 60)}},
        NoteCase{"MidiOffsetDelays", {}, 100, note(0, 960), 48'000, {on(1100, 60, 100), off(25'100, 60)}},
        NoteCase{"NegativeMidiOffsetAdvances", {}, -100.7, note(0, 960), 48'000,
                 {on(900, 60, 100), off(24'900, 60)}},
        NoteCase{"DelayMovesInTicks", {{"delay", 40}}, 0, note(0, 960), 48'000,
                 {on(2000, 60, 100), off(26'000, 60)}},
        NoteCase{"NegativeDelayStopsAtClipStart", {{"delay", -100}}, 0, note(10, 960), 48'000,
                 {on(1000, 60, 100), off(25'000, 60)}},
        NoteCase{"CutAtClipEndBlocksLater", {}, 0, note(0, 960), 5'000, {on(1000, 60, 100), off(6'000, 60)}},
        NoteCase{"StartAtClipEndIsSkipped", {}, 0, note(200, 10), 5'000, {}},
        NoteCase{"NonFiniteSettingIsAbsent", {{"transpose", NAN}}, 0, note(0, 960), 48'000,
                 {on(1000, 60, 100), off(25'000, 60)}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(MidiScheduling, MutedClipsAndMissingVersionsStaySilent) {
  Rig rig;
  seq::Sequence s;
  s.notes = {note(0, 960)};
  rig.clip(1000, 48'000, s);
  rig.f.at(rig.t).clipsets[0].clips.mut(0).muted = true;
  EXPECT_TRUE(rig.play(0, 60'000, 512).empty());
  // Unmuted first, so the silence that follows comes from the clipset index alone.
  rig.f.at(rig.t).clipsets[0].clips.mut(0).muted = false;
  rig.f.at(rig.t).active_clipset = 5;
  EXPECT_TRUE(rig.play(0, 60'000, 512).empty());
}

TEST(MidiScheduling, NoteOnAndOffInOneBlockComeInThatOrderAndHeldNotesFollow) {
  Rig rig;
  seq::Sequence s;
  s.notes = {note(0, 0, 60), note(0, 960, 62)};
  rig.clip(0, 48'000, s);
  rig.play(0, 512, 512);
  // Compared in call order: the zero-length note sends its on and its off at sample 25 before the
  // second note's on at sample 0. The off of pitch 62 is due at 960 * 25 = 24,000, so it stays in
  // note_state until the second stretch releases it.
  EXPECT_EQ(rig.rec->events, (std::vector<Ev>{on(0, 60, 100), off(25, 60), on(0, 62, 100)}));
  EXPECT_EQ(rig.strip.note_state, (std::vector<std::uint8_t>{62}));
  rig.play(512, 30'000, 512);
  EXPECT_TRUE(rig.strip.note_state.empty());
}

// ---------------------------------------------------------------- controllers

struct CtrlCase {
  const char* name;
  seq::CtrlKind kind;
  // The raw stored value, which may lie outside the range of a MIDI data byte.
  std::int32_t value;
  int transpose;
  Ev expected;  // at sample 0 of the clip, channel 0
};

void PrintTo(const CtrlCase& c, std::ostream* os) { *os << c.name; }

class ControllerMessages : public ::testing::TestWithParam<CtrlCase> {};

TEST_P(ControllerMessages, AreTheThreeBytesOfTheirKind) {
  const CtrlCase& c = GetParam();
  Rig rig;
  if (c.transpose != 0) rig.value(rig.rtp("transpose"), c.transpose);
  seq::Sequence s;
  // Channel 5 is dropped on the plain track, whose messages all go out on channel 0. The second
  // half of the test expects it back.
  s.ctrls = {ctrl(0, c.kind, c.value, 5)};
  rig.clip(0, 48'000, s);
  EXPECT_EQ(rig.play(0, 512, 512), std::vector<Ev>{c.expected});

  // An MPE track keeps the event's channel.
  rig.f.at(rig.t).mpe = true;
  Ev mpe = c.expected;
  // The channel is the low four bits of the status byte, and these are 0 in each case, so adding 5
  // turns 0xB0 into 0xB5 without touching the message kind.
  mpe.a += 5;
  EXPECT_EQ(rig.play(0, 512, 512), std::vector<Ev>{mpe});
}

// A bend is shifted by 8192 and split into its low and high seven bits: 1 becomes 8193 = 64 * 128
// + 1, sent as 1, 64, and the centre is sent as 0, 64. Controller number 200 keeps its low seven
// bits, 72, while values are clamped instead: 300 becomes 127 and -5 becomes 0. Transposing moves
// the key of poly pressure too: 60 + 12 = 72, and 120 + 12 stops at 127.
INSTANTIATE_TEST_SUITE_P(
    Midi, ControllerMessages,
    ::testing::Values(CtrlCase{"CcClamped", seq::Cc{7}, 300, 0, msg(0, 0xB0, 7, 127)},
                      CtrlCase{"CcNumberLowBits", seq::Cc{200}, -5, 0, msg(0, 0xB0, 200 & 0x7F, 0)},
                      CtrlCase{"BendLowest", seq::PitchBend{}, -8192, 0, msg(0, 0xE0, 0, 0)},
                      CtrlCase{"BendCentre", seq::PitchBend{}, 0, 0, msg(0, 0xE0, 0, 64)},
                      CtrlCase{"BendHighest", seq::PitchBend{}, 8191, 0, msg(0, 0xE0, 127, 127)},
                      CtrlCase{"BendBeyondClamps", seq::PitchBend{}, 100'000, 0, msg(0, 0xE0, 127, 127)},
                      CtrlCase{"BendOdd", seq::PitchBend{}, 1, 0, msg(0, 0xE0, 1, 64)},
                      CtrlCase{"ChannelPressure", seq::ChannelPressure{}, 64, 0, msg(0, 0xD0, 64, 0)},
                      CtrlCase{"PolyPressureTransposed", seq::PolyPressure{60}, 40, 12, msg(0, 0xA0, 72, 40)},
                      CtrlCase{"PolyPressureKeyClamped", seq::PolyPressure{120}, 40, 12, msg(0, 0xA0, 127, 40)},
                      CtrlCase{"Program", seq::Program{}, 300, 0, msg(0, 0xC0, 127, 0)}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(MidiScheduling, MpeNotesUseTheirChannel) {
  Rig rig;
  rig.f.at(rig.t).mpe = true;
  seq::Sequence s;
  auto n = note(0, 4, 60);
  // 19 is 16 + 3, hence channel 3 in the expected calls.
  n.channel = 19;  // only the low four bits count
  s.notes = {n};
  rig.clip(0, 48'000, s);
  EXPECT_EQ(rig.play(0, 512, 512),
            (std::vector<Ev>{{Kind::OnChannel, 0, 60, 100, 3}, {Kind::OffChannel, 4 * kTick, 60, 0, 3}}));
}

TEST(MidiScheduling, ControllersBeforeTickZeroAreIgnoredAndDelayApplies) {
  Rig rig;
  rig.value(rig.rtp("delay"), 10);
  seq::Sequence s;
  // With the delay of 10 the first event would land at tick 5, yet it is still dropped: its own
  // tick decides, before the delay is added. The second moves from tick 0 to tick 10, sample 250.
  s.ctrls = {ctrl(-5, seq::Cc{1}, 1), ctrl(0, seq::Cc{2}, 2)};
  rig.clip(0, 48'000, s);
  EXPECT_EQ(rig.play(0, 1024, 512), std::vector<Ev>{msg(10 * kTick, 0xB0, 2, 2)});
}

// ---------------------------------------------------------------- chasing

TEST(MidiChase, LocateSendsResetThenLatestValuesProgramLast) {
  Rig rig;
  seq::Sequence s;
  s.notes = {note(0, 4000, 60)};  // started before the locate: stays silent
  s.ctrls = {
      ctrl(500, seq::Program{}, 5),          ctrl(0, seq::Cc{7}, 10),  ctrl(100, seq::Cc{7}, 20),
      ctrl(100, seq::Cc{7}, 21),             // same position: the one met last wins
      ctrl(50, seq::Cc{64}, 127),            // sustain pressed before the position
      ctrl(20, seq::PitchBend{}, -8192),     ctrl(30, seq::ChannelPressure{}, 9),
      ctrl(40, seq::PolyPressure{60}, 3),    // not chased
      ctrl(1500, seq::Cc{1}, 99),            // after the position: not chased
      ctrl(1000, seq::Cc{11}, 55),           // exactly at the position: scheduled, not chased
  };
  rig.clip(0, 200'000, s);
  rig.locate();
  const std::int64_t at = 1000 * kTick;
  // Compared without sorting, because the order matters: reset all controllers (121) comes first
  // so that it cannot wipe the restored values, then the controllers by number, bend, channel
  // pressure and program. Controller 11 sits exactly at the position and follows as an ordinary
  // scheduled event.
  const std::vector<Ev> expected = {
      msg(at, 0xB0, 121, 0), msg(at, 0xB0, 7, 21),  msg(at, 0xB0, 64, 127), msg(at, 0xE0, 0, 0),
      msg(at, 0xD0, 9, 0),   msg(at, 0xC0, 5, 0),   msg(at, 0xB0, 11, 55),
  };
  EXPECT_EQ(rig.play(at, at + 512, 512), expected);
  EXPECT_FALSE(rig.strip.chase_pending);
  // The note lasts until tick 4000 and spans the position, but a chase does not start notes again,
  // so nothing is held.
  EXPECT_TRUE(rig.strip.note_state.empty());
  // The next block only schedules.
  EXPECT_TRUE(rig.play(at + 512, at + 1024, 512).empty());
}

// A loop jumps back like a locate: the second time round the instrument gets
// the chase first, then exactly what it got the first time from there on.
class LoopBlocks : public ::testing::TestWithParam<std::size_t> {};

TEST_P(LoopBlocks, TheSecondTimeRoundRepeatsTheFirst) {
  Rig rig;
  ASSERT_TRUE(rig.f.session.tempo.set_tempo(960, 90.0).has_value());
  seq::Sequence s;
  s.notes = {note(0, 480, 60), note(400, 480, 62), note(900, 300, 64)};
  s.ctrls = {ctrl(100, seq::Cc{1}, 10), ctrl(500, seq::Cc{1}, 20), ctrl(950, seq::PitchBend{}, 100)};
  rig.clip(0, 60'000, s);
  // Sample 11,000 is tick 440, between the two values of controller 1: the chase must send 10, and
  // 20 follows on schedule at tick 500.
  constexpr std::int64_t kLoopStart = 11'000;
  constexpr std::int64_t kLoopEnd = 40'000;
  const std::vector<Ev> first = rig.play(0, kLoopEnd, GetParam());
  rig.locate();
  const std::vector<Ev> second = rig.play(kLoopStart, kLoopEnd, GetParam());
  std::vector<Ev> expected = {msg(kLoopStart, 0xB0, 121, 0), msg(kLoopStart, 0xB0, 1, 10)};
  for (const Ev& e : first) {
    // Notes 60 and 62 began before the loop start, so their note-ons are left out, but their
    // note-offs at samples 12,000 and 22,000 are kept. The second pass is therefore expected to
    // send offs for notes it did not start.
    if (e.at >= kLoopStart) expected.push_back(e);
  }
  EXPECT_EQ(by_position(second), by_position(expected));
}

INSTANTIATE_TEST_SUITE_P(Midi, LoopBlocks, ::testing::Values(64, 333, 1024));

TEST(MidiChase, MpeChasesEveryChannelAndPlainTracksFoldToChannelZero) {
  Rig rig;
  seq::Sequence s;
  s.ctrls = {ctrl(0, seq::Cc{7}, 10, 2), ctrl(10, seq::Cc{7}, 30, 1)};
  rig.clip(0, 48'000, s);
  rig.locate();
  // Folded to channel 0, the two events are values of one controller, and the later one wins: 30
  // at tick 10 over 10 at tick 0. With MPE each channel keeps its own value, sent in channel
  // order, while the reset still goes out once, on channel 0.
  EXPECT_EQ(rig.play(1000, 1001, 1), (std::vector<Ev>{msg(1000, 0xB0, 121, 0), msg(1000, 0xB0, 7, 30)}));
  rig.f.at(rig.t).mpe = true;
  rig.locate();
  EXPECT_EQ(rig.play(1000, 1001, 1),
            (std::vector<Ev>{msg(1000, 0xB0, 121, 0), msg(1000, 0xB1, 7, 30), msg(1000, 0xB2, 7, 10)}));
}

TEST(MidiChase, ValuesOfAnEndedClipStillCountButNotPastItsEnd) {
  Rig rig;
  seq::Sequence first;
  // The clip is 100 ticks long, so it ends at sample 2,500. The second value would fall at 5,000,
  // before the play position of 10,000, but outside the clip, so 10 is the value restored.
  first.ctrls = {ctrl(0, seq::Cc{7}, 10), ctrl(200, seq::Cc{7}, 90)};  // tick 200 lies past the clip's end
  rig.clip(0, 100 * kTick, first);
  rig.locate();
  EXPECT_EQ(rig.play(10'000, 10'512, 512), (std::vector<Ev>{msg(10'000, 0xB0, 121, 0), msg(10'000, 0xB0, 7, 10)}));
}

// ---------------------------------------------------------------- keyswitches

Rig articulated() {
  Rig rig;
  // An articulation event's value is an index into this list, and the number beside the name is
  // the pitch to play. Pitch 200 goes out as 127.
  rig.f.at(rig.t).articulations = {{"legato", 30}, {"staccato", 31}, {"high", 200}};
  return rig;
}

TEST(MidiKeyswitches, SoundFourMillisecondsAheadForTwo) {
  seq::Sequence s;
  s.ctrls = {ctrl(960, seq::Articulation{}, 1), ctrl(1920, seq::Articulation{}, 7),  // no such articulation
             ctrl(2880, seq::Articulation{}, 2)};
  // 960 * 25 - 192 = 23,808, with the release 96 samples later at 23,904. In 100-frame blocks the
  // block ends at 23,900, so the release comes there, after 92 samples.
  const std::int64_t a = 960 * kTick - kLead;
  const std::int64_t b = 2880 * kTick - kLead;
  // With 100-frame blocks both keyswitches start 8 frames before a block
  // end: they are held over it and released at the next block's start.
  struct Case {
    std::size_t block;
    std::int64_t length;
  };
  for (const Case c : {Case{512, kSwitchLength}, Case{1000, kSwitchLength}, Case{4096, kSwitchLength}, Case{100, 92}}) {
    Rig r = articulated();
    r.clip(0, 200'000, s);
    const std::vector<Ev> expected = {on(a, 31, 100), off(a + c.length, 31), on(b, 127, 100), off(b + c.length, 127)};
    EXPECT_EQ(by_position(r.play(0, 100'000, c.block)), expected) << c.block;
    EXPECT_FALSE(r.strip.keyswitch.held);
  }
}

TEST(MidiKeyswitches, HeldOverTheBlockEndAndReleasedAtTheNextStart) {
  Rig rig = articulated();
  seq::Sequence s;
  s.ctrls = {ctrl(40, seq::Articulation{}, 0)};  // at 1000, note-on at 808
  rig.clip(0, 48'000, s);
  // The articulation lies at sample 1000, past the end of this block: a block has to look ahead by
  // the lead to start the keyswitch on time. The release is due at 904, but the next block sends
  // it at its own first sample, 850.
  rig.play(0, 850, 850);
  EXPECT_EQ(rig.rec->events, std::vector<Ev>{on(808, 30, 100)});
  EXPECT_EQ(rig.strip.keyswitch, (HeldKeyswitch{true, 30}));
  rig.play(850, 1000, 150);
  EXPECT_EQ(rig.rec->events, std::vector<Ev>{off(850, 30)});
  EXPECT_FALSE(rig.strip.keyswitch.held);
}

TEST(MidiKeyswitches, ANewKeyswitchReleasesTheOneStillSounding) {
  Rig rig = articulated();
  seq::Sequence s;
  s.ctrls = {ctrl(40, seq::Articulation{}, 0), ctrl(41, seq::Articulation{}, 1)};  // 25 samples apart
  rig.clip(0, 48'000, s);
  // Within one block each keyswitch gets its full length even where the two overlap: the first
  // ends at 904, after the second has started at 833. The calls come one keyswitch at a time, not
  // in timeline order.
  EXPECT_EQ(rig.play(0, 2048, 2048), (std::vector<Ev>{on(808, 30, 100), off(808 + kSwitchLength, 30),
                                                      on(833, 31, 100), off(833 + kSwitchLength, 31)}));
  // With the first one held over a block end, the second block releases it
  // before the next keyswitch sounds.
  Rig held = articulated();
  held.clip(0, 48'000, s);
  // Stands for a keyswitch left over from an earlier block. Its release must come first, at offset
  // 0, before this block's own keyswitch sounds at 808.
  held.strip.keyswitch = {true, 44};
  held.play(0, 820, 820);
  EXPECT_EQ(held.rec->events.front(), off(0, 44));
  EXPECT_EQ(held.rec->events.back(), on(808, 30, 100));
  EXPECT_EQ(held.strip.keyswitch, (HeldKeyswitch{true, 30}));
  held.play(820, 900, 80);
  EXPECT_EQ(held.rec->events.front(), off(820, 30));
  EXPECT_EQ(held.rec->events.back(), on(833, 31, 100));
  EXPECT_EQ(held.strip.keyswitch, (HeldKeyswitch{true, 31}));
}

TEST(MidiKeyswitches, ChaseSelectsTheArticulationInForceAndReleasesItTwoMillisecondsIn) {
  Rig rig = articulated();
  seq::Sequence s;
  s.ctrls = {ctrl(0, seq::Articulation{}, 0), ctrl(100, seq::Articulation{}, 1), ctrl(5000, seq::Articulation{}, 0)};
  rig.clip(0, 200'000, s);
  rig.strip.keyswitch = {true, 50};
  // Set by hand because locate() would also clear the keyswitch held above, whose release this
  // test expects after the reset and before the new one sounds.
  rig.strip.chase_pending = true;
  // Sample 48,000 is tick 1920, so the articulation from tick 100 is in force and the one at tick
  // 5000 does not count yet.
  EXPECT_EQ(rig.play(48'000, 48'512, 512),
            (std::vector<Ev>{msg(48'000, 0xB0, 121, 0), off(48'000, 50), on(48'000, 31, 100),
                             off(48'000 + kSwitchLength, 31)}));
  // A block no longer than 2 ms keeps it held until a later block.
  Rig short_block = articulated();
  short_block.clip(0, 200'000, s);
  short_block.strip.chase_pending = true;
  // The release would be due at offset 96, one past the last offset of a 96-frame block, so the
  // keyswitch stays held and the next block releases it at its start.
  EXPECT_EQ(short_block.play(48'000, 48'096, 96), (std::vector<Ev>{msg(48'000, 0xB0, 121, 0), on(48'000, 31, 100)}));
  EXPECT_EQ(short_block.play(48'096, 48'192, 96), std::vector<Ev>{off(48'096, 31)});
}

TEST(MidiKeyswitches, TracksWithoutArticulationsIgnoreThem) {
  Rig rig;
  seq::Sequence s;
  s.ctrls = {ctrl(40, seq::Articulation{}, 0)};
  rig.clip(0, 48'000, s);
  EXPECT_TRUE(rig.play(0, 4096, 512).empty());
  rig.locate();
  // The chase still sends its reset, but no keyswitch, even though an articulation event lies
  // before the position.
  EXPECT_EQ(rig.play(2000, 4096, 512), std::vector<Ev>{msg(2000, 0xB0, 121, 0)});
}

// ---------------------------------------------------------------- settings

TEST(MidiOffset, ReadsTheTrackNumberInAnyDecimalSpelling) {
  struct Case {
    const char* key;
    double value;
    std::int64_t expected;
  };
  const Case cases[] = {
      {"midi.offset.7", 100.0, 100},
      {"midi.offset.+7", -250.9, -250},
      {"midi.offset.0007", 3.0, 3},
      {"midi.offset.-7", 100.0, 0},
      {"midi.offset.7x", 100.0, 0},
      {"midi.offset.", 100.0, 0},
      {"midi.offset.70", 100.0, 0},
      {"midi.offset.7", NAN, 0},
      {"midi.offset.7", INFINITY, 0},
      {"midi.offset.7", 1e30, std::numeric_limits<std::int64_t>::max()},
      {"midi.offset.7", -1e30, std::numeric_limits<std::int64_t>::min()},
      {"midi.offset.99999999999999999999999", 5.0, 0},
  };
  for (const Case& c : cases) {
    // The two extra keys sort just before and just after the "midi.offset." keys. Accepting either
    // would return 1 instead of the expected value. Fractions are cut toward zero, so -250.9 gives
    // -250. A finite value too large for the result is clamped to its limits, whereas NaN and
    // infinity count as no offset.
    std::map<std::string, double> values{{"midi.offset", 1.0}, {"midi.offseu.7", 1.0}, {c.key, c.value}};
    EXPECT_EQ(davud_mix::midi::midi_offset(values, model::TrackId{7}), c.expected) << c.key << " = " << c.value;
  }
  // The first matching key in key order wins.
  const std::map<std::string, double> both{{"midi.offset.+7", 1.0}, {"midi.offset.7", 2.0}};
  // '+' sorts before '7', so "midi.offset.+7" is met first and its value 1 is used.
  EXPECT_EQ(davud_mix::midi::midi_offset(both, model::TrackId{7}), 1);
}

// ---------------------------------------------------------------- samples

TEST(MidiSample, InterleavedPoolAudioReachesTheSamplerAsPlanarDoes) {
  const std::vector<std::vector<float>> channels{ramp(90), ramp(90, -0.5F), ramp(90, 2.0F)};
  for (const std::size_t sides : {std::size_t{1}, std::size_t{2}, std::size_t{3}}) {
    const std::vector<std::vector<float>> audio(channels.begin(), channels.begin() + static_cast<std::ptrdiff_t>(sides));
    model::session::Session woven = model::session::Session::create("s", 48000);
    davud_mix_test::add_woven_source(woven, 4, audio);
    const davud_mix::midi::PoolSample sample(woven.pool.entries().at(model::SourceId{4}));
    ASSERT_EQ(sample.num_channels(), sides);
    EXPECT_EQ(sample.frames(), 90U) << sides;
    // Channels are counted from 0, so asking for number `sides` is one past the last and yields no
    // value.
    EXPECT_FALSE(sample.channel(sides).has_value());
    for (std::size_t k = 0; k < sides; ++k) {
      const auto read = sample.channel(k);
      ASSERT_TRUE(read.has_value());
      ASSERT_EQ(read->size(), 90U);
      for (std::size_t f = 0; f < 90; ++f) ASSERT_EQ((*read)[f], audio[k][f]) << sides << " sides, channel " << k;
    }
  }
}

TEST(MidiSample, HandsTheSamplerAudioOnlyWhenTheObjectChanges) {
  Rig rig;
  add_source(rig.f.session, 9, {ramp(100), ramp(80)});
  davud_mix::midi::sync_sample(rig.strip, model::SourceId{9}, rig.f.session);
  ASSERT_EQ(rig.rec->samples.size(), 1U);
  const auto& sample = *rig.rec->samples[0];
  EXPECT_EQ(sample.sample_rate(), 48000.0F);
  EXPECT_EQ(sample.num_channels(), 2U);
  // The source's channels have 100 and 80 frames. The shorter one sets the length, and the span of
  // channel 1 matches it.
  EXPECT_EQ(sample.frames(), 80U);
  ASSERT_TRUE(sample.channel(1).has_value());
  EXPECT_EQ(sample.channel(1)->size(), 80U);
  EXPECT_FALSE(sample.channel(2).has_value());

  davud_mix::midi::sync_sample(rig.strip, model::SourceId{9}, rig.f.session);
  EXPECT_EQ(rig.rec->samples.size(), 1U) << "same object: nothing sent";
  // The pool entry is replaced under the same id with equal samples. It is sent again, because the
  // object's identity is compared and not its content.
  add_source(rig.f.session, 9, {ramp(100), ramp(80)});  // same samples, a new object
  davud_mix::midi::sync_sample(rig.strip, model::SourceId{9}, rig.f.session);
  EXPECT_EQ(rig.rec->samples.size(), 2U);
  davud_mix::midi::sync_sample(rig.strip, model::SourceId{10}, rig.f.session);  // not in the pool
  ASSERT_EQ(rig.rec->samples.size(), 3U);
  EXPECT_EQ(rig.rec->samples[2], nullptr);
  EXPECT_EQ(rig.strip.sample, nullptr);
  // No source leads to the same null that was already handed over for the missing one, so nothing
  // is sent again.
  davud_mix::midi::sync_sample(rig.strip, std::nullopt, rig.f.session);
  EXPECT_EQ(rig.rec->samples.size(), 3U);
}

TEST(MidiSample, EmptyAudioHasNoFrames) {
  const davud_mix::midi::PoolSample empty(
      std::make_shared<const model::source::SourceAudio>(davud_audio_io::AudioBuffer{{}, 44100}));
  // Without channels there is no shortest one to take a length from, so it is 0, while the rate
  // still comes from the buffer.
  EXPECT_EQ(empty.frames(), 0U);
  EXPECT_EQ(empty.num_channels(), 0U);
  EXPECT_EQ(empty.sample_rate(), 44100.0F);
}

// ---------------------------------------------------------------- real time

TEST(MidiRealTime, SchedulingAndChasingAllocateNothing) {
  Rig rig = articulated();
  // A track id long enough that its setting keys outgrow a short string.
  rig.f.at(rig.t).id = model::TrackId{123'456'789'012'345};
  rig.value(rig.rtp("velocity"), 3);
  rig.value(rig.rtp("duration"), 120);
  rig.value("midi.offset." + std::to_string(rig.f.id(rig.t).value), 7);
  seq::Sequence s;
  // Notes start 30 ticks apart and last 200 * 120 % = 240 ticks, so about eight overlap and
  // note_state is really in use during the count.
  for (int i = 0; i < 64; ++i) s.notes.push_back(note(i * 30, 200, static_cast<std::uint8_t>(30 + i)));
  s.ctrls = {ctrl(0, seq::Cc{7}, 1), ctrl(300, seq::Articulation{}, 1), ctrl(900, seq::PitchBend{}, 5)};
  rig.clip(0, 200'000, s);
  rig.rec->record = false;
  // Room for the held notes is made up front. The clear() in locate() keeps a vector's capacity,
  // so the order of these two lines is fine.
  rig.strip.note_state.reserve(davud_mix::midi::kMaxHeldNotes);
  rig.locate();
  // The model makes its shared empty clip list once per process, on first use.
  (void)rig.track().clips();
  // Counting starts once all setup is done. With recording off the list that play() copies and
  // returns is empty, so the helper adds no allocation of its own.
  davud_testing::AllocationCounter counter;
  rig.play(0, 100'000, 256);
  EXPECT_EQ(counter.allocations(), 0U);
}

// ---------------------------------------------------------------- strip path

TEST(MidiStrip, PlayingBlocksChaseOnceThenScheduleStoppedBlocksDoNeither) {
  Rig rig;
  seq::Sequence s;
  s.notes = {note(0, 960)};
  rig.clip(100, 48'000, s);
  rig.strip.chase_pending = true;
  // process_strip() is called directly, without play(), so the test sizes the strip's buffers,
  // scratch and slots itself and sets the recorder's base and frames.
  rig.strip.buffers.assign(davud_mix::strip::strip_channels(rig.track(), 2), std::vector<float>(512, 0.0F));
  rig.strip.mono_scratch.assign(512, 0.0F);
  rig.strip.slots.resize(rig.track().mixer.inserts.size());
  davud_mix::strip::BlockCtx block;
  block.stopped = true;
  block.frames = 512;
  rig.rec->base = 0;
  rig.rec->frames = 512;
  const davud_mix::strip::BusMap buses;
  const davud_mix::strip::KeyTapMap taps;
  rig.strip.run_on = 1000;  // keeps the instrument running while stopped
  davud_mix::strip::process_strip(rig.f.session, rig.track(), rig.strip, buses, taps, block);
  EXPECT_TRUE(rig.rec->events.empty());
  // A stopped block leaves the flag raised, so the chase is not lost but waits for the first
  // playing block.
  EXPECT_TRUE(rig.strip.chase_pending);
  block.stopped = false;
  davud_mix::strip::process_strip(rig.f.session, rig.track(), rig.strip, buses, taps, block);
  // The block position has not moved, so the reset lands at sample 0 and the note at the clip's
  // start, 100. Its off is due at 100 + 960 * 25 = 24,100, far beyond this block.
  EXPECT_EQ(rig.rec->events, (std::vector<Ev>{msg(0, 0xB0, 121, 0), on(100, 60, 100)}));
  EXPECT_FALSE(rig.strip.chase_pending);
}

}  // namespace midi_test_detail
}  // namespace davud_mix_test
