// What a call into a plug-in changes of the floating-point environment and
// the thread's locale is put back when it returns: by a KeptState alone,
// nested, and around every foreign call the hosts make; the process's locale
// that a call sets is the calling thread's alone, for that call. The
// file-creation mask and the current directory a call sets (as the
// program's umask, chdir and fchdir entries tell the guard) are the
// program's again once the call ends, or off the audio thread.

#include "davud/plugin_guard/kept_state.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cfenv>
#include <clocale>
#include <cstring>
#include <filesystem>
#include <functional>
#include <new>
#include <string>
#include <thread>

#include <locale.h>
#include <sys/stat.h>
#include <unistd.h>
#include <xmmintrin.h>

#include "davud/plugin_guard/foreign_call.h"

namespace kept_state_test {

using davud_plugin_guard::KeptState;
using davud_plugin_guard::set_locale_in_call;

constexpr unsigned kFlushToZero = 0x8000;
constexpr unsigned kDenormalsAreZero = 0x0040;
constexpr unsigned kInvalidMask = 0x0080;
constexpr unsigned kSseModes = 0xFFC0;

// Another locale than the program's "C", present on every machine.
constexpr const char* kOther = "C.UTF-8";

std::uint16_t x87_control() {
  std::uint16_t word = 0;
  asm volatile("fnstcw %0" : "=m"(word));
  return word;
}

std::string global_locale() { return std::setlocale(LC_ALL, nullptr); }

// The program's own state, as each test starts and ends: nearest rounding
// with flush-to-zero and denormals-are-zero on (as its mixing sets them), no
// exception trapping, the "C" locale for the process and the thread.
class KeptStates : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_NE(std::setlocale(LC_ALL, kOther), nullptr) << kOther << " is missing";
    ASSERT_NE(std::setlocale(LC_ALL, "C"), nullptr);
    ::uselocale(LC_GLOBAL_LOCALE);
    std::fesetround(FE_TONEAREST);
    _mm_setcsr((_mm_getcsr() | kFlushToZero | kDenormalsAreZero | 0x1F80) & ~0x3FU);
    sse_ = _mm_getcsr();
    x87_ = x87_control();
  }
  void TearDown() override {
    _mm_setcsr(0x1F80);
    std::fesetround(FE_TONEAREST);
    ::uselocale(LC_GLOBAL_LOCALE);
    std::setlocale(LC_ALL, "C");
    if (other_ != nullptr) ::freelocale(other_);
    other_ = nullptr;
  }
  // Whether everything is as SetUp left it.
  void expect_program_state(const std::string& what) const {
    EXPECT_EQ(_mm_getcsr() & kSseModes, sse_ & kSseModes) << what;
    EXPECT_EQ(x87_control(), x87_) << what;
    EXPECT_EQ(std::fegetround(), FE_TONEAREST) << what;
    EXPECT_EQ(::uselocale(nullptr), LC_GLOBAL_LOCALE) << what;
    EXPECT_EQ(global_locale(), "C") << what;
  }
  locale_t other_locale() {
    if (other_ == nullptr) other_ = ::newlocale(LC_ALL_MASK, kOther, nullptr);
    return other_;
  }

  unsigned sse_ = 0;
  std::uint16_t x87_ = 0;
  locale_t other_ = nullptr;
};

