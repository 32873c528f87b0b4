#include "davud/plugin_guard/kept_state.h"

#include <cstddef>
#include <cstring>

#if defined(__x86_64__)
#include <xmmintrin.h>
#endif

namespace davud_mix::guardian {

namespace kept_state_detail {

#if defined(__x86_64__)
// The mode bits of the SSE register: denormals-are-zero, the six exception
// masks, rounding and flush-to-zero. The low six bits are the exceptions
// raised so far, which a call may well add to.
constexpr std::uint32_t kSseModes = 0xFFC0;

std::uint16_t x87_control() noexcept {
  std::uint16_t word = 0;
  asm volatile("fnstcw %0" : "=m"(word));
  return word;
}

void set_x87_control(std::uint16_t word) noexcept { asm volatile("fldcw %0" : : "m"(word)); }
#endif

// A copy of the global locale's name as it was when a kept state was made,
// one per nesting depth on the thread: the C library frees the name a call
// replaces, so only a copy can put it back. Kept from one call to the next,
// so that a name seen before is only compared, not copied again.
constexpr std::size_t kNameBytes = 512;  // every category's name, joined, fits many times over
constexpr int kDepths = 8;
struct GlobalName {
  const char* seen = nullptr;
  char text[kNameBytes] = {};
  bool held = false;  // the name fitted
};
thread_local GlobalName global_names[kDepths];
thread_local int depth = 0;

void remember(GlobalName& kept, const char* name) noexcept {
  if (name == nullptr) {
    kept.held = false;
    kept.seen = nullptr;
    return;
  }
  if (kept.held && kept.seen == name && std::strcmp(kept.text, name) == 0) return;
  const std::size_t bytes = std::strlen(name);
  kept.held = bytes < kNameBytes;
  kept.seen = name;
  if (kept.held) std::memcpy(kept.text, name, bytes + 1);
}

}  // namespace kept_state_detail

KeptState::KeptState() noexcept {
  using namespace kept_state_detail;
#if defined(__x86_64__)
  sse_ = _mm_getcsr();
  x87_ = x87_control();
#else
  fegetenv(&floats_);
#endif
  thread_locale_ = ::uselocale(nullptr);
  // Asked for its name only, the C library answers without its lock.
  depth_ = depth;
  if (depth_ < kDepths) remember(global_names[depth_], std::setlocale(LC_ALL, nullptr));
  depth = depth_ + 1;
}

KeptState::~KeptState() {
  using namespace kept_state_detail;
  // Set, not counted down: a call taken back may have left kept ones inside
  // it that never ended.
  depth = depth_;
#if defined(__x86_64__)
  const std::uint32_t sse = _mm_getcsr();
  if (((sse ^ sse_) & kSseModes) != 0) _mm_setcsr((sse_ & kSseModes) | (sse & ~kSseModes));
  if (x87_control() != x87_) set_x87_control(x87_);
#else
  fenv_t now{};
  fegetenv(&now);
  if (std::memcmp(&now, &floats_, sizeof now) != 0) fesetenv(&floats_);
#endif
  if (::uselocale(nullptr) != thread_locale_) ::uselocale(thread_locale_);
  if (depth_ >= kDepths) return;
  const GlobalName& kept = global_names[depth_];
  const char* now_name = std::setlocale(LC_ALL, nullptr);
  // Compared by its text: the C library may have given a new name the place
  // of the one it freed.
  if (now_name == nullptr || !kept.held || std::strcmp(now_name, kept.text) == 0) return;
  (void)std::setlocale(LC_ALL, kept.text);
}

}  // namespace davud_mix::guardian
