#pragma once
// Faults of the test plug-ins with the locales a process shares between its
// threads and its libraries, beside the rounding and locale one of the test
// modules: the C++ global locale switched inside a call
// (std::locale::global), and the C locale switched from a thread of the
// plug-in's own; and the number a later save writes through C++ streams and
// through the C library, where either shows; the process's file-creation
// mask and current directory switched inside a call, as a plug-in writing
// its presets or logs does. Beside them, what a healthy
// plug-in does with files of its own: opened in one call and closed in the
// same or the next one, as a sampler streaming from disk does.

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <clocale>
#include <cstdio>
#include <locale>
#include <sstream>
#include <stdexcept>
#include <string>
#include <thread>

namespace process_state_faults {

constexpr const char* kGerman = "de_DE.UTF-8";

// Once: the C++ global locale (and with it the C one) switched to German.
inline void switch_cxx_global_locale() {
  static std::atomic<bool> done{false};
  if (done.exchange(true)) return;
  try {
    std::locale::global(std::locale(kGerman));
  } catch (const std::runtime_error&) {
    std::fputs("test plug-in: no de_DE.UTF-8 locale\n", stderr);
  }
}

// Once: a thread of the plug-in's own that switches the C locale and stays.
inline void switch_locale_on_own_thread() {
  static std::atomic<bool> started{false};
  if (started.exchange(true)) return;
  std::thread([] {
    if (std::setlocale(LC_ALL, kGerman) == nullptr) std::fputs("test plug-in: no de_DE.UTF-8 locale\n", stderr);
    for (;;) std::this_thread::sleep_for(std::chrono::seconds(1));
  }).detach();
}

// A file of the plug-in's own opened in each call and closed in the next one
// (and one opened and closed within the call): healthy.
inline void stream_own_file(const char* path) {
  static int held = -1;
  if (held >= 0) ::close(held);
  held = ::open(path, O_RDONLY | O_CLOEXEC);
  const int now = ::open(path, O_RDONLY | O_CLOEXEC);
  char bytes[4];
  if (now >= 0 && ::read(now, bytes, sizeof bytes) < 0) std::fputs("test plug-in: its own file unread\n", stderr);
  if (now >= 0) ::close(now);
}

// The file-creation mask cleared (every file made afterwards writable by
// anyone) and the current directory moved to the root, left so: through the
// C library's functions, or through its raw system call entry, as a library
// that carries its own system calls does.
enum class Through { Functions, SystemCalls };

inline void switch_mask_and_directory(Through through) {
  if (through == Through::Functions) {
    ::umask(0);
    if (::chdir("/") != 0) std::fputs("test plug-in: chdir refused\n", stderr);
    return;
  }
  ::syscall(SYS_umask, 0);
  if (::syscall(SYS_chdir, "/") != 0) std::fputs("test plug-in: chdir refused\n", stderr);
}

inline void switch_mask_and_directory_once(Through through) {
  static std::atomic<bool> done{false};
  if (!done.exchange(true)) switch_mask_and_directory(through);
}

// -3.5 as the plug-in's state text written through a C++ stream shows it.
inline std::string streamed_number() {
  std::ostringstream text;
  text << -3.5;
  return text.str();
}

}  // namespace process_state_faults
