// The loudness meter fed beside a render: whatever the blocks, its state is
// the one a meter given the same calls directly reaches, to the bit.

#include <cstddef>
#include <cstdint>
#include <random>
#include <span>
#include <vector>

#include <gtest/gtest.h>

#include "davud/engine/io/loudness_feed.h"

namespace loudness_feed_test {

using davud_dsp::meter::LoudnessMeter;
using davud_engine::io::LoudnessFeed;

// One call of process(): the frames asked for, and per buffer how many samples it holds.
struct Call {
  // May be more than a buffer holds: a call can ask for 999 frames and give a second buffer of 857
  // samples, so neither number can stand for the other.
  std::size_t frames;
  std::vector<std::size_t> lengths;
};

// Compares with EXPECT_EQ and no tolerance, since float sums change with the order of adding: the
// feed has to make the same calls in the same order, not merely measure about the same loudness. A
// NaN would fail even when both meters hold it, as NaN never equals itself.
void expect_same(const LoudnessMeter& fed, const LoudnessMeter& direct, const char* what) {
  EXPECT_EQ(fed.blocks, direct.blocks) << what;
  EXPECT_EQ(fed.step_fill, direct.step_fill) << what;
  EXPECT_EQ(fed.ring, direct.ring) << what;
  EXPECT_EQ(fed.ring_index, direct.ring_index) << what;
  EXPECT_EQ(fed.ring_filled, direct.ring_filled) << what;
  EXPECT_EQ(fed.block_power, direct.block_power) << what;
  EXPECT_EQ(fed.gate_counts, direct.gate_counts) << what;
  EXPECT_EQ(fed.gate_power, direct.gate_power) << what;
  EXPECT_EQ(fed.short_term_counts, direct.short_term_counts) << what;
  EXPECT_EQ(fed.peak_history, direct.peak_history) << what;
  EXPECT_EQ(fed.peak_pos, direct.peak_pos) << what;
  EXPECT_EQ(fed.true_peak, direct.true_peak) << what;
  // The bound comes from `direct` but also indexes `fed`, so both meters must be made with the
  // same number of channels.
  for (std::size_t c = 0; c < direct.filters.size(); ++c) {
    EXPECT_EQ(fed.filters[c].shelf.z1, direct.filters[c].shelf.z1) << what;
    EXPECT_EQ(fed.filters[c].shelf.z2, direct.filters[c].shelf.z2) << what;
    EXPECT_EQ(fed.filters[c].high_pass.z1, direct.filters[c].high_pass.z1) << what;
    EXPECT_EQ(fed.filters[c].high_pass.z2, direct.filters[c].high_pass.z2) << what;
  }
  EXPECT_EQ(fed.integrated_lufs(), direct.integrated_lufs()) << what;
  EXPECT_EQ(fed.momentary_lufs(), direct.momentary_lufs()) << what;
  EXPECT_EQ(fed.short_term_lufs(), direct.short_term_lufs()) << what;
  EXPECT_EQ(fed.loudness_range(), direct.loudness_range()) << what;
}

// `count` calls of `frames` frames on `buffers` buffers of that length.
std::vector<Call> even(std::size_t count, std::size_t frames, std::size_t buffers) {
  // With `buffers` at 0 each call still asks for its frames but carries an empty list of lengths,
  // which is how the silent case is made.
  return std::vector<Call>(count, Call{frames, std::vector<std::size_t>(buffers, frames)});
}

TEST(LoudnessFeed, MeasuresEveryBlockAsAMeterFedDirectlyDoes) {
  struct Case {
    const char* what;
    std::size_t channels;
    std::vector<Call> calls;
  };
  std::vector<Call> ragged;
  for (std::size_t i = 0; i < 300; ++i) {
    // Since 37 and 1025 share no factor, the 300 sizes all differ and lie within 0 to 1024: the
    // first call has no frames at all, i = 27 gives 999 and i = 28 wraps round to 11.
    const std::size_t frames = (i * 37) % 1025;
    // The second buffer lacks a seventh, rounded down: 999 frames come with 999 and 857 samples.
    // Below 7 frames both buffers are full.
    ragged.push_back({frames, {frames, frames - frames / 7}});
  }
  std::vector<Call> long_between = even(70, 1024, 2);
  // The two long calls end up next to each other, at 33 and 34 of 72, with blocks of 1024 on both
  // sides. One is far over that length and the other over it by a single frame. begin() is taken
  // anew for the second insert, as the first may have moved the storage.
  long_between.insert(long_between.begin() + 33, Call{5000, {5000, 5000}});
  long_between.insert(long_between.begin() + 34, Call{1025, {1025, 1025}});
  const std::vector<Case> cases{
      {"stereo blocks, the ring going round many times", 2, even(700, 1024, 2)},
      {"blocks of every size, a buffer shorter than asked", 2, ragged},
      {"blocks longer than the ring's, between others", 2, long_between},
      {"six channels, weighted", 6, even(200, 1000, 6)},
      {"more buffers than the meter has channels", 1, even(90, 512, 3)},
      {"no buffers: silence moves the steps on", 2, even(20, 700, 0)},
      {"one short block, never a full slot", 2, even(1, 10, 2)},
      {"nothing at all", 2, {}},
  };
  // The fixed seed repeats the same samples on each run with the same standard library. The cases
  // share one generator, so a case added in the middle changes the samples of those after it.
  std::mt19937 random(7);
  std::uniform_real_distribution<float> sample(-1.0F, 1.0F);
  for (const Case& c : cases) {
    LoudnessFeed feed(LoudnessMeter(48'000.0F, c.channels));
    LoudnessMeter direct(48'000.0F, c.channels);
    for (std::size_t i = 0; i < c.calls.size(); ++i) {
      const Call& call = c.calls[i];
      // These buffers are freed at the end of each pass, so a feed that kept the spans instead of
      // the samples would read freed memory later.
      std::vector<std::vector<float>> samples;
      std::vector<std::span<const float>> views;
      for (const std::size_t length : call.lengths) {
        auto& channel = samples.emplace_back(length);
        // Loud and quiet stretches, so that both gates have work.
        const float level = (i / 40) % 2 == 0 ? 0.5F : 0.01F;
        // Calls 0 to 39 are at 0.5, 40 to 79 at 0.01 (about 34 dB lower), and so on in turn. Cases
        // of 40 calls or fewer stay loud throughout.
        for (float& s : channel) s = level * sample(random);
      }
      for (const auto& channel : samples) views.emplace_back(channel);
      feed.process(views, call.frames);
      // Has to run before the fill below, which overwrites the very samples these views point at.
      direct.process(std::span<const std::span<const float>>(views), call.frames);
      // The caller's buffers are its own again at once.
      for (auto& channel : samples) std::fill(channel.begin(), channel.end(), 9.0F);
      // Reading the meter halfway must neither miss a block already given nor disturb those that
      // follow, which the comparison at the end then shows. With 700 calls this is after call 350
      // (counting from 0); with one call, right after it.
      if (i == c.calls.size() / 2) expect_same(feed.meter(), direct, c.what);
    }
    // The only comparison for the case without calls, where both meters must still be as they were
    // made.
    expect_same(feed.meter(), direct, c.what);
  }
}

TEST(LoudnessFeed, AMovedFeedKeepsItsMeterAndADroppedOneStopsItsThread) {
  LoudnessMeter direct(48'000.0F, 2);
  std::vector<float> tone(1024);
  // A square wave with a period of 48 samples, 1 kHz at this rate. It is never changed afterwards,
  // so the views below stay good for all the calls.
  for (std::size_t i = 0; i < tone.size(); ++i) tone[i] = 0.25F * static_cast<float>((i % 48) < 24 ? 1 : -1);
  const std::vector<std::span<const float>> views{tone, tone};
  LoudnessFeed first(LoudnessMeter(48'000.0F, 2));
  for (int i = 0; i < 100; ++i) {
    first.process(views, tone.size());
    direct.process(std::span<const std::span<const float>>(views), tone.size());
  }
  // Moved without reading the meter first, so that blocks still waiting, if there are any, have to
  // go along with it.
  LoudnessFeed moved(std::move(first));
  LoudnessFeed other(LoudnessMeter(44'100.0F, 1));
  // Gives the target work of its own, at another rate and channel count, so the assignment has to
  // replace a feed already in use. Anything left of its old meter would show in the comparison.
  other.process(views, tone.size());
  other = std::move(moved);
  for (int i = 0; i < 100; ++i) {
    other.process(views, tone.size());
    direct.process(std::span<const std::span<const float>>(views), tone.size());
  }
  // Both sides have had 200 calls by now: the feed 100 before the moves and 100 after them.
  expect_same(other.meter(), direct, "moved twice");
  {
    // Nothing is expected here in so many words: the feed goes out of scope straight after 200
    // calls, its meter never read, and the test passes by getting past the brace. A std::thread
    // destroyed while still joinable would end the whole process.
    LoudnessFeed dropped_busy(LoudnessMeter(48'000.0F, 2));
    for (int i = 0; i < 200; ++i) dropped_busy.process(views, tone.size());
  }
}

}  // namespace loudness_feed_test
