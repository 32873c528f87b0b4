// The audio-thread operations of the built-in processors allocate nothing:
// process (while parameters glide), process_keyed, set_param and reset run
// under an allocation counter.

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "alloc_counter.h"
#include "realtime_drive.h"
#include "davud/dsp/registry.h"

namespace davud_dsp {
namespace realtime_test_detail {

TEST(RealtimeTest, CounterSeesAllocations) {
  davud_testing::AllocationCounter counter;
  auto* p = new std::vector<float>(100);
  delete p;
  EXPECT_EQ(counter.allocations(), 2u);
  EXPECT_EQ(counter.frees(), 2u);
}

TEST(RealtimeTest, BuiltinProcessorsDoNotAllocateOnTheAudioThread) {
  for (const char* id : {"eq_1band", "eq_7band", "compressor"}) davud_dsp_test::expect_audio_thread_allocates_nothing(id);
}

}  // namespace realtime_test_detail
}  // namespace davud_dsp
