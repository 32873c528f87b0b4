#include "davud/plugin_guard/ends_in_calls.h"

#include <unistd.h>

#include <atomic>
#include <cstdint>

#include "davud/plugin_guard/guardian.h"
#include "davud/plugin_guard/heap_count.h"
#include "guardian_marks.h"

namespace davud_plugin_guard::ends_in_calls {

namespace {

// The process the Guardian's marks are for is the one whose main thread has
// its id; a copy forked by a plug-in has another (and no marks of its own).
bool on_main_thread() noexcept { return ::gettid() == ::getpid(); }

}  // namespace

void refuse_in_call(const void* caller) noexcept {
  using namespace guardian_marks_detail;
  ProcessMarksFile* marks = signalled.load();
  const int slot = own_slot;
  if (marks == nullptr || slot < 0 || slot >= static_cast<int>(ProcessMarksFile::kSlots)) return;
  const std::uint32_t name = name_in_call(*marks, slot);
  if (name == 0 || in_program_code(caller)) return;
  const auto step_word = std::atomic_ref<const std::uint32_t>(marks->slots[slot].step).load(std::memory_order_relaxed);
  const Step step = step_word <= static_cast<std::uint32_t>(Step::Window) ? static_cast<Step>(step_word) : Step::Process;
  // Noted before the thread leaves: a process that still ends has the next
  // start set the plug-in aside for it.
  note_misdeed(*marks, name, static_cast<std::uint32_t>(end_in(step)));
  land_from_plugins_code();
  if (on_main_thread()) return;
  heap_count::hold();
}

}  // namespace davud_plugin_guard::ends_in_calls
