// The three plug-ins' audio path as a VST3 host drives it, JUCE's wrapper
// included: from the host's process call down, in mono and in stereo, at the
// prepared block size and in shorter calls, nothing is allocated or freed.

#include "alloc_counter.h"
#include "our_host.h"

#include <gtest/gtest.h>

#include <span>
#include <string>
#include <vector>

namespace render_allocation_test_detail {

namespace pt = davud_plugin_testing;

TEST(RenderAllocation, ProcessCallsAllocateNothingInAnyPlugIn) {
  struct Row {
    const char* name;
    const char* bundle;
  };
  for (const Row& row : {Row{"VEK", VEK_BUNDLE}, Row{"SULM II", SULM_BUNDLE}, Row{"DRAE", DRAE_BUNDLE}})
    for (const std::size_t channels : {std::size_t{1}, std::size_t{2}}) {
      SCOPED_TRACE(std::string(row.name) + ", " + std::to_string(channels) + " channel(s)");
      auto made = pt::instantiate_only_class(row.bundle);
      ASSERT_TRUE(made) << made.error();
      auto& plugin = **made;
      plugin.prepare(48000.0f, 512, channels);
      pt::Planar audio = pt::programme(channels, 48000, 48000.0);
      pt::Planar warm_up = audio;
      pt::run(plugin, warm_up, 512);  // first calls may settle the host's own queues
      std::vector<std::span<float>> spans;
      spans.reserve(channels);
      std::size_t calls = 0, allocations = 0, frees = 0;
      for (std::size_t at = 0; at + 512 <= audio.frames(); at += 512) {
        spans.clear();
        for (auto& ch : audio.data) spans.emplace_back(ch.data() + at, at % 1024 == 0 ? 512 : 100);
        {
          const davud_testing::AllocationCounter counter;
          plugin.process(spans, spans.front().size());
          allocations += counter.allocations();
          frees += counter.frees();
        }
        ++calls;
      }
      EXPECT_GT(calls, 80u);
      EXPECT_EQ(allocations, 0u);
      EXPECT_EQ(frees, 0u);
    }
}

}  // namespace render_allocation_test_detail
