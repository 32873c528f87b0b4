#pragma once
// While alive, the calling thread's floating-point unit treats denormal
// numbers (below about 1e-38) as zero, on input and on output. Filters,
// envelopes and reverbs that die away after the sound stops pass through
// that range for seconds, and each operation on such a number costs tens of
// times an ordinary one: a mix playing on into silence took twice the time
// of the same mix playing sound. What changes in the results is below 1e-37.
// The previous mode comes back when the guard ends. A no-op on processors
// without such a mode switch.

#if defined(__x86_64__) || defined(_M_X64) || defined(__SSE__)
#include <xmmintrin.h>
#define DAVUD_DSP_HAS_MXCSR 1
#endif

namespace davud_dsp {

class FlushDenormals {
 public:
  FlushDenormals() noexcept {
#ifdef DAVUD_DSP_HAS_MXCSR
    saved_ = _mm_getcsr();
    _mm_setcsr(saved_ | kFlushToZero | kDenormalsAreZero);
#endif
  }
  ~FlushDenormals() {
#ifdef DAVUD_DSP_HAS_MXCSR
    _mm_setcsr(saved_);
#endif
  }
  FlushDenormals(const FlushDenormals&) = delete;
  FlushDenormals& operator=(const FlushDenormals&) = delete;

 private:
#ifdef DAVUD_DSP_HAS_MXCSR
  static constexpr unsigned kFlushToZero = 0x8000;
  static constexpr unsigned kDenormalsAreZero = 0x0040;
  unsigned saved_ = 0;
#endif
};

}  // namespace davud_dsp
