/*
 * Checks how a strip's shape follows from its track and session: how many channels it gets, which
 * format a channel count stands for and how wide the main output is. Tables of cases cover the
 * ordinary answers and the fallbacks. The last two tests look at a new strip's defaults and at
 * clearing a slot's key delays, and no audio is rendered through a strip.
 */
#include "davud/mix/strip.h"

#include <gtest/gtest.h>

#include "davud/model/session.h"
#include "davud/model/track.h"

namespace davud_mix::strip {
namespace strip_shape_test_detail {

using davud_model::mixer::ChannelFormat;
using davud_model::track::Track;
using davud_model::track::TrackKind;
using Kind = ChannelFormat::Kind;

Track make_track(TrackKind kind, ChannelFormat format) {
  Track track;
  track.kind = kind;
  track.format = format;
  return track;
}

TEST(StripShape, ChannelCounts) {
  struct Case {
    TrackKind kind;
    ChannelFormat format;
    std::size_t main;
    std::size_t expected;
  };
  // Ambisonics of order n has (n + 1) squared channels: order 3 gives 16, while order 5 would give
  // 36 and is held at 16. A mono instrument track still gets 2, and the master takes the main
  // width whatever its own format.
  const Case cases[] = {
      {TrackKind::Audio, ChannelFormat::ambisonics(3), 2, 16},
      {TrackKind::Audio, ChannelFormat::ambisonics(5), 2, 16},
      {TrackKind::Instrument, ChannelFormat::mono(), 2, 2},
      {TrackKind::Midi, ChannelFormat::mono(), 2, 1},
      {TrackKind::Audio, ChannelFormat::mono(), 2, 1},
      {TrackKind::Master, ChannelFormat::mono(), 6, 6},
      {TrackKind::Aux, {Kind::Surround51, 0}, 2, 6},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(strip_channels(make_track(c.kind, c.format), c.main), c.expected) << c.format.name();
  }
}

TEST(StripShape, FormatForChannelCount) {
  struct Case {
    ChannelFormat track;
    std::size_t channels;
    ChannelFormat expected;
  };
  // The track's format is kept when it fits the count or when no other format is found, as with
  // 10; a count of 0 gives mono.
  const Case cases[] = {
      {ChannelFormat::stereo(), 6, {Kind::Surround51, 0}},
      {ChannelFormat::stereo(), 10, ChannelFormat::stereo()},
      {ChannelFormat::stereo(), 2, ChannelFormat::stereo()},
      {{Kind::Lcrs, 0}, 4, {Kind::Lcrs, 0}},
      {ChannelFormat::ambisonics(5), 16, ChannelFormat::ambisonics(5)},
      {ChannelFormat::stereo(), 0, ChannelFormat::mono()},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(strip_format(make_track(TrackKind::Audio, c.track), c.channels), c.expected) << c.channels;
  }
}

TEST(StripShape, MainChannels) {
  struct Case {
    std::vector<ChannelFormat> outputs;
    std::size_t expected;
  };
  // The first output decides, with at least 2 channels. Order 4 would need 25, over the limit of
  // 16, and falls back to 2.
  const Case cases[] = {
      {{}, 2},
      {{ChannelFormat::mono()}, 2},
      {{{Kind::Surround51, 0}, ChannelFormat::stereo()}, 6},
      {{ChannelFormat::ambisonics(3)}, 16},
      {{ChannelFormat::ambisonics(4)}, 2},
  };
  for (const Case& c : cases) {
    auto session = davud_model::session::Session::create("s", 48000);
    session.outputs.clear();
    for (const auto& f : c.outputs) session.outputs.push_back({"Out", 0, f});
    EXPECT_EQ(main_channels(session), c.expected);
  }
}

TEST(StripShape, NewStripDefaults) {
  const Strip strip;
  EXPECT_TRUE(strip.buffers.empty());
  EXPECT_TRUE(strip.slots.empty());
  EXPECT_TRUE(strip.chase_pending);
  EXPECT_EQ(strip.last_failed, 0);
  EXPECT_EQ(strip.latency, 0U);
  // Negative, so neither can be mistaken for an insert position.
  EXPECT_EQ(static_cast<std::int64_t>(kInstrumentSlotIndex), -1);
  EXPECT_EQ(static_cast<std::int64_t>(kCurveSlotIndex), -2);
}

TEST(StripShape, ClearKeyKeepsDelaysButNotHistory) {
  PluginSlot slot;
  slot.key_delay.set(2, 1);
  slot.main_delay.set(3, 1);
  Buffers signal{{1, 2, 3, 4}};
  slot.key_delay.process(signal, 1, 4);
  signal = {{1, 2, 3, 4}};
  slot.main_delay.process(signal, 1, 4);
  slot.clear_key();
  EXPECT_EQ(slot.key_delay.delay, 2U);
  EXPECT_EQ(slot.main_delay.delay, 3U);
  Buffers next{{5, 6, 7, 8}};
  slot.key_delay.process(next, 1, 4);
  // Without the clearing, the 3 and 4 left in the delay line would come out first.
  EXPECT_EQ(next[0], (std::vector<float>{0, 0, 5, 6}));
  next = {{5, 6, 7, 8}};
  slot.main_delay.process(next, 1, 4);
  EXPECT_EQ(next[0], (std::vector<float>{0, 0, 0, 5}));
}

}  // namespace strip_shape_test_detail
}  // namespace davud_mix::strip
