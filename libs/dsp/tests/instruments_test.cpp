// What every built-in instrument shares: creation by id, silence without
// notes, notes that start on their sample offset and die away within the
// reported tail, finite output for any parameter values, parameters as the
// whole state, and the event queue's limits.

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <string>
#include <vector>

#include "davud/dsp/registry.h"
#include "instrument_fixture.h"

namespace davud_dsp {
namespace instruments_test_detail {

using namespace davud_dsp_test::instruments;

struct InstrumentCase {
  const char* id;
  std::uint8_t note;  // a note the instrument plays with its defaults
};

const InstrumentCase kInstruments[] = {
    {"subtractive_synth", 60},
    {"sampler", 60},
    {"drum_synth", 38},
    {"deruro", 60},
};

std::unique_ptr<Plugin> make(const char* id) {
  auto p = create(id);
  if (p && std::string(id) == "sampler") p->set_sample(sine_source(220.0, 48000));
  return p;
}

class InstrumentTest : public ::testing::TestWithParam<InstrumentCase> {};

TEST_P(InstrumentTest, IsCreatedByIdAtItsDefaults) {
  auto p = create(GetParam().id);
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(&p->info(), plugin_info(GetParam().id));
  EXPECT_TRUE(p->info().is_instrument);
  EXPECT_EQ(p->info().category, Category::Instrument);
  for (const ParamInfo& info : p->info().params) EXPECT_EQ(p->param(info.id), info.default_value) << info.id;
  EXPECT_EQ(p->param("nope"), std::nullopt);
  EXPECT_FALSE(p->set_param("nope", 1.0f));
  EXPECT_EQ(p->latency(), 0u);
  EXPECT_EQ(p->save_state(), std::nullopt);
  EXPECT_FALSE(p->load_state(std::vector<std::uint8_t>{1, 2, 3}));
}

TEST_P(InstrumentTest, WithoutNotesTheOutputIsSilenceWhateverTheInput) {
  auto p = make(GetParam().id);
  const auto out = render(*p, 1024, 2, 0.75f);
  EXPECT_EQ(peak(out[0]), 0.0f);
  EXPECT_EQ(peak(out[1]), 0.0f);
}

TEST_P(InstrumentTest, ANoteStartsOnItsSampleOffset) {
  for (const std::size_t offset : {std::size_t{0}, std::size_t{1}, std::size_t{137}, std::size_t{511}}) {
    auto p = make(GetParam().id);
    p->note_on(offset, GetParam().note, 110);
    const auto out = render(*p, 1024, 2);
    const auto start = first_sound(out[0], 0.0f);
    ASSERT_TRUE(start.has_value()) << offset;
    // The first frame of a note may be exactly 0 (a sine at phase 0, an
    // envelope at its first step), never earlier than the offset.
    EXPECT_GE(*start, offset);
    EXPECT_LE(*start, offset + 1) << offset;
  }
}

TEST_P(InstrumentTest, NoteOnChannelIsNoteOn) {
  auto a = make(GetParam().id);
  auto b = make(GetParam().id);
  a->note_on(3, GetParam().note, 100);
  b->note_on_channel(3, 9, GetParam().note, 100);
  EXPECT_EQ(render(*a, 2048, 2), render(*b, 2048, 2));
}

TEST_P(InstrumentTest, NotesDieAwayWithinTheTail) {
  auto p = make(GetParam().id);
  p->set_param("release", 100.0f);
  p->set_param("amp_release", 100.0f);
  p->note_on(0, GetParam().note, 127);
  const auto sounding = render_mono(*p, 4800);
  EXPECT_GT(peak(sounding), 0.01f);
  p->note_off(0, GetParam().note);
  p->all_notes_off();
  (void)render_mono(*p, p->tail_samples() + 4800);
  EXPECT_EQ(peak(render_mono(*p, 1024)), 0.0f);
}

// The parameters are an instrument's whole state: a second instance given
// the same values plays the same samples.
TEST_P(InstrumentTest, ParameterValuesCarryTheState) {
  std::mt19937 rng(7);
  auto a = make(GetParam().id);
  for (const ParamInfo& info : a->info().params) {
    if (info.id == "level" || info.id.starts_with("key_") || info.id.starts_with("vel")) continue;  // keep it audible
    a->set_param(info.id, info.from_normalized(std::uniform_real_distribution<float>(0.0f, 1.0f)(rng)));
  }
  auto b = make(GetParam().id);
  for (const ParamInfo& info : a->info().params) EXPECT_TRUE(b->set_param(info.id, *a->param(info.id)));
  for (const ParamInfo& info : a->info().params) EXPECT_EQ(a->param(info.id), b->param(info.id)) << info.id;
  for (auto* p : {a.get(), b.get()}) {
    p->reset();
    p->note_on(0, GetParam().note, 90);
    p->note_on(100, GetParam().note + 4, 70);
  }
  EXPECT_EQ(render(*a, 4096, 2), render(*b, 4096, 2));
}

// A seeded sweep over every parameter at its min, max, default and random
// values, with notes over the whole range and extreme controller messages:
// nothing but finite samples comes out.
TEST_P(InstrumentTest, OutputStaysFiniteForAnyParameterValues) {
  std::mt19937 rng(1234);
  auto p = make(GetParam().id);
  const auto& params = p->info().params;
  for (int round = 0; round < 24; ++round) {
    for (const ParamInfo& info : params) {
      float value = info.default_value;
      switch ((round + static_cast<int>(info.id.size())) % 4) {
        case 0: value = info.min; break;
        case 1: value = info.max; break;
        case 2: value = info.default_value; break;
        default: value = info.from_normalized(std::uniform_real_distribution<float>(0.0f, 1.0f)(rng)); break;
      }
      p->set_param(info.id, value);
    }
    for (int k = 0; k < 6; ++k) {
      const auto note = static_cast<std::uint8_t>(std::uniform_int_distribution<int>(0, 127)(rng));
      p->note_on(static_cast<std::size_t>(k * 50), note, static_cast<std::uint8_t>(std::uniform_int_distribution<int>(1, 127)(rng)));
    }
    p->midi(10, 0xE0, round % 2 == 0 ? 0x00 : 0x7F, round % 2 == 0 ? 0x00 : 0x7F);
    p->note_on(5, 255, 255);
    const auto out = render(*p, 700, 2, 4.0f);
    for (const auto& channel : out) {
      for (float s : channel) ASSERT_TRUE(std::isfinite(s)) << "round " << round;
    }
    if (round % 5 == 4) p->all_notes_off();
  }
}

TEST_P(InstrumentTest, AFullQueueDropsTheNewEventAndCountsIt) {
  auto p = make(GetParam().id);
  // 512 note-offs fill the queue; the note-on after them is dropped.
  for (int i = 0; i < 512; ++i) p->note_on(0, 0, 0);
  p->note_on(0, GetParam().note, 100);
  EXPECT_EQ(peak(render(*p, 512, 1)[0]), 0.0f);
  // The queue is empty again: the next note plays.
  p->note_on(0, GetParam().note, 100);
  EXPECT_GT(peak(render(*p, 2048, 1)[0]), 0.0f);
}

TEST_P(InstrumentTest, ExtraChannelListsAreLeftAlone) {
  auto p = make(GetParam().id);
  p->prepare(48000, 512, 1);
  p->note_on(0, GetParam().note, 100);
  const auto out = render(*p, 1024, 3, 0.25f);
  EXPECT_GT(peak(out[0]), 0.0f);
  for (std::size_t c = 1; c < 3; ++c) {
    for (float s : out[c]) ASSERT_EQ(s, 0.25f);
  }
}

INSTANTIATE_TEST_SUITE_P(Instruments, InstrumentTest, ::testing::ValuesIn(kInstruments),
                         [](const auto& info) { return std::string(info.param.id); });

}  // namespace instruments_test_detail
}  // namespace davud_dsp
