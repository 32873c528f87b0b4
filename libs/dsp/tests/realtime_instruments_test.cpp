// The instruments' audio-thread operations allocate nothing: notes, channel
// messages, parameter changes, process and reset run under the allocation
// counter, with the queue filled past its limit.

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "alloc_counter.h"
#include "davud/dsp/registry.h"
#include "instrument_fixture.h"

namespace davud_dsp {
namespace realtime_instruments_test_detail {

TEST(RealtimeInstrumentsTest, InstrumentsDoNotAllocateOnTheAudioThread) {
  for (const char* id : {"subtractive_synth", "sampler", "drum_synth", "deruro"}) {
    auto p = create(id);
    ASSERT_NE(p, nullptr);
    p->prepare(44100, 512, 2);
    // Handing over the sample happens before the audio thread runs.
    p->set_sample(davud_dsp_test::instruments::sine_source(110.0, 44100));
    std::vector<float> left(512), right(512);
    const std::span<float> channels[] = {left, right};
    const auto& params = p->info().params;

    davud_testing::AllocationCounter counter;
    for (int block = 0; block < 20; ++block) {
      for (const ParamInfo& info : params) p->set_param(info.id, info.from_normalized(0.05f * static_cast<float>(block)));
      p->set_transport(Transport{});
      for (int k = 0; k < 40; ++k) {
        const auto note = static_cast<std::uint8_t>(30 + (block * 7 + k) % 60);
        p->note_on(static_cast<std::size_t>(k * 12), note, 100);
        p->note_off(static_cast<std::size_t>(k * 12 + 200), note);
      }
      p->midi(3, 0xB0, 64, block % 2 == 0 ? 127 : 0);
      p->midi(4, 0xE0, 0x00, static_cast<std::uint8_t>(block * 6));
      if (block == 10) {
        for (int k = 0; k < 600; ++k) p->note_on(0, 60, 0);
      }
      p->process(channels, 512);
      (void)p->tail_samples();
      (void)p->param(params.front().id);
    }
    p->all_notes_off();
    p->process(channels, 512);
    p->reset();
    p->process(channels, 512);
    EXPECT_EQ(counter.allocations(), 0u) << id;
    EXPECT_EQ(counter.frees(), 0u) << id;
  }
}

}  // namespace realtime_instruments_test_detail
}  // namespace davud_dsp
