#pragma once
// A prepared VEKProcessor and helpers to drive it like a host.

#include "processor.h"

#include <gtest/gtest.h>

#include <vector>

namespace vek_testing {

inline void set_param(vek::VEKProcessor& p, const char* id, float plain) {
  juce::RangedAudioParameter* parameter = p.parameters.getParameter(id);
  ASSERT_NE(parameter, nullptr) << id;
  parameter->setValueNotifyingHost(parameter->convertTo0to1(plain));
}

// Runs `left`/`right` through the processor in host blocks of `block` samples.
inline void run_blocks(vek::VEKProcessor& p, std::vector<float>& left, std::vector<float>& right, int block,
                       bool host_bypassed = false) {
  juce::MidiBuffer midi;
  for (std::size_t start = 0; start < left.size(); start += static_cast<std::size_t>(block)) {
    const int n = static_cast<int>(std::min<std::size_t>(static_cast<std::size_t>(block), left.size() - start));
    float* channels[] = {left.data() + start, right.data() + start};
    juce::AudioBuffer<float> buffer(channels, 2, n);
    if (host_bypassed)
      p.processBlockBypassed(buffer, midi);
    else
      p.processBlock(buffer, midi);
  }
}

}  // namespace vek_testing
