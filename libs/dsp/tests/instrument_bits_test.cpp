// Holds every output bit of the subtractive synth and the piano over note
// sequences that reach each path of their render loops: events in the middle
// of blocks and on a block's last frame, chords past the voice count (so that
// voices are stolen), restruck notes, the sustain pedal, pitch bend, glide,
// parameter changes in the middle of held notes (cutoff gliding, oscillator
// pitch, envelopes, level), every waveform, release tails to silence, odd and
// long blocks, mono and stereo outputs and other sample rates. Work on their
// speed must leave each hash as it is.
// A case's hash is FNV-1a over the bits of every output sample, channel
// after channel.
// DAVUD_PRINT_INSTRUMENT_BITS=1 prints the table's hashes as the code gives them.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "bit_pins.h"
#include "davud/dsp/registry.h"

namespace instrument_bits {

using Settings = std::vector<std::pair<std::string, float>>;

// A MIDI message at an absolute frame.
struct Message {
  std::size_t frame;
  std::uint8_t status;
  std::uint8_t data1;
  std::uint8_t data2;
};

struct Change {
  std::size_t frame;  // set before the block that holds this frame
  Settings settings;
};

struct Case {
  std::string name;
  std::string plugin;
  Settings settings;
  std::vector<Message> messages;
  std::vector<Change> changes;
  std::size_t frames = 36000;
  std::size_t block = 512;
  std::size_t channels = 2;
  float rate = 48000.0f;
};

std::uint64_t hash_of(const Case& c) {
  auto p = davud_dsp::create(c.plugin);
  EXPECT_TRUE(p) << c.plugin;
  if (!p) return 0;
  p->prepare(c.rate, c.block, c.channels);
  for (const auto& [param, value] : c.settings) EXPECT_TRUE(p->set_param(param, value)) << c.name << " " << param;
  p->reset();
  std::vector<std::vector<float>> out(c.channels, std::vector<float>(c.frames));
  for (std::size_t start = 0; start < c.frames; start += c.block) {
    const std::size_t n = std::min(c.block, c.frames - start);
    for (const Change& change : c.changes) {
      if (change.frame < start || change.frame >= start + n) continue;
      for (const auto& [param, value] : change.settings) EXPECT_TRUE(p->set_param(param, value)) << c.name << " " << param;
    }
    for (const Message& m : c.messages) {
      if (m.frame < start || m.frame >= start + n) continue;
      if (m.status == 0x90) {
        p->note_on(m.frame - start, m.data1, m.data2);
      } else if (m.status == 0x80) {
        p->note_off(m.frame - start, m.data1);
      } else {
        p->midi(m.frame - start, m.status, m.data1, m.data2);
      }
    }
    std::vector<std::span<float>> views;
    for (auto& channel : out) views.emplace_back(channel.data() + start, n);
    p->process(views, n);
  }
  std::uint64_t h = bit_pins::kStart;
  for (const auto& channel : out) {
    for (float x : channel) h = bit_pins::fnv(h, x);
  }
  return h;
}

Message on(std::size_t frame, std::uint8_t note, std::uint8_t velocity = 100) { return {frame, 0x90, note, velocity}; }
Message off(std::size_t frame, std::uint8_t note) { return {frame, 0x80, note, 0}; }
Message pedal(std::size_t frame, bool down) { return {frame, 0xB0, 64, static_cast<std::uint8_t>(down ? 127 : 0)}; }
Message bend(std::size_t frame, int value) {  // value 0..16383, 8192 the centre
  return {frame, 0xE0, static_cast<std::uint8_t>(value & 0x7f), static_cast<std::uint8_t>((value >> 7) & 0x7f)};
}

// A phrase of chords and single notes, events off the block grid, the last
// note ringing out.
std::vector<Message> phrase() {
  return {on(100, 60),         on(101, 64, 80),   on(613, 67, 127), off(5000, 60),  off(5000, 64),
          on(7000, 72, 30),    off(9000, 67),     on(9000, 48, 110), off(12000, 72), on(12500, 55),
          off(16000, 48),      off(16001, 55),    on(18431, 79, 64), off(23000, 79)};
}

// More notes than either instrument has voices, held, then released at once.
std::vector<Message> crowd() {
  std::vector<Message> m;
  for (std::uint8_t i = 0; i < 40; ++i) m.push_back(on(50 + 37u * i, static_cast<std::uint8_t>(30 + i), static_cast<std::uint8_t>(40 + i * 2)));
  for (std::uint8_t i = 0; i < 40; ++i) m.push_back(off(9000 + 5u * i, static_cast<std::uint8_t>(30 + i)));
  m.push_back(on(9100, 33));  // restrikes a releasing note
  m.push_back(off(14000, 33));
  return m;
}

// Sustain pedal across releases and restrikes, and a bend up and back.
std::vector<Message> pedalled() {
  return {on(10, 57),         pedal(500, true), off(1000, 57),    on(3000, 57, 90), off(3500, 57),    on(4000, 64),
          off(4100, 64),      bend(6000, 12000), bend(6511, 16383), bend(9000, 8192), pedal(11000, false),
          on(11000, 69),      bend(12000, 0),   off(15000, 69),    {16000, 0xB0, 121, 0}, on(17000, 50), {20000, 0xB0, 123, 0}};
}

std::vector<Case> synth_cases() {
  std::vector<Case> out;
  const std::string s = "subtractive_synth";
  out.push_back({"synth_phrase", s, {}, phrase(), {}});
  // The same phrase in other blocks sounds the same; a level keeps the hashes apart.
  out.push_back({"synth_phrase_odd_blocks", s, {{"level", -3.0f}}, phrase(), {}, 36000, 97});
  out.push_back({"synth_phrase_long_blocks_mono", s, {}, phrase(), {}, 36000, 4096, 1});
  out.push_back({"synth_crowd", s, {{"amp_release", 200.0f}}, crowd(), {}});
  out.push_back({"synth_pedal_bend", s, {{"osc2_semitones", 7.0f}}, pedalled(), {}});
  for (int w1 = 0; w1 <= 3; ++w1) {
    const int w2 = (w1 + 1) % 4;
    out.push_back({"synth_waves_" + std::to_string(w1) + "_" + std::to_string(w2), s,
                   {{"osc1_wave", static_cast<float>(w1)}, {"osc2_wave", static_cast<float>(w2)}, {"resonance", 85.0f}},
                   phrase(), {}});
  }
  out.push_back({"synth_glide_legato", s, {{"glide", 120.0f}},
                 {on(200, 48), on(4000, 60), off(4000, 48), on(8000, 55), off(8050, 60), on(8100, 67), off(14000, 55),
                  off(14000, 67), on(20000, 36), off(26000, 36)},
                 {}});
  out.push_back({"synth_changes_mid_note", s, {},
                 {on(300, 52), on(310, 59), off(24000, 52), off(24000, 59)},
                 {{4000, {{"cutoff", 300.0f}}},
                  {7000, {{"cutoff", 12000.0f}, {"resonance", 95.0f}}},
                  {9000, {{"osc2_semitones", -12.0f}, {"osc2_detune", -33.0f}, {"osc_mix", 80.0f}}},
                  {12000, {{"filter_env_amount", -100.0f}, {"filter_sustain", 90.0f}}},
                  {15000, {{"amp_sustain", 20.0f}, {"level", 3.0f}}},
                  {18000, {{"filter_env_amount", 100.0f}, {"amp_decay", 40.0f}, {"glide", 300.0f}}}}});
  // One setting at a time once both envelopes sustain and the cutoff rests.
  out.push_back({"synth_one_change_at_a_time", s, {},
                 {on(300, 52), on(310, 59), off(40000, 52), off(40000, 59)},
                 {{22000, {{"resonance", 70.0f}}},
                  {25000, {{"osc1_wave", 2.0f}}},
                  {28000, {{"osc2_wave", 3.0f}}},
                  {31000, {{"osc_mix", 10.0f}}},
                  {34000, {{"osc2_detune", 50.0f}}},
                  {37000, {{"filter_env_amount", -40.0f}}}},
                 48000});
  out.push_back({"synth_slow_envelopes", s,
                 {{"amp_attack", 900.0f}, {"filter_attack", 1500.0f}, {"filter_decay", 2000.0f}, {"filter_env_amount", 70.0f},
                  {"amp_release", 2500.0f}},
                 {on(0, 45), on(511, 57), off(20000, 45), off(20000, 57)}, {}, 60000});
  out.push_back({"synth_at_44100", s, {{"cutoff", 19000.0f}}, phrase(), {}, 36000, 512, 2, 44100.0f});
  out.push_back({"synth_at_8000", s, {{"cutoff", 19000.0f}}, phrase(), {}, 36000, 333, 2, 8000.0f});
  // The filter envelope sweeping down and up while voices overlap, glide,
  // bend and the pedal act and the cutoff moves, at the higher rates.
  const Settings sweeping = {{"filter_env_amount", -85.0f}, {"filter_attack", 40.0f}, {"filter_decay", 700.0f},
                             {"filter_sustain", 40.0f}, {"glide", 60.0f}, {"resonance", 60.0f}};
  const std::vector<Change> sweeps = {{6000, {{"cutoff", 8000.0f}}},
                                      {13000, {{"filter_env_amount", 95.0f}, {"cutoff", 150.0f}}},
                                      {21000, {{"filter_env_amount", -30.0f}, {"cutoff", 5000.0f}}}};
  std::vector<Message> busy = pedalled();
  for (const Message& m : crowd()) busy.push_back(m);
  std::stable_sort(busy.begin(), busy.end(), [](const Message& a, const Message& b) { return a.frame < b.frame; });
  out.push_back({"synth_env_sweeps_at_96000", s, sweeping, busy, sweeps, 48000, 480, 2, 96000.0f});
  out.push_back({"synth_env_sweeps_at_44100", s, sweeping, busy, sweeps, 36000, 441, 1, 44100.0f});
  return out;
}

std::vector<Case> deruro_cases() {
  std::vector<Case> out;
  const std::string d = "deruro";
  out.push_back({"deruro_phrase", d, {}, phrase(), {}});
  out.push_back({"deruro_phrase_odd_blocks", d, {{"level", -3.0f}}, phrase(), {}, 36000, 97});
  out.push_back({"deruro_phrase_long_blocks_mono", d, {}, phrase(), {}, 36000, 4096, 1});
  out.push_back({"deruro_phrase_three_channels", d, {}, phrase(), {}, 36000, 256, 3});
  out.push_back({"deruro_crowd", d, {}, crowd(), {}});
  out.push_back({"deruro_pedal", d, {}, pedalled(), {}});
  out.push_back({"deruro_changes_mid_note", d, {{"tone", 90.0f}},
                 {on(300, 40), on(301, 96, 127), off(2000, 96), off(9000, 40), on(9500, 108), off(12000, 108)},
                 {{1000, {{"release", 1500.0f}}}, {5000, {{"level", 0.0f}, {"tone", 10.0f}}}, {9400, {{"release", 30.0f}}}}});
  out.push_back({"deruro_high_notes_at_8000", d, {}, {on(5, 100), on(7, 110), on(9, 127), off(3000, 100)}, {}, 20000, 512, 2,
                 8000.0f});
  out.push_back({"deruro_at_96000", d, {}, phrase(), {}, 48000, 1024, 2, 96000.0f});
  return out;
}

// The hashes the code gave when they were recorded, in the cases' order.
const std::vector<std::uint64_t>& pinned_hashes() {
  static const std::vector<std::uint64_t> hashes = {
#include "instrument_bits.inc"
  };
  return hashes;
}

std::vector<Case> all_cases() {
  std::vector<Case> all = synth_cases();
  for (Case& c : deruro_cases()) all.push_back(std::move(c));
  return all;
}

TEST(InstrumentBits, EveryCaseKeepsItsOutputBits) {
  bit_pins::expect_pinned(all_cases(), pinned_hashes(), "DAVUD_PRINT_INSTRUMENT_BITS", [](const Case& c) { return hash_of(c); });
}

// Every case sounds different: a message or setting that did nothing would
// guard nothing.
TEST(InstrumentBits, CasesGiveDifferentOutputs) { bit_pins::expect_distinct(pinned_hashes()); }

}  // namespace instrument_bits
