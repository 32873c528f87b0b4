#pragma once
// In-loop deblocking filter over a decoded picture.

#include "davud/video/h264/slicedec.hpp"

namespace davud_video::h264::deblock {

// Filters every macroblock of the picture in raster order; macroblocks that
// no slice decoded are left alone.
void deblock_picture(slicedec::PicState& pic);
// Filters macroblock rows first .. end - 1, in order.
void deblock_rows(slicedec::PicState& pic, uint32_t first, uint32_t end);

}  // namespace davud_video::h264::deblock
