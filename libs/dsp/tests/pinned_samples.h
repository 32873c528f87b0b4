#pragma once

// What the output pins share: every stride-th sample of a channel, the
// pinned lists written as C++ for a generated .inc file, and the check that
// every pinned sample is within 1e-6 of what the code gives now.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <vector>

namespace pinned_samples {

using Channels = std::vector<std::vector<float>>;

// One pinned output of a stereo processor, as the generated .inc files list them.
struct Pin {
  const char* name;
  std::vector<float> left, right;
};

inline std::vector<float> every_stride(const std::vector<float>& x, std::size_t stride) {
  std::vector<float> out;
  for (std::size_t i = 0; i < x.size(); i += stride) out.push_back(x[i]);
  return out;
}

// Each channel's pinned samples as a braced list, six to a line.
inline void write_channels(std::FILE* f, const Channels& channels, std::size_t stride) {
  for (const auto& channel : channels) {
    std::fprintf(f, "     {");
    const auto values = every_stride(channel, stride);
    for (std::size_t i = 0; i < values.size(); ++i) {
      std::fprintf(f, "%s%.9ef,", i % 6 == 0 ? "\n      " : " ", static_cast<double>(values[i]));
    }
    std::fprintf(f, "},\n");
  }
}

// Fails for every channel with a sample further than 1e-6 from its pin
// (the first three of them named), or with another number of samples.
inline void expect_pinned(const Channels& got, const std::vector<const std::vector<float>*>& pinned, std::size_t stride) {
  ASSERT_GE(got.size(), pinned.size());
  for (std::size_t c = 0; c < pinned.size(); ++c) {
    const std::vector<float> samples = every_stride(got[c], stride);
    const std::vector<float>& want = *pinned[c];
    ASSERT_EQ(samples.size(), want.size()) << "channel " << c;
    std::size_t wrong = 0;
    for (std::size_t i = 0; i < samples.size(); ++i) {
      if (!(std::fabs(samples[i] - want[i]) <= 1e-6f) && ++wrong <= 3) {
        ADD_FAILURE() << "channel " << c << " sample " << i * stride << ": " << samples[i] << " pinned " << want[i];
      }
    }
    EXPECT_EQ(wrong, 0u) << "channel " << c;
  }
}

}  // namespace pinned_samples
