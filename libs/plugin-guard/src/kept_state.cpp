#include "davud/plugin_guard/kept_state.h"

#include "kept_files.h"

#include <langinfo.h>

#include <array>
#include <cerrno>
#include <cstddef>
#include <cstring>

#if defined(__x86_64__)
#include <xmmintrin.h>
#endif

namespace davud_plugin_guard {

namespace {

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

thread_local int depth = 0;

// The locales made for the calls kept on this thread, by the depth of the
// call: the thread goes by the last one made at its depth until the call
// ends, and all are freed then. One replaced within the call is kept as
// long, since its code may still hold a name it answered.
constexpr int kDepths = 16;
constexpr std::size_t kMadePerCall = 8;
struct Made {
  std::array<locale_t, kMadePerCall> locales{};
  std::size_t count = 0;
};
thread_local Made made[kDepths];
thread_local int made_top = 0;  // one past the deepest depth with locales made

void free_made(int from) noexcept {
  for (int d = from; d < made_top; ++d) {
    for (std::size_t i = 0; i < made[d].count; ++i) ::freelocale(made[d].locales[i]);
    made[d].count = 0;
  }
  if (made_top > from) made_top = from;
}

constexpr int kCategories[] = {LC_CTYPE, LC_NUMERIC, LC_TIME, LC_COLLATE, LC_MONETARY, LC_MESSAGES,
                               LC_PAPER, LC_NAME, LC_ADDRESS, LC_TELEPHONE, LC_MEASUREMENT, LC_IDENTIFICATION};
constexpr const char* kCategoryNames[] = {"LC_CTYPE",   "LC_NUMERIC", "LC_TIME",      "LC_COLLATE",
                                          "LC_MONETARY", "LC_MESSAGES", "LC_PAPER",    "LC_NAME",
                                          "LC_ADDRESS", "LC_TELEPHONE", "LC_MEASUREMENT", "LC_IDENTIFICATION"};

bool known_category(int category) noexcept {
  if (category == LC_ALL) return true;
  for (const int known : kCategories) {
    if (known == category) return true;
  }
  return false;
}

// The name of `category` of `locale` as setlocale would answer it: for
// LC_ALL, one name when every category has it, else every category's, as
// the C library joins them.
thread_local char joined[1024];
char* name_of(int category, locale_t locale) noexcept {
  if (category != LC_ALL) return ::nl_langinfo_l(_NL_LOCALE_NAME(category), locale);
  const char* first = ::nl_langinfo_l(_NL_LOCALE_NAME(LC_CTYPE), locale);
  bool same = true;
  for (const int each : kCategories) same = same && std::strcmp(::nl_langinfo_l(_NL_LOCALE_NAME(each), locale), first) == 0;
  if (same) return const_cast<char*>(first);
  std::size_t used = 0;
  for (std::size_t i = 0; i < std::size(kCategories); ++i) {
    const char* name = ::nl_langinfo_l(_NL_LOCALE_NAME(kCategories[i]), locale);
    const std::size_t key = std::strlen(kCategoryNames[i]);
    const std::size_t value = std::strlen(name);
    if (used + key + value + 3 > sizeof joined) break;
    if (used != 0) joined[used++] = ';';
    std::memcpy(joined + used, kCategoryNames[i], key);
    used += key;
    joined[used++] = '=';
    std::memcpy(joined + used, name, value);
    used += value;
  }
  joined[used] = '\0';
  return joined;
}

}  // namespace

KeptState::KeptState() noexcept {
#if defined(__x86_64__)
  sse_ = _mm_getcsr();
  x87_ = x87_control();
#else
  fegetenv(&floats_);
#endif
  thread_locale_ = ::uselocale(nullptr);
  depth_ = depth;
  depth = depth_ + 1;
}

KeptState::~KeptState() {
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
  if (made_top > depth_) free_made(depth_);
  if (depth_ == 0) kept_files::after_outermost_call();
}

bool in_kept_call() noexcept { return depth > 0; }

char* set_locale_in_call(int category, const char* name) noexcept {
  const int at = depth - 1;
  if (at < 0 || at >= kDepths || !known_category(category)) {
    errno = EINVAL;
    return nullptr;
  }
  const locale_t current = ::uselocale(nullptr);
  if (name == nullptr) return current == LC_GLOBAL_LOCALE ? nullptr : name_of(category, current);
  // Made from what the thread goes by now, with the category changed.
  const locale_t base = ::duplocale(current);
  if (base == nullptr) return nullptr;
  const int mask = category == LC_ALL ? LC_ALL_MASK : 1 << category;
  const locale_t changed = ::newlocale(mask, name, base);
  if (changed == nullptr) {
    ::freelocale(base);
    return nullptr;
  }
  Made& own = made[at];
  if (own.count == kMadePerCall) {
    // The oldest, unless the thread goes by it: a plug-in that switches
    // again and again within one call.
    if (own.locales[0] == current) {
      ::freelocale(changed);
      return nullptr;
    }
    ::freelocale(own.locales[0]);
    std::memmove(own.locales.data(), own.locales.data() + 1, (kMadePerCall - 1) * sizeof(locale_t));
    --own.count;
  }
  own.locales[own.count++] = changed;
  if (made_top < at + 1) made_top = at + 1;
  ::uselocale(changed);
  return name_of(category, changed);
}

}  // namespace davud_plugin_guard
