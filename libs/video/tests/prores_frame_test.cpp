// Whole frames: depths, geometry, field placement, buffer reuse, errors with
// the slice they name, parallel against sequential decoding, and no
// allocation once a reused frame has its buffers.

#include <gtest/gtest.h>
#include <tbb/task_arena.h>

#include <functional>
#include <random>

#include "alloc_counter.h"
#include "davud/video/prores/decode.h"
#include "ffmpeg_clips.h"
#include "prores_builder.h"

namespace prores_frame_test_detail {

using namespace davud_video::prores;
using prores_test::Bytes;

struct FlatFrame {
  prores_test::HeaderFields fields;
  int dc[2] = {200, 200};  // per picture; a DC of 2v gives a sample of 2^(D-1) + v x 2^(D-12)
  std::uint8_t quant_index = 1;
  unsigned log2_slice_width = 3;
  std::optional<Bytes> alpha;  // alpha bytes of every slice when the frame has alpha
  // Rewrites slice `index` of picture `picture` once built.
  std::function<void(std::size_t picture, std::size_t index, Bytes&)> edit;
};

Bytes build(const FlatFrame& f) {
  Bytes frame = prores_test::frame_header(f.fields);
  const std::size_t mb_width = (f.fields.width + 15) / 16;
  const std::size_t mb_rows = f.fields.interlace_mode ? (f.fields.height + 31) / 32 : (f.fields.height + 15) / 16;
  const auto widths = header::row_slice_widths(mb_width, f.log2_slice_width);
  const std::size_t chroma_blocks_per_mb = f.fields.chroma_format == 3 ? 4 : 2;
  for (std::size_t p = 0; p < (f.fields.interlace_mode ? 2u : 1u); ++p) {
    std::vector<Bytes> slices;
    for (std::size_t row = 0; row < mb_rows; ++row)
      for (std::size_t k : widths) {
        Bytes s = prores_test::slice(f.quant_index, prores_test::flat_component(f.dc[p], 4 * k),
                                     prores_test::flat_component(0, chroma_blocks_per_mb * k),
                                     prores_test::flat_component(0, chroma_blocks_per_mb * k), f.alpha);
        if (f.edit) f.edit(p, slices.size(), s);
        slices.push_back(std::move(s));
      }
    prores_test::append_picture(frame, slices, f.log2_slice_width);
  }
  return prores_test::finish(frame);
}

decode::DecodeOptions at_depth(std::optional<std::uint8_t> depth, bool parallel = true) {
  decode::DecodeOptions o;
  o.output_depth = depth;
  o.parallel = parallel;
  return o;
}

TEST(ProresFrame, DefaultDepthsAndRanges) {
  struct Case {
    unsigned chroma_format;
    std::optional<std::uint8_t> depth;
    int dc;
    std::uint8_t bit_depth;
    std::uint16_t luma, chroma;
  };
  const std::vector<Case> cases = {
      {2, std::nullopt, 200, 10, 512 + 25, 512},  {3, std::nullopt, 200, 12, 2048 + 100, 2048},
      {2, 8, 200, 8, 128 + 6, 128},               {2, 16, 200, 16, 32768 + 1600, 32768},
      {2, std::nullopt, 30000, 10, 1019, 512},    {2, std::nullopt, -30000, 10, 4, 512},
      {3, std::nullopt, 30000, 12, 4091, 2048},   {2, 8, 30000, 8, 254, 128},
      {2, 8, -30000, 8, 1, 128},
  };
  for (const auto& c : cases) {
    FlatFrame f;
    f.fields.width = 48;
    f.fields.height = 32;
    f.fields.chroma_format = c.chroma_format;
    f.dc[0] = c.dc;
    const auto frame = decode::decode_frame_with(build(f), at_depth(c.depth));
    ASSERT_TRUE(frame.has_value()) << frame.error().to_string();
    EXPECT_EQ(frame->bit_depth, c.bit_depth);
    EXPECT_EQ(frame->y.size(), 48u * 32);
    EXPECT_EQ(frame->cb.size(), (c.chroma_format == 3 ? 48u : 24u) * 32);
    for (auto v : frame->y) ASSERT_EQ(v, c.luma) << "dc " << c.dc;
    for (auto v : frame->cb) ASSERT_EQ(v, c.chroma);
    for (auto v : frame->cr) ASSERT_EQ(v, c.chroma);
  }
}

TEST(ProresFrame, HeaderFieldsCopied) {
  FlatFrame f;
  f.fields.primaries = 9;
  f.fields.transfer = 18;
  f.fields.matrix = 9;
  f.fields.aspect = 2;
  f.fields.frame_rate = 3;
  const auto frame = decode::decode_frame_with(build(f), {});
  ASSERT_TRUE(frame.has_value());
  EXPECT_EQ(frame->colour_primaries, 9);
  EXPECT_EQ(frame->transfer_characteristic, 18);
  EXPECT_EQ(frame->matrix_coefficients, 9);
  EXPECT_EQ(frame->aspect_ratio, 2);
  EXPECT_EQ(frame->frame_rate_code, 3);
  EXPECT_EQ(frame->width, 16u);
  EXPECT_EQ(frame->height, 16u);
  EXPECT_FALSE(frame->alpha.has_value());
}

TEST(ProresFrame, RefusedBeforeTouchingTheFrame) {
  struct Case {
    std::uint16_t width, height;
    std::optional<std::uint8_t> depth;
    std::string error;
  };
  const std::vector<Case> cases = {
      {16, 16, 7, "unsupported ProRes feature: output bit depth"},
      {16, 16, 17, "unsupported ProRes feature: output bit depth"},
      {16, 16, 0, "unsupported ProRes feature: output bit depth"},
      {8193, 8192, 8, "unsupported ProRes feature: frame size"},
      {8192, 8193, 8, "unsupported ProRes feature: frame size"},
  };
  for (const auto& c : cases) {
    FlatFrame f;
    f.fields.width = c.width;
    f.fields.height = c.height;
    // Only the frame header: these refusals come before the pictures are read.
    const Bytes header = prores_test::finish(prores_test::frame_header(f.fields));
    Frame frame;
    frame.y.assign(5, 77);
    frame.width = 3;
    const auto done = decode::decode_frame_into(header, at_depth(c.depth), frame);
    ASSERT_FALSE(done.has_value());
    EXPECT_EQ(done.error().to_string(), c.error);
    EXPECT_EQ(frame.y, std::vector<std::uint16_t>(5, 77));
    EXPECT_EQ(frame.width, 3u);
  }
}

TEST(ProresFrame, LargestFrame) {
  FlatFrame f;
  f.fields.width = 8192;
  f.fields.height = 8192;
  f.dc[0] = 64;
  const auto frame = decode::decode_frame_with(build(f), at_depth(8));
  ASSERT_TRUE(frame.has_value()) << frame.error().to_string();
  EXPECT_EQ(frame->y.size(), 8192u * 8192);
  EXPECT_EQ(frame->y.front(), 130);
  EXPECT_EQ(frame->y.back(), 130);
  EXPECT_EQ(frame->cr.back(), 128);
}

TEST(ProresFrame, EveryLineWrittenAtOddSizes) {
  struct Case {
    std::uint16_t width, height;
    unsigned chroma_format, interlace_mode, log2;
  };
  const std::vector<Case> cases = {
      {35, 19, 2, 0, 3}, {16, 1080, 2, 0, 3}, {16, 1080, 2, 1, 3}, {1000, 24, 2, 0, 3},
      {17, 9, 3, 0, 0},  {33, 47, 3, 2, 1},   {1, 1, 2, 0, 2},     {2, 3, 2, 1, 0},
  };
  for (const auto& c : cases) {
    FlatFrame f;
    f.fields.width = c.width;
    f.fields.height = c.height;
    f.fields.chroma_format = c.chroma_format;
    f.fields.interlace_mode = c.interlace_mode;
    f.log2_slice_width = c.log2;
    Frame frame;
    // Sentinels everywhere: the decoder must overwrite every sample it keeps.
    const std::size_t cw = c.chroma_format == 3 ? c.width : (c.width + 1) / 2;
    frame.y.assign(std::size_t{c.width} * c.height + 100, 0xFFFF);
    frame.cb.assign(cw * c.height, 0xFFFF);
    frame.cr.assign(3, 0xFFFF);
    const auto done = decode::decode_frame_into(build(f), at_depth(12), frame);
    ASSERT_TRUE(done.has_value()) << done.error().to_string();
    EXPECT_EQ(frame.y.size(), std::size_t{c.width} * c.height);
    EXPECT_EQ(frame.cb.size(), cw * c.height);
    EXPECT_EQ(frame.cr.size(), cw * c.height);
    for (auto v : frame.y) ASSERT_EQ(v, 2148) << c.width << "x" << c.height;
    for (auto v : frame.cb) ASSERT_EQ(v, 2048) << c.width << "x" << c.height;
    for (auto v : frame.cr) ASSERT_EQ(v, 2048) << c.width << "x" << c.height;
  }
}

TEST(ProresFrame, FieldsGoToTheirLines) {
  for (const unsigned mode : {1u, 2u}) {
    FlatFrame f;
    f.fields.width = 24;
    f.fields.height = 70;
    f.fields.interlace_mode = mode;
    f.dc[0] = 200;   // first picture: 2148 at depth 12
    f.dc[1] = -200;  // second: 1948
    const auto frame = decode::decode_frame_with(build(f), at_depth(12));
    ASSERT_TRUE(frame.has_value()) << frame.error().to_string();
    EXPECT_EQ(frame->interlace_mode, mode);
    for (std::size_t line = 0; line < 70; ++line) {
      const bool first_picture = (line % 2 == 0) == (mode == 1);
      for (std::size_t x = 0; x < 24; ++x)
        ASSERT_EQ(frame->y[line * 24 + x], first_picture ? 2148 : 1948) << "mode " << mode << " line " << line;
    }
  }
}

TEST(ProresFrame, QuantisationIndex) {
  const auto luma_of = [](std::uint8_t index, std::optional<std::vector<std::uint8_t>> matrix) {
    FlatFrame f;
    f.quant_index = index;
    f.fields.luma_matrix = std::move(matrix);
    f.dc[0] = 20;
    const auto frame = decode::decode_frame_with(build(f), at_depth(16));
    EXPECT_TRUE(frame.has_value());
    return frame ? frame->y[0] : 0;
  };
  EXPECT_EQ(luma_of(0, std::nullopt), luma_of(1, std::nullopt));
  EXPECT_NE(luma_of(2, std::nullopt), luma_of(1, std::nullopt));
  // Index 129 scales by 132: the same as index 4 with matrix entries of 132.
  EXPECT_EQ(luma_of(129, std::nullopt), luma_of(4, std::vector<std::uint8_t>(64, 132)));
  EXPECT_NE(luma_of(129, std::nullopt), luma_of(4, std::vector<std::uint8_t>(64, 129)));
}

// --- Errors -----------------------------------------------------------------

TEST(ProresFrame, CorruptSlicesNameTheirIndex) {
  struct Case {
    const char* name;
    bool alpha;
    std::function<void(Bytes&)> mutate;
  };
  const auto set16 = [](Bytes& s, std::size_t at, std::size_t v) {
    s[at] = std::uint8_t(v >> 8);
    s[at + 1] = std::uint8_t(v);
  };
  const std::vector<Case> cases = {
      {"header size 5", false, [](Bytes& s) { s[0] = 5 << 3; }},
      {"header size 6 with alpha", true, [](Bytes& s) { s[0] = 6 << 3; }},
      {"header larger than the slice", false, [](Bytes& s) { s[0] = 31 << 3; }},
      {"luma size beyond the slice", false, [&](Bytes& s) { set16(s, 2, s.size()); }},
      {"luma and cb beyond the slice", false, [&](Bytes& s) { set16(s, 4, s.size() - 6); }},
      {"cr size beyond the slice with alpha", true, [&](Bytes& s) { set16(s, 6, s.size()); }},
      {"empty luma", false, [&](Bytes& s) { set16(s, 2, 0); }},
      {"empty cb", false, [&](Bytes& s) { set16(s, 4, 0); }},
      {"empty cr", false, [&](Bytes& s) { s.resize(6 + (s[2] << 8 | s[3]) + (s[4] << 8 | s[5])); }},
      {"zero luma bytes", false, [](Bytes& s) { std::fill(s.begin() + 6, s.begin() + 6 + (s[2] << 8 | s[3]), 0); }},
  };
  for (const auto& c : cases) {
    for (const auto& [picture, slice] : std::vector<std::pair<std::size_t, std::size_t>>{{0, 0}, {0, 5}, {1, 3}}) {
      FlatFrame f;
      f.fields.width = 40;   // rows of slices 2 and 1 macroblocks wide with log2 1
      f.fields.height = 96;  // 3 bands of two fields
      f.fields.interlace_mode = 1;
      f.log2_slice_width = 1;
      if (c.alpha) {
        f.fields.alpha_type = 1;
        f.alpha = Bytes{};
      }
      f.edit = [&](std::size_t p, std::size_t i, Bytes& s) {
        if (p == picture && i == slice) c.mutate(s);
      };
      const Bytes data = build(f);
      for (const bool parallel : {false, true}) {
        Frame frame;
        FlatFrame good = f;
        good.edit = nullptr;
        ASSERT_TRUE(decode::decode_frame_into(build(good), at_depth(12, parallel), frame).has_value()) << c.name;
        const auto done = decode::decode_frame_into(data, at_depth(12, parallel), frame);
        ASSERT_FALSE(done.has_value()) << c.name;
        EXPECT_EQ(done.error().to_string(),
                  "corrupt slice " + std::to_string(slice) + " in picture " + std::to_string(picture))
            << c.name;
        // The frame keeps its fields but loses its planes.
        EXPECT_TRUE(frame.y.empty());
        EXPECT_TRUE(frame.cb.empty());
        EXPECT_TRUE(frame.cr.empty());
        EXPECT_FALSE(frame.alpha.has_value());
        EXPECT_EQ(frame.width, 40u);
        EXPECT_EQ(frame.height, 96u);
        EXPECT_EQ(frame.interlace_mode, 1);
      }
    }
  }
}

TEST(ProresFrame, LowestFailingBandIsReported) {
  // Band 0 fails in its second picture, band 2 in its first: band 0's slice
  // is named, whichever band a worker reaches first.
  FlatFrame f;
  f.fields.width = 64;
  f.fields.height = 32 * 40;
  f.fields.interlace_mode = 2;
  f.log2_slice_width = 2;  // one slice per row
  f.edit = [](std::size_t p, std::size_t i, Bytes& s) {
    if ((p == 1 && i == 0) || (p == 0 && i == 2) || (p == 0 && i == 39)) s[0] = 5 << 3;
  };
  const Bytes data = build(f);
  for (int repeat = 0; repeat < 20; ++repeat)
    for (const bool parallel : {false, true}) {
      const auto frame = decode::decode_frame_with(data, at_depth(std::nullopt, parallel));
      ASSERT_FALSE(frame.has_value());
      EXPECT_EQ(frame.error().to_string(), "corrupt slice 0 in picture 1");
    }
}

TEST(ProresFrame, AlphaPresence) {
  // A frame without alpha removes the alpha plane of a reused frame.
  Frame frame;
  frame.alpha = std::vector<std::uint16_t>(10, 1);
  FlatFrame plain;
  ASSERT_TRUE(decode::decode_frame_into(build(plain), {}, frame).has_value());
  EXPECT_FALSE(frame.alpha.has_value());

  // 8-bit alpha with no alpha bytes decodes to 0; 0xFF... bytes to their values.
  FlatFrame with_alpha;
  with_alpha.fields.width = 20;
  with_alpha.fields.alpha_type = 1;
  with_alpha.fields.chroma_format = 3;
  with_alpha.alpha = Bytes{};
  ASSERT_TRUE(decode::decode_frame_into(build(with_alpha), {}, frame).has_value());
  ASSERT_TRUE(frame.alpha.has_value());
  EXPECT_EQ(frame.alpha->size(), 20u * 16);
  for (auto v : *frame.alpha) ASSERT_EQ(v, 0);

  // "1" + 8 bits: 255 + 0x81 = 0x80, then runs of 0 to the end of the slice.
  with_alpha.alpha = Bytes{0xC0, 0x80};
  ASSERT_TRUE(decode::decode_frame_into(build(with_alpha), at_depth(16), frame).has_value());
  for (auto v : *frame.alpha) ASSERT_EQ(v, 0x8080);
  ASSERT_TRUE(decode::decode_frame_into(build(with_alpha), at_depth(10), frame).has_value());
  for (auto v : *frame.alpha) ASSERT_EQ(v, 0x202);
}

// --- Real streams: parallel against sequential, damage, allocations --------

class ProresStream : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    ASSERT_TRUE(prores_test::have_tool("ffmpeg")) << "ffmpeg is not installed (scripts/setup installs it)";
    clip_ = new prores_test::Clip(prores_test::make_clip(
        "stream", 136, 400, 3, "-c:v prores_ks -profile:v 4 -pix_fmt yuva444p10le -flags +ildct -field_order bb",
        "setfield=bff"));
  }
  static void TearDownTestSuite() { delete clip_; }
  static const prores_test::Clip& clip() { return *clip_; }

 private:
  static inline prores_test::Clip* clip_ = nullptr;
};

