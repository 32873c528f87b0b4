// A prediction mode is accepted exactly when its samples depend on the edge
// samples marked available alone: for every mode of every block kind and
// every set of available edges, predicting over two different fillings of
// the samples not available gives the same block if and only if the mode
// is accepted.

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <vector>

#include "davud/video/h264/intra.hpp"

namespace {

namespace intra = davud_video::h264::intra;

enum class Kind { Nxn4, Nxn8, Luma16, Chroma };

struct KindCase {
  const char* name;
  Kind kind;
  int n, modes;
};

// The edges with `flags` (bit 0 top, 1 left, 2 top-left, 3 upper right):
// available samples a ramp, every other one `fill`.
intra::Edges edges(int n, unsigned flags, uint8_t fill) {
  intra::Edges e;
  e.has_top = flags & 1;
  e.has_left = flags & 2;
  e.has_top_left = flags & 4;
  e.has_top_right = flags & 8;
  std::memset(e.top, fill, sizeof e.top);
  std::memset(e.left, fill, sizeof e.left);
  if (e.has_top_left) e.top[0] = e.left[0] = 90;
  for (int i = 1; i <= n; ++i) {
    if (e.has_top) e.top[i] = static_cast<uint8_t>(40 + 7 * i);
    if (e.has_top_right) e.top[n + i] = static_cast<uint8_t>(200 - 5 * i);
    if (e.has_left) e.left[i] = static_cast<uint8_t>(160 - 6 * i);
  }
  return e;
}

std::vector<uint8_t> predict(const KindCase& c, int mode, const intra::Edges& e) {
  std::vector<uint8_t> block(16 * 16, 0);
  switch (c.kind) {
    case Kind::Nxn4:
    case Kind::Nxn8: intra::predict_nxn(block.data(), 16, c.n, mode, e); break;
    case Kind::Luma16: intra::predict_16x16(block.data(), 16, mode, e); break;
    case Kind::Chroma: intra::predict_chroma(block.data(), 16, mode, e); break;
  }
  return block;
}

bool accepted(const KindCase& c, int mode, const intra::Edges& e) {
  switch (c.kind) {
    case Kind::Nxn4:
    case Kind::Nxn8: return intra::nxn_mode_available(mode, e);
    case Kind::Luma16: return intra::mode_16x16_available(mode, e);
    default: return intra::chroma_mode_available(mode, e);
  }
}

TEST(H264Intra, AModeIsAcceptedExactlyWhenItReadsOnlyAvailableSamples) {
  const KindCase kinds[] = {{"4x4", Kind::Nxn4, 4, 9},
                            {"8x8", Kind::Nxn8, 8, 9},
                            {"16x16", Kind::Luma16, 16, 4},
                            {"chroma", Kind::Chroma, 8, 4}};
  for (const KindCase& c : kinds) {
    for (int mode = 0; mode < c.modes; ++mode) {
      for (unsigned flags = 0; flags < 16; ++flags) {
        const intra::Edges low = edges(c.n, flags, 0), high = edges(c.n, flags, 255);
        const bool independent = predict(c, mode, low) == predict(c, mode, high);
        EXPECT_EQ(accepted(c, mode, low), independent)
            << c.name << " mode " << mode << " top " << (flags & 1) << " left " << (flags >> 1 & 1) << " top-left "
            << (flags >> 2 & 1) << " upper right " << (flags >> 3 & 1);
      }
    }
  }
}

}  // namespace