TEST_F(KeptStates, WhatACallChangesIsPutBackWhenItReturns) {
  struct Case {
    const char* what;
    std::function<void()> call;
  };
  const Case cases[] = {
      {"rounding toward zero", [] { std::fesetround(FE_TOWARDZERO); }},
      {"rounding upward, SSE only", [] { _mm_setcsr((_mm_getcsr() & ~0x6000U) | 0x4000U); }},
      {"flush-to-zero and denormals-are-zero off", [] { _mm_setcsr(_mm_getcsr() & ~(kFlushToZero | kDenormalsAreZero)); }},
      {"invalid operations trap", [] { _mm_setcsr(_mm_getcsr() & ~kInvalidMask); }},
      {"x87 single precision", [] {
         const std::uint16_t word = static_cast<std::uint16_t>(x87_control() & ~0x0300U);
         asm volatile("fldcw %0" : : "m"(word));
       }},
      {"the process's locale", [] { set_locale_in_call(LC_ALL, kOther); }},
      {"one category of the process's locale", [] { set_locale_in_call(LC_NUMERIC, kOther); }},
      {"the thread's own locale", [this] { ::uselocale(other_locale()); }},
      {"the thread's own locale, then the process's", [this] {
         ::uselocale(other_locale());
         set_locale_in_call(LC_TIME, kOther);
       }},
      {"all at once", [this] {
         std::fesetround(FE_DOWNWARD);
         _mm_setcsr(_mm_getcsr() & ~kFlushToZero);
         set_locale_in_call(LC_ALL, kOther);
         set_locale_in_call(LC_ALL, "C");
         set_locale_in_call(LC_NUMERIC, kOther);
       }},
  };
  for (const Case& c : cases) {
    {
      const KeptState kept;
      c.call();
    }
    expect_program_state(c.what);
    // Each case starts from the program's state again.
    TearDown();
    SetUp();
  }
}

TEST_F(KeptStates, ExceptionsACallRaisedStayRaised) {
  {
    const KeptState kept;
    std::fesetround(FE_UPWARD);
    volatile float tiny = 1e-30F;
    volatile float product = tiny * tiny;  // underflows, inexactly
    (void)product;
  }
  expect_program_state("after the call");
  EXPECT_NE(std::fetestexcept(FE_INEXACT), 0) << "the raised flags are the program's to look at or clear";
}

// The name the calling thread's code sees for a category, as setlocale
// answers it inside a call.
std::string seen_in_call(int category) {
  const char* own = set_locale_in_call(category, nullptr);
  return own != nullptr ? own : global_locale();
}

TEST_F(KeptStates, TheProcesssLocaleACallSetsIsItsThreadsAloneUntilItReturns) {
  EXPECT_EQ(set_locale_in_call(LC_ALL, kOther), nullptr) << "outside a call nothing is kept";
  {
    const KeptState kept;
    EXPECT_EQ(seen_in_call(LC_ALL), "C");
    ASSERT_NE(set_locale_in_call(LC_NUMERIC, kOther), nullptr);
    EXPECT_EQ(seen_in_call(LC_NUMERIC), kOther) << "the call's code sees what it set";
    EXPECT_EQ(seen_in_call(LC_CTYPE), "C");
    EXPECT_EQ(seen_in_call(LC_ALL).find("LC_NUMERIC=" + std::string(kOther)), 0U + std::string("LC_CTYPE=C;").size());
    EXPECT_EQ(global_locale(), "C") << "the process's locale is not changed";
    std::string seen_elsewhere;
    std::thread([&] { seen_elsewhere = global_locale(); }).join();
    EXPECT_EQ(seen_elsewhere, "C");
    EXPECT_EQ(set_locale_in_call(LC_ALL, "no_SUCH.locale"), nullptr);
    EXPECT_EQ(set_locale_in_call(12345, kOther), nullptr);
    EXPECT_EQ(seen_in_call(LC_NUMERIC), kOther) << "a refused change leaves the call's locale";
  }
  expect_program_state("after the call");
}

TEST_F(KeptStates, NestedOnesEachPutBackWhatWasThereAsTheyWereMade) {
  {
    const KeptState outer;
    set_locale_in_call(LC_ALL, kOther);
    std::fesetround(FE_TOWARDZERO);
    {
      // The plug-in called the host, which calls the plug-in again.
      const KeptState inner;
      set_locale_in_call(LC_ALL, "C");
      std::fesetround(FE_UPWARD);
    }
    EXPECT_EQ(seen_in_call(LC_ALL), kOther) << "the inner call's change is put back to the outer call's";
    EXPECT_EQ(std::fegetround(), FE_TOWARDZERO);
  }
  expect_program_state("after the outer call");
}

