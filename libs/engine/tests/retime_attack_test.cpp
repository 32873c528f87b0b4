#include <gtest/gtest.h>

#include "davud/engine/retime/attack.h"
#include "strip_fixture.h"

namespace retime_attack_test {

namespace rt = davud_engine::retime;
using davud_model::ClipId;
using davud_model::source::SharedAudio;
using davud_model::source::SourceAudio;
using strip_test::Burst;

constexpr std::int64_t kSecond = 48'000;
// An attack from silence is placed on the first sample whose next 0.5 ms
// reach the sound: 23 samples before a burst at 48 kHz.
constexpr std::int64_t kLead = 23;

SharedAudio bursts_at(std::int64_t frames, const std::vector<std::int64_t>& starts) {
  std::vector<Burst> on;
  for (const std::int64_t s : starts) on.push_back({s, std::min(frames, s + 4'800)});
  return std::make_shared<const SourceAudio>(strip_test::bursts(frames, on));
}

TEST(AttacksTest, BlocksAreAnalysedOnceAndCutAtTheirEdges) {
  // Attacks at 1 s, 7.5 s, 8.1 s (in block 0's margin, but block 1's) and 9.5 s.
  const SharedAudio audio = bursts_at(
      12 * kSecond, {kSecond, 7 * kSecond + kSecond / 2, 8 * kSecond + kSecond / 10, 9 * kSecond + kSecond / 2});
  const std::uint64_t before = rt::attack_analyses();
  const auto first = rt::attacks(audio, 48'000, 0, 2 * kSecond);
  EXPECT_EQ(first, (std::vector<std::int64_t>{kSecond - kLead}));
  EXPECT_EQ(rt::attack_analyses(), before + 1);
  EXPECT_EQ(rt::attacks(audio, 48'000, -500, 2 * kSecond), first) << "negative from counts as 0";
  EXPECT_EQ(rt::attack_analyses(), before + 1) << "the block comes from the cache";

  // 7 s to 9 s: blocks 0 and 1, only the attacks between frames 336,000 and 432,000.
  const auto middle = rt::attacks(audio, 48'000, 7 * kSecond, 9 * kSecond);
  EXPECT_EQ(middle,
            (std::vector<std::int64_t>{7 * kSecond + kSecond / 2 - kLead, 8 * kSecond + kSecond / 10 - kLead}));
  EXPECT_EQ(rt::attack_analyses(), before + 2);

  const auto all = rt::attacks(audio, 48'000, 0, 1LL << 40);
  EXPECT_EQ(all.size(), 4U) << "the 8.1 s attack is reported once, by block 1";
  EXPECT_EQ(rt::attacks(audio, 48'000, 5 * kSecond, 5 * kSecond), std::vector<std::int64_t>{});
}

TEST(AttacksTest, The513thBlockEvictsTheOldest) {
  std::vector<SharedAudio> kept;
  for (int i = 0; i < 513; ++i) kept.push_back(bursts_at(200, {}));
  for (const SharedAudio& a : kept) rt::attacks(a, 8'000, 0, 200);
  const std::uint64_t before = rt::attack_analyses();
  rt::attacks(kept.back(), 8'000, 0, 200);
  EXPECT_EQ(rt::attack_analyses(), before);
  rt::attacks(kept.front(), 8'000, 0, 200);
  EXPECT_EQ(rt::attack_analyses(), before + 1);
}

TEST(ClipAttacksTest, TimelinePositionsThroughTheStretch) {
  strip_test::StripSession t;
  t.load(strip_test::bursts(48'000, {{1'000, 2'000}, {15'000, 16'000}}));
  auto& clip = t.clip_over(1, 10'000, 40'000, 0);
  clip.stretch = 2.0;
  // Source attacks at 1,000 - kLead and 15,000 - kLead, twice as far from the clip start.
  EXPECT_EQ(rt::clip_attacks(t.session, t.clip(1), 0, 1LL << 40),
            (std::vector<std::int64_t>{12'000 - 2 * kLead, 40'000 - 2 * kLead}));
  // Only the timeline range asked for.
  EXPECT_EQ(rt::clip_attacks(t.session, t.clip(1), 20'000, 1LL << 40),
            (std::vector<std::int64_t>{40'000 - 2 * kLead}));
  t.midi(2, 0, 1'000);
  EXPECT_TRUE(rt::clip_attacks(t.session, t.clip(2), 0, 1LL << 40).empty());
  t.audio(3, 0, 1'000, 0);  // its source's audio is not loaded
  EXPECT_TRUE(rt::clip_attacks(t.session, t.clip(3), 0, 1LL << 40).empty());
}

}  // namespace retime_attack_test
