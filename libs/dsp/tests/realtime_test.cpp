// The audio-thread operations of the built-in processors allocate nothing:
// process (while parameters glide), process_keyed, set_param and reset run
// under an allocation counter.

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "alloc_counter.h"
#include "davud/dsp/registry.h"

namespace davud_dsp {
namespace {

TEST(RealtimeTest, CounterSeesAllocations) {
  davud_testing::AllocationCounter counter;
  auto* p = new std::vector<float>(100);
  delete p;
  EXPECT_EQ(counter.allocations(), 2u);
  EXPECT_EQ(counter.frees(), 2u);
}

TEST(RealtimeTest, BuiltinProcessorsDoNotAllocateOnTheAudioThread) {
  for (const char* id : {"eq_1band", "eq_7band", "compressor"}) {
    auto p = create(id);
    ASSERT_NE(p, nullptr);
    p->prepare(44100, 512, 2);
    std::vector<float> left(512), right(512), key(512);
    for (std::size_t i = 0; i < 512; ++i) left[i] = right[i] = key[i] = std::sin(0.05f * static_cast<float>(i));
    const std::span<float> channels[] = {left, right};
    const std::span<const float> keys[] = {key};
    // Ids made before arming: a std::string_view of a literal allocates nothing.
    const auto& params = p->info().params;

    davud_testing::AllocationCounter counter;
    for (int block = 0; block < 20; ++block) {
      for (const ParamInfo& info : params) p->set_param(info.id, info.from_normalized(0.1f * static_cast<float>(block % 10)));
      p->set_transport(Transport{});
      p->process(channels, 512);
      p->process_keyed(channels, keys, 512);
      (void)p->param(params.front().id);
      (void)p->gain_reduction_db();
      (void)p->latency();
    }
    p->reset();
    p->process(channels, 512);
    EXPECT_EQ(counter.allocations(), 0u) << id;
    EXPECT_EQ(counter.frees(), 0u) << id;
  }
}

}  // namespace
}  // namespace davud_dsp
