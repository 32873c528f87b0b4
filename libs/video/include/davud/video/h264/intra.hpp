#pragma once
// Intra prediction of luma 4x4, 8x8 and 16x16 blocks and of 4:2:0 chroma.

#include <cstdint>

namespace davud_video::h264::intra {

// Neighbouring samples of a block of size n: top[0] is the top-left sample,
// top[1..2n] the row above (with the upper-right part), left[0] the top-left
// sample, left[1..n] the column to the left.
struct Edges {
  uint8_t top[33];
  uint8_t left[17];
  bool has_top = false, has_left = false, has_top_left = false, has_top_right = false;
};

// Fills the n x n block (n = 4 or 8) at dst with Intra4x4 / Intra8x8 mode
// `mode` (0..8). Upper-right samples are substituted when missing; for n = 8
// the reference samples are filtered first.
void predict_nxn(uint8_t* dst, int stride, int n, int mode, Edges e);
// Intra16x16 (n = 16) or chroma (n = 8) prediction; `mode` in the luma
// numbering (0 vertical, 1 horizontal, 2 DC, 3 plane). Chroma DC is per 4x4 block.
void predict_16x16(uint8_t* dst, int stride, int mode, const Edges& e);
void predict_chroma(uint8_t* dst, int stride, int mode, const Edges& e);

// Whether the prediction of `mode` reads only edge samples marked available.
// A valid stream never asks for one that reads others; a damaged one can,
// and the edges do not hold those samples.
bool nxn_mode_available(int mode, const Edges& e);
bool mode_16x16_available(int mode, const Edges& e);
bool chroma_mode_available(int mode, const Edges& e);

}  // namespace davud_video::h264::intra
