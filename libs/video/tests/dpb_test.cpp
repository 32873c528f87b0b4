// Decoded picture buffer: gaps in frame_num, sliding window, output order.

#include <gtest/gtest.h>

#include "davud/video/h264/dpb.hpp"

namespace dpb_test_detail {

using namespace davud_video::h264;

// log2_max_frame_num 4 makes frame_num wrap at 16, the modulus the gap tests pass directly.
std::shared_ptr<params::Sps> small_sps(uint32_t max_refs) {
  auto s = std::make_shared<params::Sps>();
  s->max_num_ref_frames = max_refs;
  s->log2_max_frame_num = 4;
  return s;
}

// A nonzero nal_ref_idc is what marks the picture as a reference.
slice::SliceHeader header(const std::shared_ptr<params::Sps>& sps, uint32_t frame_num, bool ref) {
  slice::SliceHeader h;
  h.sps = sps;
  h.frame_num = frame_num;
  h.nal_ref_idc = ref ? 1 : 0;
  h.slice_kind = slice::SliceKind::P;
  return h;
}

picture::FramePtr frame(uint32_t id, int32_t poc) { return std::make_shared<picture::Frame>(1, 1, id, poc); }

TEST(Dpb, GapOfTenWithFourReferencesMakesFourFramesThatNeverLeave) {
  dpb::Dpb d;
  std::vector<uint32_t> told;
  uint32_t made = 0;
  // Between 3 and 13 the numbers 4 to 12 are missing. All nine are reported, but with room for
  // four references only 9 to 12 get a frame, so the factory runs four times.
  d.fill_frame_num_gap(
      3, 13, 16, 4,
      [&] {
        return std::make_pair(frame(100 + made++, 0), std::make_shared<const dpb::OutputMeta>());
      },
      [&](uint32_t n) { told.push_back(n); });
  EXPECT_EQ(told, (std::vector<uint32_t>{4, 5, 6, 7, 8, 9, 10, 11, 12}));
  EXPECT_EQ(made, 4u);
  std::vector<uint32_t> nums;
  for (const auto& e : d.entries()) nums.push_back(e.frame_num);
  EXPECT_EQ(nums, (std::vector<uint32_t>{9, 10, 11, 12}));
  std::vector<dpb::Output> out;
  // Frames made to fill a gap were never in the stream, so even a flush must not output them.
  d.flush(out);
  EXPECT_TRUE(out.empty());
}

TEST(Dpb, GapThatWrapsAndGapOfNothing) {
  dpb::Dpb d;
  std::vector<uint32_t> told;
  auto make = [] { return std::make_pair(frame(1, 0), std::make_shared<const dpb::OutputMeta>()); };
  // From 15 the count wraps at 16, so 0 is the only number missing before 1.
  d.fill_frame_num_gap(15, 1, 16, 4, make, [&](uint32_t n) { told.push_back(n); });
  EXPECT_EQ(told, (std::vector<uint32_t>{0}));
  told.clear();
  d.fill_frame_num_gap(4, 5, 16, 4, make, [&](uint32_t n) { told.push_back(n); });
  EXPECT_TRUE(told.empty());
}

TEST(Dpb, SlidingWindowDropsTheOldestReferenceAndOutputFollowsOrder) {
  const auto sps = small_sps(2);
  dpb::Dpb d;
  d.max_frames = 3;
  // With no reordering each picture is output as it is stored, so all four are in `out` without a
  // flush.
  d.reorder = 0;
  std::vector<dpb::Output> out;
  const int32_t pocs[] = {0, 4, 8, 12};
  for (uint32_t i = 0; i < 4; ++i)
    d.store(header(sps, i, true), frame(i + 1, pocs[i]), pocs[i], std::make_shared<const dpb::OutputMeta>(), out);
  ASSERT_EQ(out.size(), 4u);
  for (size_t i = 0; i < 4; ++i) EXPECT_EQ(out[i].poc, pocs[i]);
  std::vector<uint32_t> refs;
  // Entries may outlive their reference marking, hence the filter; with two references allowed,
  // storing 2 and 3 pushes out 0 and 1.
  for (const auto& e : d.entries())
    if (e.short_ref) refs.push_back(e.frame_num);
  EXPECT_EQ(refs, (std::vector<uint32_t>{2, 3}));
}

TEST(Dpb, ReorderDepthHoldsPicturesBackUntilLowerOrderValuesArrive) {
  const auto sps = small_sps(4);
  dpb::Dpb d;
  d.max_frames = 4;
  // Depth 2 is the least that works here: with 1, picture 4 would leave as soon as 8 and 4 were
  // both waiting, before 2 arrived.
  d.reorder = 2;
  std::vector<dpb::Output> out;
  // Decoding order P0 P8 B4 b2 (order values), two reordered pictures allowed.
  const std::pair<int32_t, bool> pics[] = {{0, true}, {8, true}, {4, true}, {2, false}};
  uint32_t fn = 0;
  for (const auto& [poc, ref] : pics) {
    d.store(header(sps, fn, ref), frame(fn + 1, poc), poc, std::make_shared<const dpb::OutputMeta>(), out);
    // frame_num advances only after a reference picture, so the pictures get 0, 1, 2 and 3, and
    // one following b2 would get 3 again.
    if (ref) ++fn;
  }
  d.flush(out);
  std::vector<int32_t> order;
  for (const auto& o : out) order.push_back(o.poc);
  EXPECT_EQ(order, (std::vector<int32_t>{0, 2, 4, 8}));
}

// A full buffer of references and a non-reference picture: once the one
// waiting picture before it has been bumped, it leaves at once, ahead of the
// later picture still waiting (an open-GOP leading picture in x264 streams).
TEST(Dpb, NonReferencePictureLeavesOnceEverythingEarlierHasGone) {
  const auto sps = small_sps(4);
  dpb::Dpb d;
  d.max_frames = 4;
  d.reorder = 2;
  std::vector<dpb::Output> out;
  // The four references fill the buffer. By the time 48 arrives, 40 and 42 have left under the
  // reorder depth, leaving 46 and 50 waiting; 46 is bumped, then 48 goes out directly, ahead of
  // 50.
  const std::pair<int32_t, bool> pics[] = {{40, true}, {46, true}, {42, true}, {50, true}, {48, false}};
  uint32_t fn = 0;
  for (const auto& [poc, ref] : pics) {
    d.store(header(sps, fn, ref), frame(fn + 1, poc), poc, std::make_shared<const dpb::OutputMeta>(), out);
    if (ref) ++fn;
  }
  // 50 is still waiting after the last store, so the flush is needed to complete the list.
  d.flush(out);
  std::vector<int32_t> order;
  for (const auto& o : out) order.push_back(o.poc);
  EXPECT_EQ(order, (std::vector<int32_t>{40, 42, 46, 48, 50}));
}

}  // namespace dpb_test_detail