void expect_same(const std::expected<Frame, Error>& a, const std::expected<Frame, Error>& b, const std::string& what) {
  ASSERT_EQ(a.has_value(), b.has_value()) << what;
  if (!a) {
    EXPECT_EQ(a.error(), b.error()) << what << ": " << a.error().to_string() << " / " << b.error().to_string();
    return;
  }
  EXPECT_TRUE(a->y == b->y && a->cb == b->cb && a->cr == b->cr && a->alpha == b->alpha) << what;
}

TEST_F(ProresStream, ParallelEqualsSequential) {
  ASSERT_EQ(clip().frames.size(), 3u);
  for (const auto& data : clip().frames)
    for (const std::uint8_t depth : {8, 10, 12, 16}) {
      const auto sequential = decode::decode_frame_with(data, at_depth(depth, false));
      ASSERT_TRUE(sequential.has_value()) << sequential.error().to_string();
      expect_same(sequential, decode::decode_frame_with(data, at_depth(depth, true)), "depth " + std::to_string(depth));
    }
}

TEST_F(ProresStream, DamagedFramesFailCleanly) {
  const Bytes& good = clip().frames[0];
  std::mt19937 rng(41);
  // Cut frames: every one is refused, the frame size no longer matching.
  for (std::size_t length = 0; length < good.size(); length += 1 + length / 7) {
    const Bytes cut(good.begin(), good.begin() + std::ptrdiff_t(length));
    const auto r = decode::decode_frame_with(cut, at_depth(std::nullopt, false));
    ASSERT_FALSE(r.has_value()) << length;
    EXPECT_EQ(r.error().to_string(), "truncated ProRes data") << length;
  }
  // Frames cut short inside with their sizes rewritten: the tail of the slice
  // data is gone.
  for (std::size_t length = 200; length < good.size(); length += 97) {
    Bytes cut(good.begin(), good.begin() + std::ptrdiff_t(length));
    prores_test::set32(cut, 0, length);
    expect_same(decode::decode_frame_with(cut, at_depth(std::nullopt, false)),
                decode::decode_frame_with(cut, at_depth(std::nullopt, true)), "cut " + std::to_string(length));
  }
  // Mutated bytes anywhere past the frame size.
  std::uniform_int_distribution<std::size_t> where(4, good.size() - 1);
  std::uniform_int_distribution<int> byte(0, 255);
  std::size_t corrupt = 0;
  for (int trial = 0; trial < 300; ++trial) {
    Bytes bad = good;
    for (int k = 0; k < 1 + trial % 4; ++k) bad[where(rng)] = std::uint8_t(byte(rng));
    const auto sequential = decode::decode_frame_with(bad, at_depth(std::nullopt, false));
    if (!sequential && sequential.error().kind == Error::Kind::CorruptSlice) ++corrupt;
    expect_same(sequential, decode::decode_frame_with(bad, at_depth(std::nullopt, true)),
                "trial " + std::to_string(trial));
  }
  EXPECT_GT(corrupt, 0u) << "some mutations must hit slice data";
}

