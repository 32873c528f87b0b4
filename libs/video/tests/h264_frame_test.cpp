// A frame for a new picture, whether made as bare storage or taken again
// once nothing holds it, reads as a frame nothing was decoded into once its
// picture's job has begun: its samples, mb_intra and (for bare storage) its
// motion, whatever its memory held before. A picture copied out of a frame
// holds its crop, taken line by line as the frame publishes them.

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <thread>
#include <vector>

#include "davud/video/h264/engine.hpp"
#include "h264_stream_tools.h"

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

// A picture's planes from a frame: the crop of the luma, and the chroma from
// (x/2, y/2) with halves rounded up, whatever the planes held before and
// while the frame's lines are still being published.
struct Crop {
  uint32_t x, y, w, h;
};

uint8_t luma_at(size_t i) { return static_cast<uint8_t>(i * 7 + 3); }
uint8_t chroma_at(size_t i, int plane) { return static_cast<uint8_t>(i * 5 + 11 + 40 * plane); }

// Lines [from, to) of the luma and the chroma lines they finish, as decoding
// would have left them.
void write_lines(Frame& f, uint32_t from, uint32_t to) {
  for (size_t i = size_t{from} * f.width; i < size_t{to} * f.width; ++i) f.y[i] = luma_at(i);
  for (size_t i = size_t{from / 2} * f.chroma_width; i < size_t{to / 2} * f.chroma_width; ++i) {
    f.u[i] = chroma_at(i, 0);
    f.v[i] = chroma_at(i, 1);
  }
}

struct Planes {
  std::vector<uint8_t> y, u, v;
};

Planes expected(const Frame& f, Crop c) {
  Planes e;
  for (uint32_t r = 0; r < c.h; ++r)
    for (uint32_t col = 0; col < c.w; ++col) e.y.push_back(luma_at(size_t{c.y + r} * f.width + c.x + col));
  const uint32_t cw = c.w - c.w / 2, ch = c.h - c.h / 2;
  for (uint32_t r = 0; r < ch; ++r)
    for (uint32_t col = 0; col < cw; ++col) {
      const size_t i = size_t{c.y / 2 + r} * f.chroma_width + c.x / 2 + col;
      e.u.push_back(chroma_at(i, 0));
      e.v.push_back(chroma_at(i, 1));
    }
  return e;
}

// Planes as a caller hands them over: none, handed back from a picture of
// the crop's size, or from a picture of another size.
Planes planes_for(Crop c, int kind) {
  const size_t luma = size_t{c.w} * c.h, chroma = size_t{c.w - c.w / 2} * (c.h - c.h / 2);
  if (kind == 0) return {};
  if (kind == 1) return {std::vector<uint8_t>(luma, 77), std::vector<uint8_t>(chroma, 77), std::vector<uint8_t>(chroma, 77)};
  return {std::vector<uint8_t>(luma + 999, 77), std::vector<uint8_t>(3, 77), std::vector<uint8_t>(chroma * 2, 77)};
}

const Crop kCrops[] = {{0, 0, 48, 192}, {0, 0, 47, 185}, {3, 5, 41, 181}, {2, 16, 45, 31}, {1, 1, 1, 1}};

TEST(H264Frame, CopiedCropHoldsTheFramesSamples) {
  for (const Crop& c : kCrops)
    for (int kind = 0; kind < 3; ++kind) {
      SCOPED_TRACE(testing::Message() << "crop " << c.x << "," << c.y << " " << c.w << "x" << c.h << ", planes " << kind);
      Frame f(3, 12, 1, 0);
      write_lines(f, 0, f.height);
      f.publish_rows(f.mb_height);
      Planes p = planes_for(c, kind);
      f.copy_cropped(c.x, c.y, c.w, c.h, p.y, p.u, p.v);
      const Planes e = expected(f, c);
      EXPECT_TRUE(p.y == e.y);
      EXPECT_TRUE(p.u == e.u);
      EXPECT_TRUE(p.v == e.v);
    }
}

