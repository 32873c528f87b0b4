// A mapped source's checks: every read is checked again (nothing is trusted
// for having passed before), a copy is checked as it was read, the first
// failed check (or a mark from elsewhere) makes the audio damaged for good,
// and the user is told once.

#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <span>
#include <vector>

#include "davud/model/integrity.h"

namespace davud_model::source {
namespace integrity_test_detail {

constexpr std::uint64_t kS = Integrity::kStretch;

// Two channels whose every frame holds its own index; a stretch passes
// where its samples still do (and it is not marked spoiled).
struct Recorded {
  explicit Recorded(std::uint64_t frames) : left(frames), right(frames) {
    for (std::uint64_t i = 0; i < frames; ++i) left[i] = right[i] = static_cast<float>(i);
  }
  std::vector<float> left;
  std::vector<float> right;
  std::vector<std::uint64_t> checked;  // stretches, in the order checked
  std::set<std::uint64_t> spoiled;
  bool overview_whole = true;
  int told = 0;
};

Integrity made(Recorded& seen) {
  Integrity::Checks checks{.samples =
                               [&seen](std::uint64_t first, davud_audio_io::ChannelSpans samples) {
                                 const std::uint64_t length = samples.front().size();
                                 bool whole = true;
                                 for (std::uint64_t s = first; s * kS < first * kS + length; ++s) {
                                   seen.checked.push_back(s);
                                   whole = whole && !seen.spoiled.contains(s);
                                 }
                                 for (const auto channel : samples) {
                                   for (std::uint64_t i = 0; i < length; ++i)
                                     whole = whole && channel[i] == static_cast<float>(first * kS + i);
                                 }
                                 return whole;
                               },
                           .overview = [&seen] { return seen.overview_whole; }};
  return Integrity({seen.left, seen.right}, std::move(checks), "tone.wav", 48'000, [&seen] { ++seen.told; });
}

TEST(Integrity, EveryReadIsCheckedAgainAndAFailureDamagesForGood) {
  Recorded seen(10 * kS + 1);
  const Integrity integrity = made(seen);
  EXPECT_TRUE(integrity.verify(0, 2 * kS));
  EXPECT_TRUE(integrity.verify(100, kS + 1));  // the same stretches, read again
  EXPECT_EQ(seen.checked, (std::vector<std::uint64_t>{0, 1, 0, 1}));
  EXPECT_TRUE(integrity.verify(10 * kS, 20 * kS)) << "the short last stretch";
  EXPECT_TRUE(integrity.verify(5, 5)) << "nothing read";

  // A change made after the stretch passed is found the next time it is read.
  seen.left[5 * kS + 7] = 0.5F;
  EXPECT_FALSE(integrity.verify(4 * kS, 6 * kS));
  EXPECT_TRUE(integrity.damaged());
  EXPECT_EQ(seen.told, 1);
  // Damaged stays damaged, even where every stretch checked passes, and the user is told once.
  seen.left[5 * kS + 7] = static_cast<float>(5 * kS + 7);
  const std::size_t asked = seen.checked.size();
  EXPECT_FALSE(integrity.verify(0, 1));
  EXPECT_FALSE(integrity.verify_all());
  EXPECT_EQ(seen.checked.size(), asked) << "damaged audio is not read again";
  integrity.mark_damaged();
  EXPECT_EQ(seen.told, 1);
}

// A copy is checked as it was read: what is then used is exactly what passed,
// whatever the mapping holds by then.
TEST(Integrity, ACopyIsCheckedAsItWasReadAndOnlyInWholeStretches) {
  Recorded seen(3 * kS + 10);
  const Integrity integrity = made(seen);
  std::vector<float> left(seen.left.begin() + kS, seen.left.end());
  std::vector<float> right(seen.right.begin() + kS, seen.right.end());
  const std::vector<std::span<const float>> copy = {left, right};
  seen.left[2 * kS] = -1.0F;  // the mapping changes after the copy was read
  EXPECT_TRUE(integrity.verify_copy(kS, copy));

  struct Case {
    const char* what;
    std::uint64_t first;
    std::size_t length;
  };
  const std::vector<Case> refused = {
      {"not from a stretch's first frame", 1, kS},
      {"a part of a stretch short of the end", kS, kS + 5},
      {"past the end", 3 * kS, kS},
  };
  for (const Case& c : refused) {
    const std::vector<std::span<const float>> part = {
        std::span<const float>(left).first(std::min(c.length, left.size())),
        std::span<const float>(right).first(std::min(c.length, right.size()))};
    EXPECT_FALSE(integrity.verify_copy(c.first, part)) << c.what;
  }
  EXPECT_FALSE(integrity.verify_copy(kS, std::vector<std::span<const float>>{left})) << "one channel of two";
  EXPECT_FALSE(integrity.damaged()) << "nothing was checked, nothing found";

  left[kS + 3] = 7.0F;  // changed in the copy as read
  EXPECT_FALSE(integrity.verify_copy(kS, copy));
  EXPECT_TRUE(integrity.damaged());
}

// Three channels interleaved, each sample holding its own place among the
// floats; a stretch passes where its frames still do.
struct RecordedFrames {
  static constexpr std::size_t kChannels = 3;
  explicit RecordedFrames(std::uint64_t frames) : floats(frames * kChannels) {
    for (std::size_t i = 0; i < floats.size(); ++i) floats[i] = static_cast<float>(i);
  }
  // Channel `channel` of the frames from `first` on, taken apart from the rest.
  std::vector<float> channel_from(std::size_t channel, std::uint64_t first) const {
    std::vector<float> out;
    for (std::size_t i = first * kChannels + channel; i < floats.size(); i += kChannels) out.push_back(floats[i]);
    return out;
  }
  std::vector<float> floats;
  std::vector<std::uint64_t> checked;  // stretches, in the order checked
  int told = 0;
};

Integrity made_interleaved(RecordedFrames& seen) {
  Integrity::Checks checks{.frames =
                               [&seen](std::uint64_t first, std::span<const float> frames) {
                                 constexpr std::size_t kWidth = RecordedFrames::kChannels;
                                 const std::uint64_t length = frames.size() / kWidth;
                                 for (std::uint64_t s = first; s * kS < first * kS + length; ++s) {
                                   seen.checked.push_back(s);
                                 }
                                 const std::size_t at = first * kS * kWidth;
                                 bool whole = frames.size() % kWidth == 0;
                                 for (std::size_t i = 0; i < frames.size(); ++i) {
                                   whole = whole && frames[i] == static_cast<float>(at + i);
                                 }
                                 return whole;
                               },
                           .overview = [] { return true; }};
  const davud_audio_io::float_wav_index::Interleaved mapped{seen.floats.data(), RecordedFrames::kChannels,
                                                            seen.floats.size() / RecordedFrames::kChannels};
  return Integrity(mapped, std::move(checks), "tone.wav", 48'000, [&seen] { ++seen.told; });
}

// A planar copy of interleaved audio (a channel at a time, as a writer reads
// it) is put back together frame by frame and checked stretch by stretch as
// the frames were: the true samples pass, one changed in the last channel
// fails and damages the audio, and a copy not of whole stretches of every
// channel is not checked at all.
TEST(Integrity, APlanarCopyOfInterleavedAudioIsCheckedFrameByFrameInWholeStretches) {
  // More stretches than are put back together at once, and a short last one.
  constexpr std::uint64_t kStretches = 40;
  RecordedFrames seen(kStretches * kS + 10);
  const Integrity integrity = made_interleaved(seen);
  std::vector<std::vector<float>> copied;
  for (std::size_t c = 0; c < RecordedFrames::kChannels; ++c) copied.push_back(seen.channel_from(c, kS));
  const std::vector<std::span<const float>> copy(copied.begin(), copied.end());
  EXPECT_TRUE(integrity.verify_copy(kS, copy));
  std::vector<std::uint64_t> every;
  for (std::uint64_t s = 1; s <= kStretches; ++s) every.push_back(s);
  EXPECT_EQ(seen.checked, every) << "each stretch once, from the one the copy starts at";

  struct Case {
    const char* what;
    std::uint64_t first;
    std::size_t length;
    std::size_t channels;
  };
  const Case refused[] = {
      {"not from a stretch's first frame", 1, kS, 3},
      {"a part of a stretch short of the end", kS, kS + 5, 3},
      {"past the end", (kStretches + 1) * kS, kS, 3},
      {"two channels of three", kS, kS, 2},
  };
  const std::size_t asked = seen.checked.size();
  for (const Case& c : refused) {
    std::vector<std::span<const float>> part;
    for (std::size_t ch = 0; ch < c.channels; ++ch) part.push_back(copy[ch].first(std::min(c.length, copy[ch].size())));
    EXPECT_FALSE(integrity.verify_copy(c.first, part)) << c.what;
  }
  EXPECT_EQ(seen.checked.size(), asked) << "nothing was checked";
  EXPECT_FALSE(integrity.damaged()) << "nothing was checked, nothing found";

  copied.back()[34 * kS + 3] = -1.0F;  // the last channel of stretch 35, as read
  EXPECT_FALSE(integrity.verify_copy(kS, copy));
  EXPECT_TRUE(integrity.damaged());
  EXPECT_EQ(seen.told, 1);
}

// Interleaved frames copied out as they lie (as a save's check reads them)
// are checked as they are, stretch by stretch: the true frames pass, one
// changed sample fails and damages the audio, and frames that are not whole
// stretches of whole frames, or frames of planar audio, are not checked at all.
TEST(Integrity, InterleavedFramesCopiedAsTheyLieAreCheckedInWholeStretches) {
  constexpr std::uint64_t kStretches = 5;
  constexpr std::size_t kWidth = RecordedFrames::kChannels;
  RecordedFrames seen(kStretches * kS + 10);  // and a short last stretch
  const Integrity integrity = made_interleaved(seen);
  std::vector<float> copy(seen.floats.begin() + static_cast<std::ptrdiff_t>(kS * kWidth), seen.floats.end());
  EXPECT_TRUE(integrity.verify_frames_copy(kS, copy));
  EXPECT_EQ(seen.checked, (std::vector<std::uint64_t>{1, 2, 3, 4, 5})) << "each stretch once, from the copy's first";

  struct Case {
    const char* what;
    std::uint64_t first;
    std::size_t floats;
  };
  const Case refused[] = {
      {"not from a stretch's first frame", 1, kS * kWidth},
      {"a part of a stretch short of the end", kS, (kS + 5) * kWidth},
      {"a frame cut short", kS, kS * kWidth - 1},
      {"past the end", (kStretches + 1) * kS, kS * kWidth},
  };
  const std::size_t asked = seen.checked.size();
  for (const Case& c : refused) {
    EXPECT_FALSE(integrity.verify_frames_copy(c.first, std::span<const float>(copy).first(c.floats))) << c.what;
  }
  Recorded planar(2 * kS);
  const Integrity of_planar = made(planar);
  EXPECT_FALSE(of_planar.verify_frames_copy(0, std::span<const float>(copy).first(kS * 2))) << "planar audio";
  EXPECT_TRUE(planar.checked.empty());
  EXPECT_EQ(seen.checked.size(), asked) << "nothing was checked";
  EXPECT_FALSE(integrity.damaged() || of_planar.damaged()) << "nothing was checked, nothing found";

  copy[3 * kS * kWidth + 2] = -1.0F;  // the last channel of stretch 4, as read
  EXPECT_FALSE(integrity.verify_frames_copy(kS, copy));
  EXPECT_TRUE(integrity.damaged());
  EXPECT_EQ(seen.told, 1);
}

TEST(Integrity, TheWholeAudioIncludesItsOverviewAndAMarkFromElsewhereCounts) {
  Recorded seen(3 * kS);
  seen.overview_whole = false;
  const Integrity wiped = made(seen);
  EXPECT_TRUE(wiped.verify(0, 3 * kS));
  EXPECT_FALSE(wiped.verify_all());
  EXPECT_EQ(seen.told, 1);

  Recorded other(3 * kS);
  const Integrity whole = made(other);
  EXPECT_TRUE(whole.verify_all());
  EXPECT_EQ(other.checked.size(), 3u);
  whole.mark_damaged();  // pages of its file found gone
  EXPECT_TRUE(whole.damaged());
  EXPECT_FALSE(whole.verify_all());
  EXPECT_EQ(other.told, 1);
  EXPECT_EQ(whole.source(), "tone.wav");
}

}  // namespace integrity_test_detail
}  // namespace davud_model::source