TEST_F(ProresStream, ReusedFrameAllocatesNothing) {
  // The parallel path runs in an arena of one thread: where workers take part,
  // the pool's own task memory moves between threads and is sometimes given
  // back or made on this one (1 allocation, 36 frees in 5 of 320 runs on a
  // loaded machine), which says nothing about the decoder; what the decoder
  // itself allocates on any thread is on this one here.
  tbb::task_arena one_thread(1);
  for (const bool parallel : {false, true}) {
    one_thread.execute([&] {
      Frame frame;
      Frame8 bytes;
      ASSERT_TRUE(decode::decode_frame_into(clip().frames[0], at_depth(std::nullopt, parallel), frame).has_value());
      ASSERT_TRUE(decode::decode_frame8_into(clip().frames[0], parallel, bytes).has_value());
      davud_testing::AllocationCounter counter;
      for (int round = 0; round < 3; ++round)
        for (const auto& data : clip().frames) {
          ASSERT_TRUE(decode::decode_frame_into(data, at_depth(std::nullopt, parallel), frame).has_value());
          ASSERT_TRUE(decode::decode_frame8_into(data, parallel, bytes).has_value());
        }
      EXPECT_EQ(counter.allocations(), 0u) << (parallel ? "parallel" : "sequential");
      EXPECT_EQ(counter.frees(), 0u);
    });
  }
}