// A lent picture starts each plane where the copy of its crop would, and
// holds its frame.
TEST(H264Frame, LentCropStartsWhereTheCopyWould) {
  for (const Crop& c : kCrops) {
    SCOPED_TRACE(testing::Message() << "crop " << c.x << "," << c.y << " " << c.w << "x" << c.h);
    auto f = std::make_shared<Frame>(3, 12, 1, 0);
    write_lines(*f, 0, f->height);
    f->publish_rows(f->mb_height);
    davud_video::h264::dpb::OutputMeta meta;
    meta.crop_x = c.x;
    meta.crop_y = c.y;
    meta.crop_width = c.w;
    meta.crop_height = c.h;
    const davud_video::h264::dpb::Output out{f, std::make_shared<const davud_video::h264::dpb::OutputMeta>(meta), 0};
    davud_video::h264::Picture p;
    p.width = c.w;
    p.height = c.h;
    p.chroma_width = c.w - c.w / 2;
    p.chroma_height = c.h - c.h / 2;
    decoder::Engine::lend_samples(out, p);
    EXPECT_EQ(p.lent.get(), f.get());
    std::vector<uint8_t> lent;
    h264_test::append(lent, p);
    const Planes e = expected(*f, c);
    std::vector<uint8_t> want = e.y;
    want.insert(want.end(), e.u.begin(), e.u.end());
    want.insert(want.end(), e.v.begin(), e.v.end());
    EXPECT_TRUE(lent == want);
  }
}

// Planes above and below the size that takes huge pages grow, copy and
// shrink as any vector; the large ones start on a huge page.
TEST(H264Frame, PlanesOnEitherSideOfHugePagesBehaveAsVectors) {
  using davud_video::h264::picture::Plane;
  Plane<uint32_t> plane(1000, 5);
  for (const size_t n : {size_t{1} << 20, size_t{3} << 20, size_t{1} << 10, size_t{5} << 20}) {
    plane.resize(n, 9);
    plane.back() = 4;
    EXPECT_EQ(plane.front(), 5u);
    EXPECT_EQ(plane[plane.size() - 2], 9u);
    Plane<uint32_t> copy = plane;
    EXPECT_TRUE(copy == plane);
    plane.shrink_to_fit();
    if (plane.size() * sizeof(uint32_t) >= size_t{4} << 20) {
      EXPECT_EQ(reinterpret_cast<uintptr_t>(plane.data()) % (size_t{2} << 20), 0u) << n;
    }
  }
}

// Copied while another thread writes and publishes the frame a few lines at
// a time: no line is taken before it is published.
TEST(H264Frame, CopiedCropWaitsForEachLine) {
  for (const Crop& c : kCrops)
    for (int kind = 0; kind < 3; ++kind) {
      SCOPED_TRACE(testing::Message() << "crop " << c.x << "," << c.y << " " << c.w << "x" << c.h << ", planes " << kind);
      Frame f(3, 12, 1, 0);
      std::fill(f.y.begin(), f.y.end(), uint8_t{77});
      std::fill(f.u.begin(), f.u.end(), uint8_t{77});
      std::fill(f.v.begin(), f.v.end(), uint8_t{77});
      Planes p = planes_for(c, kind);
      std::thread decoding([&] {
        for (uint32_t lines = 0; lines < f.height;) {
          const uint32_t next = std::min(f.height, lines + 5);
          write_lines(f, lines, next);
          f.publish_lines(next);
          lines = next;
          std::this_thread::yield();
        }
      });
      f.copy_cropped(c.x, c.y, c.w, c.h, p.y, p.u, p.v);
      decoding.join();
      const Planes e = expected(f, c);
      EXPECT_TRUE(p.y == e.y);
      EXPECT_TRUE(p.u == e.u);
      EXPECT_TRUE(p.v == e.v);
    }
}


// A thread that waits for lines returns once they are published and not
// before, whether they come while it still watches the count or only after
// it has gone to sleep, and whether it waits for a few lines or a picture.
TEST(H264Frame, WaitForLinesReturnsOnceThoseLinesArePublished) {
  struct Case {
    uint32_t from, wanted;  // lines published before the wait, lines waited for
    int pause_ms;           // before the last of them are published
  };
  constexpr Case kCases[] = {{0, 1, 0}, {16, 48, 0}, {16, 48, 5}, {16, 49, 5}, {0, 192, 0}, {0, 192, 5}, {100, 101, 5}};
  for (const Case& c : kCases) {
    SCOPED_TRACE(testing::Message() << c.from << " to " << c.wanted << " lines, pause " << c.pause_ms << " ms");
    Frame f(3, 12, 1, 0);
    f.publish_lines(c.from);
    std::atomic<bool> last_written{false};
    bool saw_last = false;
    uint32_t seen = 0;
    std::thread waiting([&] {
      f.wait_lines(c.wanted);
      seen = f.published_lines();
      saw_last = last_written.load();
    });
    for (uint32_t lines = c.from + 1; lines < c.wanted; ++lines) f.publish_lines(lines);
    std::this_thread::sleep_for(std::chrono::milliseconds(c.pause_ms));
    last_written = true;
    f.publish_lines(c.wanted);
    waiting.join();
    EXPECT_GE(seen, c.wanted);
    EXPECT_TRUE(saw_last);
  }
}

}  // namespace h264_frame_detail
