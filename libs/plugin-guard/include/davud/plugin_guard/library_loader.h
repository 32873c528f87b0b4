#pragma once
// Opens and closes the libraries of plug-ins for the hosts. The C library's
// loader runs a library's constructors (and, as it closes, its destructors)
// holding a lock of the whole process, which every later open, close and
// symbol lookup anywhere in the process waits for, and every thread's first
// use of a thread-local object with a destructor: a constructor that never
// comes back in this process stops it for good. So the first open of a
// library in a process is tried first in a process of its own (the trial
// child, where the program is given one): a library whose load does not
// come back there is never loaded here; its plug-in is set aside by the
// watch as any stuck call's is, and loading of the others goes on.
//
// A library is opened on a thread of the loader's own, while the calling
// thread waits where a take-back may land (call_foreign), and never jumped
// out of. A caller outside a watched call (a listing of the plug-ins) gives a
// load up after the time a call may take (the process Guardian's
// hang_seconds). A load left running here after all (a constructor that
// hangs only in this process) is left there, and every later open is
// refused at once with the reason, instead of waiting for ever behind it;
// once it comes back, opens go on.

#include <expected>
#include <filesystem>
#include <span>
#include <string>
#include <string_view>

namespace davud_mix::guardian::library {

// Why a library was not opened.
struct Refused {
  enum class Why {
    Loader,            // the C library's loader failed; `text` is its own words (may be empty)
    StoppedAnswering,  // it did not come back in time (or the caller's call was taken back)
    AnotherStuck,      // another library's load was left running; `text` says which
  };
  Why why = Why::Loader;
  std::string text;
};

// Opens `file` (RTLD_NOW | RTLD_LOCAL) and answers its handle.
std::expected<void*, Refused> open(const std::filesystem::path& file);

// The program run as `program kTrialSwitch file` to try a library's load in
// a process of its own; none (the default) opens libraries here directly.
inline constexpr std::string_view kTrialSwitch = "--library-trial";
void set_trial_program(std::filesystem::path program);

// The trial child's side, for the program's entry: for {kTrialSwitch, file}
// it loads the library and answers the status to end with at once (0 loaded,
// 1 not); not handled for any other arguments.
struct TrialEntry {
  bool handled = false;
  int status = 0;
};
TrialEntry trial_entry(std::span<const std::string> arguments);

// Closes a library opened here, on the calling thread, as a held section
// (held_section.h): its destructors run there, never jumped out of.
void close(void* library) noexcept;

}  // namespace davud_mix::guardian::library