// The byte planes against the 16-bit planes at depth 8, narrowed: whole
// frames of both chroma formats, and damaged ones, which fail alike.
void expect_bytes_of(const Bytes& data, Frame8& bytes, bool parallel, const std::string& what) {
  const auto wide = decode::decode_frame_with(data, at_depth(8, parallel));
  const auto done = decode::decode_frame8_into(data, parallel, bytes);
  ASSERT_EQ(done.has_value(), wide.has_value()) << what;
  if (!wide) {
    EXPECT_EQ(done.error(), wide.error()) << what;
    EXPECT_EQ(bytes.width, 0u) << what;
    EXPECT_EQ(bytes.height, 0u) << what;
    return;
  }
  const auto narrow = [](const std::vector<std::uint16_t>& plane) {
    std::vector<std::uint8_t> out(plane.size());
    for (std::size_t i = 0; i < plane.size(); ++i) out[i] = std::uint8_t(std::min<std::uint16_t>(plane[i], 255));
    return out;
  };
  EXPECT_TRUE(bytes.y == narrow(wide->y) && bytes.cb == narrow(wide->cb) && bytes.cr == narrow(wide->cr)) << what;
  EXPECT_EQ(bytes.width, wide->width) << what;
  EXPECT_EQ(bytes.height, wide->height) << what;
  EXPECT_EQ(bytes.chroma_444, wide->chroma_444) << what;
  EXPECT_EQ(bytes.interlace_mode, wide->interlace_mode) << what;
  EXPECT_EQ(bytes.matrix_coefficients, wide->matrix_coefficients) << what;
  EXPECT_EQ(bytes.chroma_width(), wide->chroma_width()) << what;
}

