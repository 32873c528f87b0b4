/*
 * Checks the buffers between the device callback and the rest of the recorder. The input feed
 * converts each device block to floats and passes it to a monitor ring, which resamples for
 * playback, and, while recording, to a capture ring, which is emptied into takes. The two treat
 * overflow differently: the capture ring keeps what it holds and owes the missing samples as
 * silence, while the monitor ring drops its oldest samples to stay current. The feed and its error
 * handler share one state object with the recording flag, the callback count and the stream state.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <stdexcept>

#include "davud/playback/capture_ring.h"
#include "davud/playback/fake_backend.h"
#include "davud/playback/input_feed.h"
#include "davud/playback/input_ring.h"
#include "log_capture.h"

namespace playback_test::rings_test {
namespace rings_test_detail {

using namespace davud_playback::record;
using davud_playback::devices::ConfigRange;
using davud_playback::devices::SampleFormat;

// The size asked for is rounded up to a power of two, from 2 up to 2^25: 384,000 lies between 2^18
// and 2^19, so it becomes 524,288.
TEST(CaptureRing, SizesToAPowerOfTwoWithinBounds) {
  EXPECT_EQ(CaptureRing(0).size(), 2U);
  EXPECT_EQ(CaptureRing(384000).size(), 524288U);
  EXPECT_EQ(CaptureRing(48000 * 2 * 4).size(), 524288U);
  EXPECT_EQ(CaptureRing(std::uint64_t{1} << 40).size(), std::uint64_t{1} << 25);
}

TEST(CaptureRing, OwesWhatDidNotFitAsSilenceBeforeNewerSamples) {
  CaptureRing ring(8);
  // The silence still owed, in samples. The caller keeps it and must pass the same variable to the
  // next push, or the samples after a gap would move forward in time.
  std::uint64_t pending = 0;
  std::vector<float> out;
  const std::vector<float> six{1, 2, 3, 4, 5, 6};
  ring.push(six, pending);
  ASSERT_EQ(pending, 0U);  // read = write - 6

  // Six of the eight places are taken, so 7 and 8 fit while 9 and 10 become the debt of 2.
  ring.push(std::vector<float>{7, 8, 9, 10}, pending);
  EXPECT_EQ(pending, 2U);
  EXPECT_EQ(ring.lost(), 2U);
  ring.pop_all(out);
  EXPECT_EQ(out, (std::vector<float>{1, 2, 3, 4, 5, 6, 7, 8}));

  out.clear();
  ring.push(std::vector<float>{11, 12, 13, 14}, pending);
  EXPECT_EQ(pending, 0U);
  ring.pop_all(out);
  EXPECT_EQ(out, (std::vector<float>{0, 0, 11, 12, 13, 14}));  // 9 and 10 kept their place as silence
  // Reads the loss count and resets it in one call, whereas `lost` only reads it.
  EXPECT_EQ(ring.take_lost(), 2U);
  EXPECT_EQ(ring.lost(), 0U);
}

TEST(CaptureRing, WrapsAroundManyTimesInOrderAndCleansNonFinite) {
  CaptureRing ring(16);
  std::uint64_t pending = 0;
  std::vector<float> out;
  float next = 0.0F;
  for (int round = 0; round < 100; ++round) {
    std::vector<float> chunk(5);
    for (auto& v : chunk) v = next++;
    ring.push(chunk, pending);
    // Emptied after three chunks, when 15 of the 16 places are filled, so nothing may be lost. The
    // 500 samples go round the ring more than 31 times, and the last chunk is left for the pop
    // after the loop.
    if (round % 3 == 2) ring.pop_all(out);
  }
  ring.pop_all(out);
  EXPECT_EQ(ring.lost(), 0U);
  ASSERT_EQ(out.size(), 500U);
  for (std::size_t i = 0; i < out.size(); ++i) ASSERT_EQ(out[i], static_cast<float>(i));

  out.clear();
  // Non-finite samples become silence one by one; the valid sample beside them is kept.
  ring.push(std::vector<float>{std::numeric_limits<float>::quiet_NaN(), INFINITY, -INFINITY, 0.5F}, pending);
  ring.pop_all(out);
  EXPECT_EQ(out, (std::vector<float>{0, 0, 0, 0.5F}));
}

TEST(InputRing, NewRingDefaults) {
  // Zero channels count as one. The limit is half a second of samples over all channels: 2 x
  // 48,000 / 2 = 48,000, and with no rate given it is what one channel at 48,000 would get.
  InputRing ring(0, 0);
  EXPECT_EQ(ring.channels(), 1U);
  EXPECT_EQ(ring.limit(), 24000U);
  EXPECT_EQ(InputRing(2, 48000).limit(), 48000U);
}

TEST(InputRing, PopInterpolatesBetweenClocks) {
  InputRing ring(1, 44100);
  std::vector<float> in(64);
  for (std::size_t i = 0; i < in.size(); ++i) in[i] = static_cast<float>(i);
  ring.push(in);
  std::vector<float> buffer(4);
  std::vector<std::span<float>> out{buffer};
  ring.pop_into(out, 4, 48000);
  // Each output frame moves 0.91875 input frames on. As the input's values equal their positions,
  // output frame 3 must read 2.75625, and after four frames the position is 3.675, leaving a phase
  // of 0.675.
  const double step = 44100.0 / 48000.0;
  EXPECT_DOUBLE_EQ(ring.phase() - std::floor(ring.phase()), std::fmod(4 * step, 1.0));
  for (std::size_t i = 0; i < 4; ++i) EXPECT_NEAR(buffer[i], i * step, 1e-5);  // ramp survives the conversion

  InputRing same(1, 48000);
  same.push(in);
  std::vector<float> b2(4);
  std::vector<std::span<float>> out2{b2};
  same.pop_into(out2, 4, 0);  // unknown output rate: step 1
  EXPECT_EQ(b2, (std::vector<float>{0, 1, 2, 3}));
}

TEST(InputRing, TooLittleQueuedLeavesSilenceAndKeepsPhase) {
  InputRing ring(2, 48000);
  ring.push(std::vector<float>{0.5F, 0.5F});  // one frame
  // Filled with 9 so that the test can tell silence written by the ring from a buffer left
  // untouched.
  std::vector<float> l(8, 9.0F), r(8, 9.0F);
  std::vector<std::span<float>> out{l, r};
  ring.pop_into(out, 8, 48000);
  EXPECT_EQ(l, std::vector<float>(8, 0.0F));
  EXPECT_EQ(r, std::vector<float>(8, 0.0F));
  EXPECT_EQ(ring.phase(), 0.0);
}

TEST(InputRing, BacklogIsCutBackAndOldestSamplesGo) {
  InputRing ring(1, 96000);  // limit 48,000 samples
  std::vector<float> chunk(480);
  for (int i = 0; i < 63; ++i) ring.push(chunk);  // 30,240 frames, under the limit
  EXPECT_EQ(ring.queued_samples(), 30240U);
  EXPECT_EQ(ring.block(), 480U);
  std::vector<float> buffer(512);
  std::vector<std::span<float>> out{buffer};
  ring.pop_into(out, 512, 96000);
  // need 512, keep 514: cut to 1,028 frames, then 512 read (511 dropped while reading).
  EXPECT_EQ(ring.queued_samples(), 1028U - 511U);

  // Another 96,000 samples are twice the limit, so pushing alone, with no reader, has to hold the
  // queue at exactly the limit.
  for (int i = 0; i < 200; ++i) ring.push(chunk);
  EXPECT_EQ(ring.queued_samples(), ring.limit());
}

TEST(PickInputConfig, RankThenChannels) {
  const std::vector<ConfigRange> ranges{{8, 44100, 96000, std::nullopt, SampleFormat::I16},
                                        {2, 48000, 48000, std::nullopt, SampleFormat::F32}};
  // Both ranges cover 48,000, and the float format wins although the other has more channels. At
  // 96,000 only the 16-bit range is left, and 32,000 lies outside both.
  auto at48 = pick_input_config(ranges, 48000);
  ASSERT_TRUE(at48);
  EXPECT_EQ(at48->format, SampleFormat::F32);
  EXPECT_EQ(at48->channels, 2);
  EXPECT_EQ(pick_input_config(ranges, 96000)->format, SampleFormat::I16);
  EXPECT_FALSE(pick_input_config(ranges, 32000));
}

// A stereo feed wired to both rings. `feed` is built from `monitor` and `shared`, so it has to be
// declared after them. `captured` empties the capture ring, so a second call returns only what
// came since.
struct Feed {
  std::shared_ptr<Shared> shared = std::make_shared<Shared>(1 << 20);
  std::shared_ptr<InputRing> monitor = InputRing::make(2, 48000);
  InputFeed feed{2, monitor, shared};
  std::vector<float> captured() {
    std::vector<float> out;
    shared->ring.pop_all(out);
    return out;
  }
};

TEST(InputFeed, ConvertsTheThreeFormats) {
  Feed f;
  f.shared->recording = true;
  const std::int16_t i16[2] = {-32768, 16384};
  // The count is in samples, not frames, so 2 is one stereo frame. 16-bit values are divided by
  // 32,768 and 32-bit ones by 2^31, which makes the lowest integer exactly -1.
  f.feed.on_block(i16, 2, SampleFormat::I16);
  const std::int32_t i32[2] = {1073741824, -2147483647 - 1};
  f.feed.on_block(i32, 2, SampleFormat::I32);
  const float f32[4] = {0.1F, std::numeric_limits<float>::quiet_NaN(), -INFINITY, 0.25F};
  f.feed.on_block(f32, 4, SampleFormat::F32);
  EXPECT_EQ(f.captured(), (std::vector<float>{-1.0F, 0.5F, 0.5F, -1.0F, 0.1F, 0.0F, 0.0F, 0.25F}));
  EXPECT_EQ(f.monitor->queued_samples(), 8U);
  EXPECT_EQ(f.shared->callbacks.load(), 3U);
}

TEST(InputFeed, CutsLargeBlocksIntoChunksAndSkipsTheRingWhileNotRecording) {
  Feed f;
  std::vector<float> block(20000 * 2, 0.25F);
  f.feed.on_block(block.data(), block.size(), SampleFormat::F32);
  // The block is split into chunks of at most 8192 frames, and the ring reports the size of the
  // last one pushed.
  EXPECT_EQ(f.monitor->block(), 3616U);  // 8192 + 8192 + 3616
  EXPECT_TRUE(f.captured().empty());
  // Samples skipped while not recording are not a loss: they leave no silence owed that would
  // shift the next take.
  EXPECT_EQ(f.feed.pending(), 0U);

  f.shared->recording = true;
  f.feed.on_block(block.data(), block.size(), SampleFormat::F32);
  EXPECT_EQ(f.captured().size(), block.size());
}

TEST(InputFeed, AFaultedBodyStopsBothRingsButStillCounts) {
  Feed f;
  f.shared->recording = true;
  // The exception is caught inside `guarded`, which marks the stream as faulted. The call counts
  // as a callback too, which is why the total below is 2 after a single block.
  f.shared->guarded([] { throw std::runtime_error("boom"); });
  EXPECT_EQ(f.shared->stream_state(), StreamState::Faulted);
  const float samples[2] = {0.5F, 0.5F};
  f.feed.on_block(samples, 2, SampleFormat::F32);
  EXPECT_EQ(f.shared->callbacks.load(), 2U);
  EXPECT_TRUE(f.captured().empty());
  EXPECT_EQ(f.monitor->queued_samples(), 0U);
}

TEST(InputFeed, DeviceErrorsMarkTheStreamUnavailable) {
  using davud_playback::devices::StreamError;
  for (auto [kind, gone] : std::vector<std::pair<StreamError::Kind, bool>>{
           {StreamError::Kind::DeviceNotAvailable, true},
           {StreamError::Kind::StreamInvalidated, true},
           {StreamError::Kind::Other, false}}) {
    Shared shared(16);
    playback_test::LogCapture log;
    on_input_error(shared, StreamError{kind, "xrun"});
    EXPECT_EQ(shared.stream_state() == StreamState::Unavailable, gone);
    EXPECT_EQ(log.count("input stream error: xrun"), 1U);
  }
  // A fault is final here: a later device error must not replace it with the unavailable state.
  Shared faulted(16);
  faulted.state = static_cast<std::uint8_t>(StreamState::Faulted);
  on_input_error(faulted, StreamError{StreamError::Kind::DeviceNotAvailable, "gone"});
  EXPECT_EQ(faulted.stream_state(), StreamState::Faulted);
}

}  // namespace rings_test_detail
}  // namespace playback_test::rings_test
