#pragma once

// What the output pins share: every stride-th sample of a channel, the
// pinned lists written as C++ for a generated .inc file, and the check that
// every pinned sample is within 1e-6 of what the code gives now.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <span>
#include <vector>

namespace pinned_samples {

using Channels = std::vector<std::vector<float>>;

// One pinned output of a stereo processor, as the generated .inc files list them.
struct Pin {
  const char* name;
  std::vector<float> left, right;
};

// The next value of a xorshift sequence: the pins' noise and block lengths
// come out the same on every machine.
inline std::uint32_t xorshift(std::uint32_t& r) {
  r ^= r << 13, r ^= r >> 17, r ^= r << 5;
  return r;
}

// Hands `process` the channels in place, block by block, each 1 to
// `longest` frames long as a xorshift sequence from `seed` draws them;
// `change` runs once, before the first block that starts at or past
// `change_at`.
template <class Process, class Change>
void in_random_blocks(Channels& x, std::uint32_t seed, std::size_t longest, std::size_t change_at, Change change, Process process) {
  const std::size_t frames = x.empty() ? 0 : x[0].size();
  std::vector<std::span<float>> views(x.size());
  bool changed = false;
  for (std::size_t start = 0; start < frames;) {
    if (!changed && start >= change_at) {
      change();
      changed = true;
    }
    const std::size_t n = std::min<std::size_t>(1 + xorshift(seed) % longest, frames - start);
    for (std::size_t ch = 0; ch < x.size(); ++ch) views[ch] = std::span<float>(x[ch].data() + start, n);
    process(std::span<const std::span<float>>(views), n);
    start += n;
  }
}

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

// One case's output as a generated pin list records it.
struct NamedOutput {
  const char* name;
  Channels channels;
  std::size_t stride;
};

// Writes a generated .inc: `opening` (its comment and the list's
// declaration), then one {name, {channels}} record per case as
// `output_of(case)` gives it.
template <class Cases, class OutputOf>
void write_channel_pins(const char* path, const char* opening, const Cases& cases, OutputOf output_of) {
  std::FILE* f = std::fopen(path, "w");
  ASSERT_NE(f, nullptr);
  std::fprintf(f, "%s", opening);
  for (const auto& c : cases) {
    const NamedOutput out = output_of(c);
    std::fprintf(f, "    {\"%s\",\n     {\n", out.name);
    write_channels(f, out.channels, out.stride);
    std::fprintf(f, "     }},\n");
  }
  std::fprintf(f, "};\n");
  std::fclose(f);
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
