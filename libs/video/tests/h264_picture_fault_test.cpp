// A fault inside the decoding of one picture (an exception where the
// decoder's own checks report errors as values) spoils that picture alone:
// the rows it had published keep their samples, the others are mid-grey with
// no motion and no references, every row is published so that nothing waits
// for ever, the error says so, and the next picture decodes from a fresh state.

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "davud/video/h264/engine.hpp"

namespace h264_picture_fault_detail {

using davud_video::h264::error::Error;
using davud_video::h264::error::ErrorKind;
using davud_video::h264::error::Result;
using davud_video::h264::picture::Frame;
using davud_video::h264::slicedec::PicState;
using davud_video::h264::slicedec::SliceJob;
namespace decoder = davud_video::h264::decoder;

// A slice decoder that writes the picture as a real one would, row by row:
// the first call fills macroblock row 0 with luma 7 and motion of list 0,
// publishes it and reports a slice error; the second one faults.
Result<void> publishes_a_row_then_faults(PicState& pic, const SliceJob&, int32_t) {
  Frame& frame = *pic.frame;
  if (frame.published_lines() == 0) {
    std::fill(frame.y.begin(), frame.y.end(), uint8_t{7});
    std::fill(frame.ref_idx[0].begin(), frame.ref_idx[0].end(), int8_t{0});
    frame.publish_rows(1);
    return std::unexpected(Error::invalid("a slice that failed first"));
  }
  throw std::bad_alloc();
}
Result<void> faults_at_once(PicState& pic, const SliceJob&, int32_t) {
  std::fill(pic.frame->u.begin(), pic.frame->u.end(), uint8_t{3});
  throw std::bad_alloc();
}
Result<void> decodes(PicState& pic, const SliceJob&, int32_t) {
  std::fill(pic.frame->y.begin(), pic.frame->y.end(), uint8_t{50});
  return {};
}

struct Case {
  const char* name;
  decoder::SliceDecode decode;
  uint32_t kept_rows;  // rows published before the fault
};

TEST(H264PictureFault, TheRowsNotPublishedTurnGreyAndTheErrorSaysInternal) {
  const std::vector<Case> cases{{"after a published row", publishes_a_row_then_faults, 1},
                                {"before any row", faults_at_once, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    decoder::Shared shared;
    auto frame = std::make_shared<Frame>(2, 3, 1, 0);
    std::vector<SliceJob> slices(2);
    decoder::run_job(frame, slices, shared, c.decode);

    EXPECT_TRUE(frame->complete());
    for (uint32_t row = 0; row < frame->height; ++row) {
      const uint8_t want = row < c.kept_rows * 16 ? 7 : 128;
      ASSERT_EQ(frame->y[row * frame->width], want) << "luma line " << row;
      ASSERT_EQ(frame->y[row * frame->width + frame->width - 1], want) << "luma line " << row;
    }
    const std::size_t chroma_kept = std::size_t{c.kept_rows} * 8 * frame->chroma_width;
    EXPECT_TRUE(std::all_of(frame->u.begin() + static_cast<std::ptrdiff_t>(chroma_kept), frame->u.end(),
                            [](uint8_t s) { return s == 128; }));
    EXPECT_TRUE(std::all_of(frame->v.begin(), frame->v.end(), [](uint8_t s) { return s == 128; }));
    const std::size_t blocks_kept = std::size_t{c.kept_rows} * 4 * frame->mb_width * 4;
    EXPECT_TRUE(std::all_of(frame->ref_idx[0].begin() + static_cast<std::ptrdiff_t>(blocks_kept),
                            frame->ref_idx[0].end(), [](int8_t r) { return r == -1; }))
        << "grey rows reference nothing";

    ASSERT_TRUE(shared.error.has_value());
    EXPECT_EQ(shared.error->kind, ErrorKind::Invalid);
    EXPECT_EQ(shared.error->message, "internal error while decoding a picture") << "an earlier slice error is dropped";
    EXPECT_TRUE(shared.work_states.empty()) << "the broken working state is not kept";

    // The next picture decodes as usual.
    shared.error.reset();
    auto next = std::make_shared<Frame>(2, 3, 2, 2);
    std::vector<SliceJob> one(1);
    decoder::run_job(next, one, shared, decodes);
    EXPECT_TRUE(next->complete());
    EXPECT_EQ(next->y.back(), 50);
    EXPECT_FALSE(shared.error.has_value());
    EXPECT_EQ(shared.work_states.size(), 1U);
  }
}

// A slice error without a fault stays the picture's error, and the picture
// keeps what its slices wrote.
TEST(H264PictureFault, ASliceErrorWithoutAFaultIsKept) {
  decoder::Shared shared;
  auto frame = std::make_shared<Frame>(2, 3, 1, 0);
  std::vector<SliceJob> slices(1);
  decoder::run_job(frame, slices, shared, publishes_a_row_then_faults);
  EXPECT_TRUE(frame->complete());
  EXPECT_EQ(frame->y.back(), 7);
  ASSERT_TRUE(shared.error.has_value());
  EXPECT_EQ(shared.error->message, "a slice that failed first");
}

}  // namespace h264_picture_fault_detail
