#include "davud/plugin_guard/plugins_threads.h"

#include <sys/uio.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <cstdint>

#include "davud/plugin_guard/guardian.h"
#include "davud/plugin_guard/heap_count.h"
#include "guardian_marks.h"

namespace davud_plugin_guard {

namespace guardian_marks_detail {

namespace {

// The libraries (code table numbers) a thread of a plug-in's own asked to
// end the process from before any plug-in made from them was named.
constexpr std::size_t kEndedLibraries = 64;
std::atomic<std::uint32_t> ended_libraries[kEndedLibraries];

void note_library_ended(std::uint32_t library) noexcept {
  for (auto& slot : ended_libraries) {
    std::uint32_t none = 0;
    if (slot.load() == library || slot.compare_exchange_strong(none, library) || none == library) return;
  }
}

// The first name made from `library`; 0 none yet.
std::uint32_t first_name_of(const ProcessMarksFile& marks, std::uint32_t library) noexcept {
  const std::uint32_t used =
      std::min<std::uint32_t>(std::atomic_ref<const std::uint32_t>(marks.names_used).load(), ProcessMarksFile::kNames);
  for (std::uint32_t name = 1; name <= used; ++name) {
    if (std::atomic_ref<const std::uint32_t>(marks.name_library[name - 1]).load() == library) return name;
  }
  return 0;
}

}  // namespace

std::uint32_t name_of_calling_plugin(const ProcessMarksFile& marks, const void* caller) noexcept {
  if (const std::uint32_t name = name_in_call(marks, own_slot)) return name;
  const std::size_t counted = heap_count::index_of(heap_count::in_call);
  if (counted < heap_count::kCounts) return static_cast<std::uint32_t>(counted + 1);
  const std::uint32_t library = library_entered_at(caller);
  return library != 0 ? first_name_of(marks, library) : 0;
}

bool library_ended(std::uint32_t library) noexcept {
  return library != 0 && std::ranges::any_of(ended_libraries, [library](const auto& slot) { return slot.load() == library; });
}

}  // namespace guardian_marks_detail

namespace plugins_threads {

namespace {

// What the program's thread start told of the calling thread.
struct Begun {
  bool plugins = false;
  void* (*start)(void*) = nullptr;
  void* argument = nullptr;
};
constinit thread_local Begun begun;

// The first word at `at` (the table of virtual functions of the object a
// thread library hands its start, such as std::thread's state), read
// without faulting where nothing is mapped; null then.
const void* first_word(const void* at) noexcept {
  if (at == nullptr || reinterpret_cast<std::uintptr_t>(at) % alignof(void*) != 0) return nullptr;
  const void* word = nullptr;
  iovec into{&word, sizeof word};
  iovec from{const_cast<void*>(at), sizeof word};
  return ::process_vm_readv(::getpid(), &into, 1, &from, 1, 0) == static_cast<ssize_t>(sizeof word) ? word : nullptr;
}

// The plug-in library the thread's code lies in: where the end was asked
// from, else its start, else the object its start was handed.
std::uint32_t library_of_thread(const void* caller) noexcept {
  using guardian_marks_detail::library_entered_at;
  if (const std::uint32_t library = library_entered_at(caller)) return library;
  if (const std::uint32_t library = library_entered_at(reinterpret_cast<const void*>(begun.start))) return library;
  return library_entered_at(first_word(begun.argument));
}

}  // namespace

void begin(void* (*start)(void*), void* argument) noexcept { begun = {true, start, argument}; }

bool on_one() noexcept { return begun.plugins; }

void end_here(const void* caller) noexcept {
  using namespace guardian_marks_detail;
  if (ProcessMarksFile* marks = signalled.load()) {
    const std::size_t counted = heap_count::index_of(heap_count::in_call);
    std::uint32_t name = counted < heap_count::kCounts ? static_cast<std::uint32_t>(counted + 1) : 0;
    if (name == 0) {
      if (const std::uint32_t library = library_of_thread(caller)) {
        name = first_name_of(*marks, library);
        if (name == 0) {
          note_library_ended(library);
          // Named meanwhile, before the note was there to be seen.
          name = first_name_of(*marks, library);
        }
      }
    }
    note_misdeed(*marks, name, static_cast<std::uint32_t>(Misdeed::End));
  }
  heap_count::hold();
}

}  // namespace plugins_threads

}  // namespace davud_plugin_guard
