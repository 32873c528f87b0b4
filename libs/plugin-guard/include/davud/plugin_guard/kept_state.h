#pragma once
// The state of the calling thread and of the process that a call into
// another maker's code may change and that the program relies on after it:
// the floating-point environment (rounding, flush-to-zero and
// denormals-are-zero, which exceptions trap) and the C locale (the thread's
// own and the process's global one, which every text that formats or reads a
// number goes by). A plug-in that sets rounding toward zero in its init and
// leaves it set changes every sample the program mixes on that thread from
// then on; one that leaves the process in a German locale has the next
// plug-in write "-3,5" into its stored state.
//
// KeptState takes both as it is made and puts back, as it ends, what changed
// meanwhile: the hosts make one around every call into a plug-in's code and
// around loading its library. Taking them reads two registers, the thread's
// locale and the global locale's name (no lock, no allocation, no system
// call), so the audio thread's calls keep them too; putting the modes back
// writes a register. Only a global locale that the call itself changed takes
// the C library's locale lock to be put back, as the call's change took it.
//
// Kept ones nest (a plug-in calling the host, which calls the plug-in
// again): each puts back what was there as it was made.

#include <clocale>
#include <cstdint>

#include <fenv.h>
#include <locale.h>

namespace davud_mix::guardian {

class KeptState {
 public:
  KeptState() noexcept;
  ~KeptState();
  KeptState(const KeptState&) = delete;
  KeptState& operator=(const KeptState&) = delete;

 private:
#if defined(__x86_64__)
  std::uint32_t sse_ = 0;  // the SSE control and status register
  std::uint16_t x87_ = 0;  // the x87 control word
#else
  fenv_t floats_{};
#endif
  locale_t thread_locale_ = nullptr;
  int depth_ = 0;  // how many were alive on this thread before this one (the global locale's name is kept by depth)
};

}  // namespace davud_mix::guardian