TEST_F(ProresStream, BytePlanesAreTheDepth8Samples) {
  const auto odd_422 = prores_test::make_clip("stream_422", 75, 50, 2, "-c:v prores_ks -profile:v 3 -pix_fmt yuv422p10le");
  ASSERT_EQ(odd_422.frames.size(), 2u);
  for (const bool parallel : {false, true}) {
    // One reused byte frame across both streams: a 4:4:4 frame with alpha
    // after a smaller 4:2:2 one and back.
    Frame8 bytes;
    for (const auto* stream : {&odd_422, &clip(), &odd_422})
      for (const auto& data : stream->frames) expect_bytes_of(data, bytes, parallel, "whole");
    std::mt19937 rng(7);
    const Bytes& good = clip().frames[1];
    std::uniform_int_distribution<std::size_t> where(4, good.size() - 1);
    std::uniform_int_distribution<int> byte(0, 255);
    for (int trial = 0; trial < 100; ++trial) {
      Bytes bad = good;
      for (int k = 0; k < 1 + trial % 4; ++k) bad[where(rng)] = std::uint8_t(byte(rng));
      expect_bytes_of(bad, bytes, parallel, "trial " + std::to_string(trial));
    }
  }
}

}  // namespace prores_frame_test_detail
using namespace prores_frame_test_detail;

