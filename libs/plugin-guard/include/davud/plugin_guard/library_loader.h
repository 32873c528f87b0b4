#pragma once
// Opens and closes the libraries of plug-ins for the hosts. The C library's
// loader runs a library's constructors (and, as it closes, its destructors)
// holding a lock of the whole process, which every later open, close and
// symbol lookup anywhere in the process waits for. A take-back never jumps
// out of it (that would leave the lock held for good). A library is opened
// on a thread of the loader's own, while the calling thread waits where a
// take-back may land (call_foreign): a library whose constructor does not
// come back is left loading there, its plug-in is set aside by the watch as
// any stuck call's is (the loader's thread is marked with the caller's call),
// and the caller goes on. A caller outside a watched call (a listing of the
// plug-ins) gives the load up after the time a call may take (the process
// Guardian's hang_seconds).
//
// While such a load is left running, no library can be opened in this
// process: every later open is refused at once with the reason, instead of
// waiting for ever behind it. Once it comes back after all, opens go on.

#include <expected>
#include <filesystem>
#include <string>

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

// Closes a library opened here, on the calling thread, as a held section
// (held_section.h): its destructors run there, never jumped out of.
void close(void* library) noexcept;

}  // namespace davud_mix::guardian::library
