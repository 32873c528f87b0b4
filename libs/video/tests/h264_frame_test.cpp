// A frame for a new picture, whether made as bare storage or taken again
// once nothing holds it, reads as a frame nothing was decoded into once its
// picture's job has begun: its samples, mb_intra and (for bare storage) its
// motion, whatever its memory held before.

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <vector>

#include "davud/video/h264/engine.hpp"

namespace h264_frame_detail {

using davud_video::h264::error::Result;
using davud_video::h264::picture::Frame;
using davud_video::h264::picture::FramePtr;
using davud_video::h264::slicedec::PicState;
using davud_video::h264::slicedec::SliceJob;
namespace decoder = davud_video::h264::decoder;

Result<void> writes_nothing(PicState&, const SliceJob&, int32_t) { return {}; }

// Every sample and motion field set to what no clearing would leave.
void scribble(Frame& f) {
  for (auto* plane : {&f.y, &f.u, &f.v, &f.mb_intra}) std::fill(plane->begin(), plane->end(), uint8_t{77});
  for (int l = 0; l < 2; ++l) {
    std::fill(f.mv[l].begin(), f.mv[l].end(), int16_t{5});
    std::fill(f.ref_idx[l].begin(), f.ref_idx[l].end(), int8_t{2});
    std::fill(f.ref_id[l].begin(), f.ref_id[l].end(), 9u);
  }
}

struct Case {
  const char* name;
  FramePtr (*make)();
  bool motion_cleared;
};

const Case kCases[] = {
    {"made cleared", [] { return std::make_shared<Frame>(3, 2, 1, 0); }, true},
    // The storage of an earlier frame of the same size, freed, is likely what
    // the bare one is given.
    {"made as bare storage",
     [] {
       { auto earlier = std::make_shared<Frame>(3, 2, 1, 0); scribble(*earlier); }
       return std::make_shared<Frame>(3, 2, 2, 0, Frame::Unset{});
     },
     true},
    {"bare storage renewed before its first picture",
     [] {
       auto f = std::make_shared<Frame>(3, 2, 2, 0, Frame::Unset{});
       f->renew(3, 4);
       return f;
     },
     true},
    // Motion is left: each macroblock decoded sets its own first.
    {"renewed after a picture",
     [] {
       auto f = std::make_shared<Frame>(3, 2, 1, 0);
       scribble(*f);
       f->publish_rows(f->mb_height);
       f->renew(2, 2);
       return f;
     },
     false},
};

TEST(H264Frame, ANewPictureStartsFromAClearedFrame) {
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    FramePtr frame = c.make();
    decoder::Shared shared;
    std::vector<SliceJob> slices(1);
    decoder::run_job(frame, slices, shared, writes_nothing);
    EXPECT_TRUE(frame->complete());
    const auto all = [](const auto& plane, auto value) {
      return std::all_of(plane.begin(), plane.end(), [&](auto s) { return s == value; });
    };
    EXPECT_TRUE(all(frame->y, uint8_t{0}));
    EXPECT_TRUE(all(frame->u, uint8_t{128}));
    EXPECT_TRUE(all(frame->v, uint8_t{128}));
    EXPECT_TRUE(all(frame->mb_intra, uint8_t{1}));
    for (int l = 0; l < 2; ++l) {
      EXPECT_EQ(all(frame->mv[l], int16_t{0}), c.motion_cleared) << "list " << l;
      EXPECT_EQ(all(frame->ref_idx[l], int8_t{-1}), c.motion_cleared) << "list " << l;
      EXPECT_EQ(all(frame->ref_id[l], ~uint32_t{0}), c.motion_cleared) << "list " << l;
    }
  }
}

}  // namespace h264_frame_detail