namespace prores_frame_test_detail {

// The bytes behind a component's range must never change its decoding: a
// reader that strayed past its end would see 0xFF here and 0 there.
TEST_F(ProresStream, ComponentsReadOnlyTheirOwnBytes) {
  const Bytes& data = clip().frames[0];
  const auto h = header::FrameHeader::parse(data);
  ASSERT_TRUE(h.has_value());
  const auto pictures = decode::lay_out_pictures(data, *h);
  ASSERT_TRUE(pictures.has_value());
  const auto& layout = (*pictures)[0];
  std::array<decode::Block, 32> with_ones{}, with_zeros{};
  std::array<std::uint16_t, 2048> alpha_ones{}, alpha_zeros{};
  std::size_t checked = 0;
  for (std::size_t i = 0; i < layout.picture.slices.size() && i < 12; ++i) {
    const auto [offset, size] = layout.picture.slices[i];
    const std::uint8_t* s = data.data() + offset;
    const std::size_t header_size = s[0] >> 3;
    const std::size_t y_size = std::size_t{s[2]} << 8 | s[3];
    const std::size_t cb_size = std::size_t{s[4]} << 8 | s[5];
    const std::size_t cr_size = std::size_t{s[6]} << 8 | s[7];
    const std::size_t k = layout.row_widths[i % layout.row_widths.size()];
    const std::uint8_t* y = s + header_size;
    const std::uint8_t* a = y + y_size + cb_size + cr_size;
    const std::size_t a_size = size - header_size - y_size - cb_size - cr_size;
    unsigned log2 = 2;
    while ((std::size_t{1} << log2) < 4 * k) ++log2;
    std::array<float, 64> q{};
    q.fill(4.0f);
    for (std::size_t cut = 0; cut <= y_size; cut += 1 + cut / 5) {
      Bytes ones(y, y + cut), zeros(y, y + cut);
      ones.resize(cut + 16, 0xFF);
      zeros.resize(cut + 16, 0x00);
      const bool f1 = decode::decode_component(std::span(ones).first(cut), log2, decode::interlaced_scan, q,
                                               with_ones, 4 * k);
      const bool f0 = decode::decode_component(std::span(zeros).first(cut), log2, decode::interlaced_scan, q,
                                               with_zeros, 4 * k);
      ASSERT_EQ(f1, f0) << "slice " << i << " cut " << cut;
      if (!f1) {
        for (std::size_t b = 0; b < 4 * k; ++b) ASSERT_EQ(with_ones[b], with_zeros[b]) << "slice " << i << " cut " << cut;
      }
      ++checked;
    }
    for (std::size_t cut = 0; cut <= a_size; cut += 1 + cut / 5) {
      Bytes ones(a, a + cut), zeros(a, a + cut);
      ones.resize(cut + 16, 0xFF);
      zeros.resize(cut + 16, 0x00);
      const bool f1 = decode::decode_slice_alpha(std::span(ones).first(cut), h->alpha_type, k, alpha_ones);
      const bool f0 = decode::decode_slice_alpha(std::span(zeros).first(cut), h->alpha_type, k, alpha_zeros);
      ASSERT_EQ(f1, f0);
      ASSERT_EQ(alpha_ones, alpha_zeros) << "slice " << i << " alpha cut " << cut;
      ++checked;
    }
  }
  EXPECT_GT(checked, 100u);
}

}  // namespace prores_frame_test_detail
