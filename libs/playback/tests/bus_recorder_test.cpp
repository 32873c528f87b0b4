/*
 * Arms bus recorders in scratch directories, feeds made-up blocks to the tap's capture, and checks
 * the WAV files that are left. FakeEngine plays the mixer: a test fills its channel data and
 * latencies, and capture takes them from there for the armed buses. The tap and the recorder come
 * out of the same arm call, and finish has to run before a take is read back, since it completes
 * the files. Expected samples are rebuilt with ramp, so takes can be compared value for value.
 */
#include "davud/playback/bus_recorder.h"

#include "davud/anchored/kept_file.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>

#include "alloc_counter.h"
#include "wav_probe.h"

namespace playback_test::bus_recorder_test {
namespace bus_recorder_test_detail {

using namespace davud_playback::record;
namespace fs = std::filesystem;
using davud_model::BusId;
using davud_model::TrackId;

// The bus outputs of one rendered block, as a test sets them.
struct FakeEngine : BusOutputs {
  // Planar samples by bus, one inner vector per channel; a bus without an entry counts as not
  // rendered.
  std::map<BusId, std::vector<std::vector<float>>> outputs;
  std::uint64_t tracks = 0;
  std::uint64_t buses = 0;
  // Buses that get bus_latency on top of track_latency; the others get the track part alone.
  std::vector<BusId> delayed;

