#pragma once
// Motion compensation: fractional sample interpolation from reference planes
// without margins (coordinates outside are clamped to the picture), and
// weighted sample prediction.

#include <cstdint>

#include "davud/video/simd_path.h"

namespace davud_video::h264::inter {

struct PlaneRef {
  const uint8_t* data;
  int width, height;  // stride equals width
};

struct Weight {
  int log_wd = 0;
  int w0 = 1, w1 = 1, o0 = 0, o1 = 0;
};

// One set of kernels per instruction set; all give the same samples.
struct Kernels {
  // Luma prediction of a w x h block (w and h of 4, 8 or 16) at integer
  // position (x, y) plus the quarter-sample fraction (fx, fy), into dst (rows `dst_stride` apart).
  void (*luma_block)(const PlaneRef& ref, int x, int y, int fx, int fy, int w, int h, uint8_t* dst, int dst_stride);
  // Chroma prediction of both planes (of one size; w and h of 2, 4 or 8) with
  // eighth-sample fraction, into dst_u and dst_v (rows `dst_stride` apart).
  void (*chroma_block)(const PlaneRef& u, const PlaneRef& v, int x, int y, int fx, int fy, int w, int h,
                       uint8_t* dst_u, uint8_t* dst_v, int dst_stride);
  // Writes the final prediction of one list (`b` null) or of both lists;
  // `weighted` false means the plain average (or copy).
  void (*combine)(const uint8_t* a, const uint8_t* b, int src_stride, int w, int h, bool weighted, const Weight& wt,
                  uint8_t* dst, int dst_stride);
  // The same, in place: dst (rows `dst_stride` apart) already holds the
  // first list's prediction; `b` (rows `b_stride` apart) is the second
  // list's, or null to weigh the one list.
  void (*combine_into)(uint8_t* dst, int dst_stride, const uint8_t* b, int b_stride, int w, int h, bool weighted,
                       const Weight& wt);
  // The plain average (a + b + 1) >> 1 of two blocks of w x h samples (w of
  // 2, 4, 8 or 16; h of 2, 4, 8 or 16), each with its own row distance, into
  // dst: both lists' whole-sample blocks read straight from their references.
  void (*average)(const uint8_t* a, int a_stride, const uint8_t* b, int b_stride, int w, int h, uint8_t* dst,
                  int dst_stride);
};

const Kernels& kernels(SimdPath path);

}  // namespace davud_video::h264::inter