TEST_F(KeptStates, OneThatNeverEndedInsideATakenBackCallLeavesTheOuterOneWhole) {
  alignas(KeptState) unsigned char room[sizeof(KeptState)];
  {
    const KeptState outer;
    set_locale_in_call(LC_ALL, kOther);
    // Made inside the call, then jumped over: never destroyed.
    new (room) KeptState();
    set_locale_in_call(LC_ALL, "C");
    set_locale_in_call(LC_ALL, kOther);
  }
  expect_program_state("after the outer call");
  // And the next call is kept as the first again.
  {
    const KeptState next;
    set_locale_in_call(LC_ALL, kOther);
  }
  expect_program_state("after the next call");
}

// The audio thread's plug-in sets its locale in every process call while
// the window's thread writes numbers: the window's thread never sees it.
TEST_F(KeptStates, AnotherThreadsCallsNeverChangeWhatThisThreadGoesBy) {
  std::atomic<bool> done{false};
  std::thread audio([&] {
    for (int i = 0; i < 20000; ++i) {
      const KeptState kept;
      set_locale_in_call(LC_ALL, kOther);
    }
    done = true;
  });
  std::size_t looks = 0;
  bool changed = false;
  while (!done) {
    changed = changed || global_locale() != "C";
    ++looks;
  }
  audio.join();
  EXPECT_FALSE(changed) << "seen in " << looks << " looks";
}

TEST_F(KeptStates, EveryForeignCallKeepsThem) {
  EXPECT_TRUE(davud_plugin_guard::call_foreign([this] {
    std::fesetround(FE_TOWARDZERO);
    _mm_setcsr(_mm_getcsr() & ~(kFlushToZero | kDenormalsAreZero));
    set_locale_in_call(LC_ALL, kOther);
    ::uselocale(other_locale());
  }));
  expect_program_state("after a foreign call");
}

// The program's mask (022) and directory kept, as the program keeps them as
// it starts; a "call" that clears the mask and moves to the root, telling
// the guard as the program's entries do.
class KeptFiles : public ::testing::Test {
 protected:
  void SetUp() override {
    runners_mask_ = ::umask(022);
    programs_directory_ = std::filesystem::current_path();
    davud_plugin_guard::keep_process_files();
  }
  void TearDown() override {
    ::umask(runners_mask_);
    std::filesystem::current_path(programs_directory_);
  }

  static mode_t mask_now() {
    const mode_t mask = ::umask(0);
    ::umask(mask);
    return mask;
  }

  static void move_files() {
    ::umask(0);
    ASSERT_EQ(::chdir("/"), 0);
    davud_plugin_guard::mark_files_changed();
  }

  void expect_programs(const char* when) const {
    EXPECT_EQ(mask_now(), 022U) << when;
    EXPECT_EQ(std::filesystem::current_path(), programs_directory_) << when;
  }

  void expect_moved(const char* when) const {
    EXPECT_EQ(mask_now(), 0U) << when;
    EXPECT_EQ(std::filesystem::current_path(), std::filesystem::path("/")) << when;
  }

  mode_t runners_mask_ = 022;
  std::filesystem::path programs_directory_;
};

TEST_F(KeptFiles, AChangeIsTheCallsUntilTheOutermostKeptCallOfItsThreadEnds) {
  {
    const KeptState outer;
    {
      const KeptState inner;
      move_files();
    }
    expect_moved("inside the outer call");
  }
  expect_programs("after the call");
}

// Set back there, the directory's permissions are looked at again, which may
// wait on its file system: the audio thread leaves it to the next call to
// end elsewhere, or to the hang watch.
TEST_F(KeptFiles, OneMadeOnARealTimeThreadIsPutBackElsewhere) {
  for (const bool by_a_call : {true, false}) {
    SCOPED_TRACE(by_a_call ? "by another thread's call" : "by the hang watch");
    std::thread([this] {
      davud_plugin_guard::set_real_time_thread(true);
      {
        const KeptState kept;
        move_files();
      }
      expect_moved("after the audio thread's call");
    }).join();
    expect_moved("before it is put back");
    if (by_a_call) {
      const KeptState kept;
    } else {
      davud_plugin_guard::put_back_files();
    }
    expect_programs("once put back");
  }
}

}  // namespace kept_state_test
