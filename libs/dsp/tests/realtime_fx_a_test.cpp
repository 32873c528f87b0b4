// The dynamics, strip, utility and dither processors allocate nothing on the
// audio thread: process (while parameters glide), process_keyed, set_param
// and reset run under the allocation counter.

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "realtime_drive.h"
#include "davud/dsp/registry.h"
#include "fx_a_ids.h"

namespace davud_dsp {
namespace realtime_fx_a_test_detail {

TEST(RealtimeFxATest, ProcessorsDoNotAllocateOnTheAudioThread) {
  for (const char* id : davud_dsp_test::fx_a::kIds) davud_dsp_test::expect_audio_thread_allocates_nothing(id);
}

}  // namespace realtime_fx_a_test_detail
}  // namespace davud_dsp
