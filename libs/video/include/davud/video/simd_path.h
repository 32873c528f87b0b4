#pragma once
// Which instruction set the video kernels run on. The baseline path is plain
// x86-64; wider sets are chosen at run time only where the processor has
// them, and every path gives the same samples.

namespace davud_video {

enum class SimdPath { kBaseline, kAvx2 };

bool simd_path_available(SimdPath path);
// The widest path this processor runs.
SimdPath best_simd_path();

}  // namespace davud_video
