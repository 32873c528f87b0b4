// The strip's calls on the render path (console parameters by name while
// automation plays, the hardware input map) never allocate.

#include <gtest/gtest.h>

#include <array>
#include <cstdint>

#include "davud/model/console.h"
#include "davud/model/mixer.h"
#include "davud/model/route.h"
#include "alloc_counter.h"

namespace mixer_render_path_test {

using davud_model::console::Channel;
using davud_model::console::CHANNEL_PARAMS;
using davud_model::mixer::Route;

TEST(RenderPath, ConsoleParametersByNameDoNotAllocate) {
  Channel channel;  // the emulation's own copy of a strip's settings
  float sum = 0.0F;
  // Counting starts after the channel is built, so only the calls below are measured.
  const davud_testing::AllocationCounter counter;
  // The four rounds pass 0, 1/3, 2/3 and 1 to value_at, so both ends of that range are covered.
  for (int block = 0; block < 4; ++block) {
    for (const auto& param : CHANNEL_PARAMS) {
      channel.set(param.name, param.value_at(static_cast<float>(block) / 3.0F));
      sum += channel.get(param.name).value_or(0.0F);
    }
    channel.set("not_a_parameter", 1.0F);
    sum += channel.get("cl_not_a_row").value_or(0.0F);
  }
  channel.sanitize();
  EXPECT_EQ(counter.allocations(), 0u);
  EXPECT_NE(sum, 0.0F);
}

TEST(RenderPath, InputMapDoesNotAllocate) {
  const Route range{Route::Hardware{"In 3-4"}};
  const Route single{Route::Hardware{"In 7"}};
  std::array<std::uint64_t, 16> channels{};
  const davud_testing::AllocationCounter counter;
  range.fill_input_channels(channels);
  // Input numbers in names count from 1, channel indices from 0: "In 3-4" starts at 2 and keeps
  // counting past its named pair, so slot 15 holds 2 + 15 = 17. "In 7" gives 6 in slot 1 too, not
  // the next input.
  EXPECT_EQ(channels[15], 17U);
  single.fill_input_channels(std::span(channels).first(2));
  EXPECT_EQ(channels[1], 6U);
  EXPECT_EQ(counter.allocations(), 0u);
  // The counter does count: the list form allocates its result.
  EXPECT_EQ(range.input_channels(2).size(), 2U);
  EXPECT_GT(counter.allocations(), 0u);
}

TEST(RenderPath, PresentValuesDoNotAllocate) {
  using davud_model::automation::AutoParam;
  davud_model::mixer::Mixer strip = davud_model::mixer::Mixer::create(davud_model::mixer::ChannelFormat::stereo());
  strip.inserts[0] = davud_model::mixer::Insert::create("compressor");
  // The identifier is too long for the in-place buffer of the usual std::string implementations,
  // so a lookup that built a string from it would allocate and be counted.
  strip.inserts[0]->params["a_long_parameter_identifier"] = 0.5F;
  // Built before the counter starts, so that any storage for the names isn't counted.
  const AutoParam params[] = {AutoParam::volume(), AutoParam::pan(1), AutoParam::send_level(3),
                              AutoParam::plugin(253, "drive"), AutoParam::plugin(0, "a_long_parameter_identifier")};
  float sum = 0.0F;
  const davud_testing::AllocationCounter counter;
  for (const AutoParam& param : params) sum += strip.automated_value(param).value_or(0.0F);
  EXPECT_EQ(counter.allocations(), 0u);
  // The insert's parameter gives 0.5 and the other four together 1.0; a parameter without a value
  // adds 0.
  EXPECT_EQ(sum, 1.5F);
}

}  // namespace mixer_render_path_test