  std::optional<BusOutput> output(BusId bus) const override {
    auto found = outputs.find(bus);
    if (found == outputs.end()) return std::nullopt;
    return BusOutput{found->second, found->second.size()};
  }
  std::uint64_t track_latency() const override { return tracks; }
  std::uint64_t bus_latency() const override { return buses; }
  bool bus_latency_applies(BusId bus) const override {
    return std::find(delayed.begin(), delayed.end(), bus) != delayed.end();
  }
};

// Gives an empty directory on every call. Emptying it matters because arm refuses a path that
// already exists, so a take left by an earlier run, or by the previous pass of a loop, would make
// arming fail.
fs::path scratch(const std::string& name) {
  auto dir = fs::path(DAVUD_TEST_TMP) / name;
  fs::remove_all(dir);
  fs::create_directories(dir);
  return dir;
}

// Starts at i + 1, so even the first sample differs from silence. Dividing by a power of two keeps
// the values exact in float, which lets the tests compare with ASSERT_EQ: ramp(1024, 1)[320] is
// exactly 321/65536.
std::vector<float> ramp(std::size_t n, float scale) {
  std::vector<float> v(n);
  for (std::size_t i = 0; i < n; ++i) v[i] = scale * static_cast<float>(i + 1) / 65536.0F;
  return v;
}

TEST(BusRecorder, InterleavesBusesIntoTheirOwnTakes) {
  playback_test::require_tool("/usr/bin/ffmpeg");
  const auto dir = scratch("bus_layout");
  auto armed = BusRecorder::arm({{TrackId{1}, BusId{10}, 2, dir / "stereo.wav"},
                                 {TrackId{2}, BusId{11}, 1, dir / "mono.wav"},
                                 {TrackId{3}, BusId{12}, 0, dir / "zero.wav"},
                                 {TrackId{4}, BusId{13}, 2, dir / "surround.wav"},
                                 {TrackId{5}, BusId{14}, 2, dir / "missing.wav"}},
                                48000, 4096);
  ASSERT_TRUE(armed) << armed.error();
  // The 0-channel entry counts as one: 2 + 1 + 1 + 2 + 2 = 8.
  EXPECT_EQ(armed->recorder.channels(), 8U);
  auto& tap = *armed->tap;
  // Equal to the position of the first capture below, so no lead-in silence precedes the samples.
  tap.start = 0;

  FakeEngine engine;
  engine.outputs[BusId{10}] = {ramp(256, 1), ramp(256, -1)};
  engine.outputs[BusId{11}] = {ramp(256, 0.5F)};
  engine.outputs[BusId{12}] = {ramp(256, 2)};
  engine.outputs[BusId{13}] = std::vector<std::vector<float>>(6, std::vector<float>(256));
  // Channel k holds k/8 throughout, so the mean is (0 + 1 + 2 + 3 + 4 + 5) / 8 / 6 = 15/48 =
  // 0.3125 in both channels of the take.
  for (std::size_t k = 0; k < 6; ++k) engine.outputs[BusId{13}][k].assign(256, static_cast<float>(k) / 8.0F);
  tap.capture(engine, 0, 256);
  auto result = armed->recorder.finish();
  EXPECT_FALSE(result.error);
  ASSERT_EQ(result.takes.size(), 5U);

  const auto stereo = playback_test::ffmpeg_samples(dir / "stereo.wav");
  const auto mono = playback_test::ffmpeg_samples(dir / "mono.wav");
  const auto zero = playback_test::ffmpeg_samples(dir / "zero.wav");
  const auto surround = playback_test::ffmpeg_samples(dir / "surround.wav");
  const auto missing = playback_test::ffmpeg_samples(dir / "missing.wav");
  ASSERT_EQ(stereo.size(), 512U);
  ASSERT_EQ(mono.size(), 256U);
  ASSERT_EQ(zero.size(), 256U);
  ASSERT_EQ(surround.size(), 512U);
  for (std::size_t t = 0; t < 256; ++t) {
    ASSERT_EQ(stereo[2 * t], ramp(256, 1)[t]);
    ASSERT_EQ(stereo[2 * t + 1], ramp(256, -1)[t]);
    ASSERT_EQ(mono[t], ramp(256, 0.5F)[t]);
    ASSERT_EQ(zero[t], ramp(256, 2)[t]);                 // a 0-channel entry records mono
    ASSERT_FLOAT_EQ(surround[2 * t], 15.0F / 48.0F);      // mean of the six channels
    ASSERT_FLOAT_EQ(surround[2 * t + 1], 15.0F / 48.0F);
  }
  // A bus the engine has no output for still yields a take of full length, 256 silent stereo
  // frames.
  EXPECT_EQ(missing, std::vector<float>(512, 0.0F));
}

TEST(BusTap, LeadInAndLatencyOffsetsOfTheFirstCapture) {
  playback_test::require_tool("/usr/bin/ffmpeg");
  FakeEngine block;
  block.outputs[BusId{10}] = {ramp(10, 1), ramp(10, 1)};
  struct Case {
    std::int64_t position;
    // Frames of silence expected before the block: the distance from the tap's start to the
    // position, or none when the position lies before it.
    std::uint64_t silent_frames;
  };
  for (const auto& c : std::vector<Case>{{1000, 1000}, {-100, 0}}) {
    const auto dir = scratch("bus_lead");
    auto armed = BusRecorder::arm({{TrackId{1}, BusId{10}, 2, dir / "a.wav"}}, 48000, 4096);
    ASSERT_TRUE(armed);
    armed->tap->capture(block, c.position, 10);
    ASSERT_EQ(armed->recorder.finish().takes.size(), 1U);
    const auto samples = playback_test::ffmpeg_samples(dir / "a.wav");
    // Position 1000 gives (1000 + 10) * 2 = 2020 samples; position -100 gives 20, so the block is
    // kept whole.
    ASSERT_EQ(samples.size(), (c.silent_frames + 10) * 2) << c.position;
    EXPECT_EQ(std::vector<float>(samples.begin(), samples.begin() + c.silent_frames * 2),
              std::vector<float>(c.silent_frames * 2, 0.0F));
    EXPECT_EQ(samples[c.silent_frames * 2], ramp(10, 1)[0]);
  }
  {
    // At most 480,000 frames of lead-in: 960,000 samples, of which the
    // 524,288-cell ring takes what fits; the rest (and the block) is owed.
    const auto dir = scratch("bus_lead_long");
    auto armed = BusRecorder::arm({{TrackId{1}, BusId{10}, 2, dir / "a.wav"}}, 48000, 4096);
    ASSERT_TRUE(armed);
    armed->tap->capture(block, 1000000, 10);
    // Counted in samples, not frames: 435,712 of lead-in that did not fit plus 10 stereo frames,
    // 435,732 in all.
    EXPECT_EQ(armed->tap->pending(), 960000U - 524288U + 20U);
  }

  const auto dir = scratch("bus_offsets");
  auto armed = BusRecorder::arm({{TrackId{1}, BusId{10}, 1, dir / "a.wav"},
                                 {TrackId{2}, BusId{11}, 1, dir / "b.wav"},
                                 {TrackId{3}, BusId{12}, 1, dir / "c.wav"}},
                                48000, 4096);
  ASSERT_TRUE(armed);
  FakeEngine engine;
  engine.tracks = 256;
  engine.buses = 64;
  engine.delayed = {BusId{10}};
  engine.outputs[BusId{10}] = {ramp(1024, 1)};
  engine.outputs[BusId{11}] = {ramp(1024, 1)};
  armed->tap->capture(engine, 0, 1024);
  // Offsets follow the order of the armed entries.
  const auto& offsets = armed->tap->offsets()->values;
  // This bus is listed in delayed, so both latencies add up: 256 + 64.
  EXPECT_EQ(offsets[0].load(), 320U);
  EXPECT_EQ(offsets[1].load(), 256U);
  EXPECT_EQ(offsets[2].load(), 0U);  // not rendered: nothing to align
  auto result = armed->recorder.finish();
  ASSERT_EQ(result.takes.size(), 3U);
  const auto a = playback_test::ffmpeg_samples(dir / "a.wav");
  ASSERT_EQ(a.size(), 1024U - 320U);
  EXPECT_EQ(a.front(), ramp(1024, 1)[320]);  // the delayed start is dropped
  EXPECT_EQ(playback_test::ffmpeg_samples(dir / "b.wav").size(), 1024U - 256U);
  // With an offset of 0 nothing is dropped, so the unrendered bus keeps all 1024 frames.
  EXPECT_EQ(playback_test::ffmpeg_samples(dir / "c.wav").size(), 1024U);
}

TEST(BusTap, CapturesAtMostOneScratchBlockAndNothingWhenNotRecording) {
  const auto dir = scratch("bus_block");
  auto armed = BusRecorder::arm({{TrackId{1}, BusId{10}, 1, dir / "a.wav"}}, 48000, 4096);
  ASSERT_TRUE(armed);
  FakeEngine engine;
  engine.outputs[BusId{10}] = {ramp(8192, 1)};
  {
    // Lives in its own scope so that only the capture is counted, not the work of finish.
    davud_testing::AllocationCounter counter;
    armed->tap->capture(engine, 0, 8192);
    EXPECT_EQ(counter.allocations(), 0U);  // runs on the audio thread
  }
  EXPECT_EQ(armed->recorder.shared()->callbacks.load(), 1U);
  auto result = armed->recorder.finish();
  armed->tap->capture(engine, 8192, 8192);  // recording is over
  EXPECT_EQ(armed->recorder.shared()->callbacks.load(), 1U);
  EXPECT_FALSE(result.error);  // the rest of the block is not counted as lost
  // One mono float sample takes 4 bytes, so the 4096 captured frames make 16,384 bytes after 116
  // bytes of header.
  EXPECT_EQ(fs::file_size(dir / "a.wav"), 116U + 4096U * 4U);
}

TEST(BusRecorder, AFailedTakeStopsArming) {
  const auto dir = scratch("bus_fail");
  // The temporary stream closes at the end of this statement, so the one-byte file is on disk
  // before arm meets it.
  std::ofstream(dir / "b.wav") << "x";
  auto armed = BusRecorder::arm({{TrackId{1}, BusId{10}, 1, dir / "a.wav"}, {TrackId{2}, BusId{11}, 1, dir / "b.wav"}},
                                48000, 4096);
  ASSERT_FALSE(armed);
  EXPECT_EQ(armed.error(), (dir / "b.wav").string() + ": File exists");
  // The take made before the refusal held nothing: nothing of it is left.
  EXPECT_FALSE(fs::exists(dir / "a.wav"));
  EXPECT_FALSE(fs::exists(dir / davud_anchored::kept_name("a.wav")));
  // The file that was in the way is neither truncated nor removed.
  EXPECT_EQ(fs::file_size(dir / "b.wav"), 1U);
}

}  // namespace bus_recorder_test_detail
}  // namespace playback_test::bus_recorder_test
