#pragma once
// In-loop deblocking filter over a decoded picture.

#include "davud/video/h264/slicedec.hpp"

namespace davud_video::h264::deblock {

// Filters every macroblock of the picture in raster order; macroblocks that
// no slice decoded are left alone.
void deblock_picture(slicedec::PicState& pic);

}  // namespace davud_video::h264::deblock
