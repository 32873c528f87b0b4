#pragma once
// Drives a processor the way the audio thread does (parameter changes,
// transport, plain and keyed blocks, the getters, a reset) under the
// allocation counter, and checks that nothing was allocated or freed.

#include <gtest/gtest.h>

#include <cmath>
#include <cstddef>
#include <span>
#include <string_view>
#include <vector>

#include "alloc_counter.h"
#include "davud/dsp/plugin.h"
#include "davud/dsp/registry.h"

namespace davud_dsp_test {

inline void expect_audio_thread_allocates_nothing(std::string_view id) {
  using namespace davud_dsp;
  auto p = create(id);
  ASSERT_NE(p, nullptr) << id;
  p->prepare(44100, 512, 2);
  std::vector<float> left(512), right(512), key(512);
  for (std::size_t i = 0; i < 512; ++i) left[i] = right[i] = key[i] = std::sin(0.05f * static_cast<float>(i));
  const std::span<float> channels[] = {left, right};
  const std::span<const float> keys[] = {key};
  // Ids are taken before arming: a std::string_view of a literal allocates nothing.
  const auto& params = p->info().params;

  davud_testing::AllocationCounter counter;
  for (int block = 0; block < 20; ++block) {
    for (const ParamInfo& info : params) p->set_param(info.id, info.from_normalized(0.1f * static_cast<float>(block % 10)));
    p->set_transport(Transport{});
    p->process(channels, 512);
    p->process_keyed(channels, keys, 512);
    if (!params.empty()) (void)p->param(params.front().id);
    (void)p->gain_reduction_db();
    (void)p->latency();
    (void)p->tail_samples();
  }
  p->reset();
  p->process(channels, 512);
  EXPECT_EQ(counter.allocations(), 0u) << id;
  EXPECT_EQ(counter.frees(), 0u) << id;
}

}  // namespace davud_dsp_test
