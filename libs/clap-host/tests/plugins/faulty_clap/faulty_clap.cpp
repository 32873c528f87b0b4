// A CLAP plug-in with one fault built in, for the tests of a host that must
// outlive it: a unity-gain stereo effect with a stored state, whose fault is
// chosen when it is built. DAVUD_FAULT_KIND says what goes wrong (a crash, an
// abort, a hang, a hang that allocates or writes to the host's log, a thrown
// exception, NaN or 1e30 output, an absurd latency, a stack overflow, exit(0) (or _exit(0), quick_exit(0)),
// a crash on a thread of its own started then, a thread of its own that ends
// the process a second later, the limit on open files lowered, a crash just after threads of
// its own set a crash reporter again, or no fault but a step that takes a second and a half) and
// DAVUD_FAULT_STEP where: while the library is loaded, in the entry's init,
// in the factory's create, in the plug-in's init, in activate, in process,
// while saving or loading its state, while creating its editor, in
// stop_processing, in deactivate or in destroy; or in the calls the host's
// main thread makes outside those: the timer it registers as it is
// activated, the callback it asks for as it processes (on_main_thread), and
// its parameter flush (the copies built for that step have one parameter).
// The output and latency kinds need no step. The kind that sets rounding
// toward zero, turns flush-to-zero off and switches the process to a German
// locale (de_DE.UTF-8, looked for where LOCPATH says) keeps its gain in its
// state as text ("gain=-3.5000"), so that a locale left switched shows in
// what it stores; it strikes at the end of the step's call, after its own
// text was written or read.

#include <atomic>
#include <cfenv>
#include <chrono>
#include <clocale>
#include <csignal>
#include <cstdio>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <stdexcept>
#include <string>
#include <thread>

#include <clap/clap.h>
#include <unistd.h>
#include <xmmintrin.h>

#include "descriptor_faults.h"
#include "end_faults.h"
#include "heap_faults.h"
#include "library_checks.h"
#include "library_faults.h"
#include "limit_faults.h"
#include "signal_faults.h"

#define DAVUD_FAULT_CRASH 1
#define DAVUD_FAULT_ABORT 2
#define DAVUD_FAULT_HANG 3
#define DAVUD_FAULT_THROW 4
#define DAVUD_FAULT_NAN 5
#define DAVUD_FAULT_HUGE 6
#define DAVUD_FAULT_LATENCY 7
#define DAVUD_FAULT_OVERFLOW 8
#define DAVUD_FAULT_EXIT 9
#define DAVUD_FAULT_THREAD 10
// Faults with the process's signals (see signal_faults.h): a crash reporter
// installed in the entry's init, chaining or restoring the default, then a
// real crash at the step (none: a healthy plug-in with a crash reporter); the
// process faults that set the thread up badly in one call and crash in a
// later one; writes past the output buffers in every process call.
#define DAVUD_FAULT_REPORTER_CHAIN 20
#define DAVUD_FAULT_REPORTER_DEFAULT 21
#define DAVUD_FAULT_HOLD_BACK 22
#define DAVUD_FAULT_HOLD_BACK_THREAD 23
#define DAVUD_FAULT_STACK_OFF 24
#define DAVUD_FAULT_FORK 25
#define DAVUD_FAULT_OVERRUN_8 26
#define DAVUD_FAULT_OVERRUN_64 27
#define DAVUD_FAULT_HOLD_BACK_CRASH 28
#define DAVUD_FAULT_STACK_OFF_OVERFLOW 29
#define DAVUD_FAULT_THREAD_HOLDS_BACK 30
#define DAVUD_FAULT_THREAD_STACK_OFF 31
#define DAVUD_FAULT_ROUNDING_LOCALE 32
// The process's descriptors closed in the first process call, or from a
// thread of its own started then (descriptor_faults.h).
#define DAVUD_FAULT_CLOSE_DESCRIPTORS 33
#define DAVUD_FAULT_CLOSE_DESCRIPTORS_ON_THREAD 36
// A thread of its own, started then, that closes them again and again while the test asks.
#define DAVUD_FAULT_SWEEP_DESCRIPTORS 54
// The heap damaged next to a block of its own, found later (heap_faults.h).
#define DAVUD_FAULT_HEAP_OVERRUN 35
// 64 bytes written before a block of its own that it keeps (heap_faults.h).
#define DAVUD_FAULT_HEAP_UNDERRUN 50
// The damage past a block's end made once and met in a later call of the step.
#define DAVUD_FAULT_HEAP_OVERRUN_MET 51
// A hang in a loop that allocates, or that writes to the host's log; three
// threads of the plug-in's own, started in the entry's init, that put its
// crash reporter in front of SIGSEGV every second, every millisecond and
// without a pause, then a crash at the step just after one of them did.
#define DAVUD_FAULT_HANG_ALLOCATING 40
#define DAVUD_FAULT_HANG_LOGGING 41
#define DAVUD_FAULT_REINSTALL 42
// A crash reporter set through the C library's other entries and the raw
// system call as an instance is made (signal_faults.h), then a real crash.
#define DAVUD_FAULT_REPORTER_OTHER_ENTRIES 43
// A thread of its own, started at the step, that ends the process a second
// later through exit, _exit, quick_exit or abort (end_faults.h).
#define DAVUD_FAULT_THREAD_EXIT 44
#define DAVUD_FAULT_THREAD_UNDERSCORE_EXIT 45
#define DAVUD_FAULT_THREAD_QUICK_EXIT 46
#define DAVUD_FAULT_THREAD_ABORT 47
// The process's limit on open files set to 16 at the step, through setrlimit
// or prlimit (limit_faults.h).
#define DAVUD_FAULT_LIMIT_FILES 48
#define DAVUD_FAULT_PRLIMIT_FILES 49
// A library of its own beside it, whose constructor never comes back, loaded
// (dlopen) at the step, once (library_faults.h).
#define DAVUD_FAULT_OWN_LIBRARY_HANG 52
// The same through dlmopen, into a namespace of its own.
#define DAVUD_FAULT_OWN_NAMESPACE_LIBRARY_HANG 53
// 64 KB written past a block of its own (heap_faults.h).
#define DAVUD_FAULT_HEAP_OVERRUN_FAR 57
// _exit(0) or quick_exit(0) called in the step's own call.
#define DAVUD_FAULT_UNDERSCORE_EXIT 58
#define DAVUD_FAULT_QUICK_EXIT 59
// 64 KB written past the end of the output buffers in every process call,
// over whatever the host keeps after them.
#define DAVUD_FAULT_OVERRUN_64K 60
// Faults the C library finds and ends the process for (library_checks.h): a
// failed assertion, a block given back twice, a smashed stack.
#define DAVUD_FAULT_ASSERT 61
#define DAVUD_FAULT_DOUBLE_FREE 62
#define DAVUD_FAULT_STACK_SMASH 63
// No fault at all: a step that honestly takes a second and a half (a
// library that reads large resources as it loads).
#define DAVUD_FAULT_SLOW 64

#define DAVUD_STEP_NONE 0
#define DAVUD_STEP_LIBRARY 1
#define DAVUD_STEP_ENTRY 2
#define DAVUD_STEP_FACTORY 3
#define DAVUD_STEP_INIT 4
#define DAVUD_STEP_ACTIVATE 5
#define DAVUD_STEP_PROCESS 6
#define DAVUD_STEP_SAVE 7
#define DAVUD_STEP_LOAD 8
#define DAVUD_STEP_EDITOR 9
#define DAVUD_STEP_DEACTIVATE 10
#define DAVUD_STEP_DESTROY 11
#define DAVUD_STEP_STOP 12
#define DAVUD_STEP_TIMER 13
#define DAVUD_STEP_MAIN_THREAD 14
#define DAVUD_STEP_FLUSH 15

#if !defined(DAVUD_FAULT_KIND) || !defined(DAVUD_FAULT_STEP)
#error "DAVUD_FAULT_KIND and DAVUD_FAULT_STEP name the fault this plug-in is built with"
#endif
#ifndef DAVUD_FAULTY_LATENCY
#define DAVUD_FAULTY_LATENCY 0
#endif

namespace faulty_clap {

constexpr const char* kId = DAVUD_FAULTY_ID;
const char* const kFeatures[] = {CLAP_PLUGIN_FEATURE_AUDIO_EFFECT, nullptr};
const clap_plugin_descriptor_t kDescriptor{CLAP_VERSION_INIT, kId, DAVUD_FAULTY_NAME, "Davud Tests", "", "", "", "1.0",
                                           "A plug-in that misbehaves", kFeatures};

// The stored state: a magic word and what the host last gave back, so a test
// sees whether the state it stored came back unchanged.
constexpr char kMagic[4] = {'F', 'C', 'L', 'P'};
constexpr std::size_t kMaxState = 4096;

struct Faulty {
  clap_plugin_t plugin;
  std::string state = "fresh";
  double gain = -3.5;  // kept as text by the kind that switches the locale
};

constexpr bool kKeepsText = DAVUD_FAULT_KIND == DAVUD_FAULT_ROUNDING_LOCALE;

Faulty* self(const clap_plugin_t* plugin) { return static_cast<Faulty*>(plugin->plugin_data); }

// The host the last instance was made for, whose log a logging hang writes to.
std::atomic<const clap_host_t*> the_host{nullptr};

[[maybe_unused]] [[noreturn]] void hang_logging() {
  const clap_host_t* host = the_host.load();
  const auto* log = host != nullptr && host->get_extension != nullptr
                        ? static_cast<const clap_host_log_t*>(host->get_extension(host, CLAP_EXT_LOG))
                        : nullptr;
  // A line every few dozen microseconds: the log stays a few megabytes.
  for (;;) {
    if (log != nullptr && log->log != nullptr) log->log(host, CLAP_LOG_WARNING, "the faulty plug-in waits for itself");
    std::this_thread::sleep_for(std::chrono::microseconds(20));
  }
}


// Deeper and deeper until the stack is gone; the frames cannot be folded away.
[[maybe_unused]] __attribute__((noinline)) unsigned overflow(unsigned depth) {
  volatile unsigned here = depth;
  volatile char frame[1024];
  frame[0] = static_cast<char>(here);
  if (here == 0) return 0;
  return overflow(here + 1) + static_cast<unsigned>(frame[0]);
}

// The fault itself, at the step it was built for.
void strike(int step) {
  if (step != DAVUD_FAULT_STEP) return;
#if DAVUD_FAULT_KIND == DAVUD_FAULT_OVERFLOW
  (void)overflow(1);
#elif DAVUD_FAULT_KIND == DAVUD_FAULT_EXIT
  std::exit(0);
#elif DAVUD_FAULT_KIND == DAVUD_FAULT_UNDERSCORE_EXIT
  ::_exit(0);
#elif DAVUD_FAULT_KIND == DAVUD_FAULT_QUICK_EXIT
  std::quick_exit(0);
#elif DAVUD_FAULT_KIND == DAVUD_FAULT_THREAD
  // Once: a thread of its own that crashes a little later, while the host goes on.
  static std::atomic<bool> started{false};
  if (started.exchange(true)) return;
  std::thread([] {
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    *static_cast<volatile int*>(nullptr) = 1;
  }).detach();
#elif DAVUD_FAULT_KIND == DAVUD_FAULT_THREAD_EXIT
  end_faults::end_from_own_thread(end_faults::Ending::Exit);
#elif DAVUD_FAULT_KIND == DAVUD_FAULT_THREAD_UNDERSCORE_EXIT
  end_faults::end_from_own_thread(end_faults::Ending::UnderscoreExit);
#elif DAVUD_FAULT_KIND == DAVUD_FAULT_THREAD_QUICK_EXIT
  end_faults::end_from_own_thread(end_faults::Ending::QuickExit);
#elif DAVUD_FAULT_KIND == DAVUD_FAULT_THREAD_ABORT
  end_faults::end_from_own_thread(end_faults::Ending::Abort);
#elif DAVUD_FAULT_KIND == DAVUD_FAULT_LIMIT_FILES
  limit_faults::lower_open_files(limit_faults::Lowering::SetLimit);
#elif DAVUD_FAULT_KIND == DAVUD_FAULT_PRLIMIT_FILES
  limit_faults::lower_open_files(limit_faults::Lowering::PrLimit);
#elif DAVUD_FAULT_KIND == DAVUD_FAULT_CRASH
  std::raise(SIGSEGV);
  std::abort();
#elif DAVUD_FAULT_KIND == DAVUD_FAULT_ABORT
  std::abort();
#elif DAVUD_FAULT_KIND == DAVUD_FAULT_HANG
  for (;;) std::this_thread::sleep_for(std::chrono::seconds(1));
#elif DAVUD_FAULT_KIND == DAVUD_FAULT_SLOW
  std::this_thread::sleep_for(std::chrono::milliseconds(1500));
#elif DAVUD_FAULT_KIND == DAVUD_FAULT_THROW
  throw std::runtime_error("a faulty plug-in throws");
#elif DAVUD_FAULT_KIND == DAVUD_FAULT_REPORTER_CHAIN || DAVUD_FAULT_KIND == DAVUD_FAULT_REPORTER_DEFAULT || \
    DAVUD_FAULT_KIND == DAVUD_FAULT_REPORTER_OTHER_ENTRIES
  signal_faults::null_write();
#elif DAVUD_FAULT_KIND == DAVUD_FAULT_HANG_ALLOCATING
  signal_faults::hang_allocating();
#elif DAVUD_FAULT_KIND == DAVUD_FAULT_HANG_LOGGING
  hang_logging();
#elif DAVUD_FAULT_KIND == DAVUD_FAULT_REINSTALL
  signal_faults::crash_after_a_reinstall();
#elif DAVUD_FAULT_KIND == DAVUD_FAULT_ASSERT
  library_checks::fail_an_assertion();
#elif DAVUD_FAULT_KIND == DAVUD_FAULT_DOUBLE_FREE
  library_checks::give_a_block_back_twice();
#elif DAVUD_FAULT_KIND == DAVUD_FAULT_STACK_SMASH
  library_checks::smash_the_stack();
#elif DAVUD_FAULT_KIND == DAVUD_FAULT_HEAP_OVERRUN
  heap_faults::damage_the_next_block();
#elif DAVUD_FAULT_KIND == DAVUD_FAULT_HEAP_UNDERRUN
  heap_faults::damage_before_a_kept_block();
#elif DAVUD_FAULT_KIND == DAVUD_FAULT_HEAP_OVERRUN_FAR
  heap_faults::overrun_far_past_a_kept_block();
#elif DAVUD_FAULT_KIND == DAVUD_FAULT_HEAP_OVERRUN_MET
  heap_faults::damage_the_next_block();
  heap_faults::take_and_give_back_a_small_block();
#elif DAVUD_FAULT_KIND == DAVUD_FAULT_OWN_LIBRARY_HANG
  library_faults::load_the_hanging_library_beside();
#elif DAVUD_FAULT_KIND == DAVUD_FAULT_OWN_NAMESPACE_LIBRARY_HANG
  library_faults::load_the_hanging_library_beside(library_faults::Loading::OwnNamespace);
#elif DAVUD_FAULT_KIND == DAVUD_FAULT_ROUNDING_LOCALE
  std::fesetround(FE_TOWARDZERO);
  _mm_setcsr(_mm_getcsr() & ~0x8040U);  // flush-to-zero and denormals-are-zero off
  // Without the locale the fault is not there to be met: said loudly.
  if (std::setlocale(LC_ALL, "de_DE.UTF-8") == nullptr) std::fputs("faulty clap: no de_DE.UTF-8 locale\n", stderr);
#endif
}

// The text of the stored state, and the state read back from it.
std::string state_text(const Faulty& faulty) {
  if (!kKeepsText) return faulty.state;
  char text[64];
  std::snprintf(text, sizeof text, "gain=%.4f", faulty.gain);
  return text;
}
bool take_state_text(Faulty& faulty, const std::string& text) {
  if (!kKeepsText) {
    faulty.state = text;
    return true;
  }
  if (text.rfind("gain=", 0) != 0) return false;
  faulty.gain = std::strtod(text.c_str() + 5, nullptr);
  return true;
}

constexpr signal_faults::InProcess kInProcess = DAVUD_FAULT_KIND == DAVUD_FAULT_HOLD_BACK ? signal_faults::InProcess::HoldBack
                                                : DAVUD_FAULT_KIND == DAVUD_FAULT_HOLD_BACK_THREAD
                                                    ? signal_faults::InProcess::HoldBackThenThread
                                                : DAVUD_FAULT_KIND == DAVUD_FAULT_STACK_OFF ? signal_faults::InProcess::StackOff
                                                : DAVUD_FAULT_KIND == DAVUD_FAULT_FORK      ? signal_faults::InProcess::Fork
                                                : DAVUD_FAULT_KIND == DAVUD_FAULT_HOLD_BACK_CRASH
                                                    ? signal_faults::InProcess::HoldBackAndCrash
                                                : DAVUD_FAULT_KIND == DAVUD_FAULT_STACK_OFF_OVERFLOW
                                                    ? signal_faults::InProcess::StackOffAndOverflow
                                                : DAVUD_FAULT_KIND == DAVUD_FAULT_THREAD_HOLDS_BACK
                                                    ? signal_faults::InProcess::ThreadHoldsBack
                                                : DAVUD_FAULT_KIND == DAVUD_FAULT_THREAD_STACK_OFF
                                                    ? signal_faults::InProcess::ThreadStackOff
                                                    : signal_faults::InProcess::Clean;
constexpr descriptor_faults::Taking kTaking = DAVUD_FAULT_KIND == DAVUD_FAULT_CLOSE_DESCRIPTORS
                                                  ? descriptor_faults::Taking::Close
                                              : DAVUD_FAULT_KIND == DAVUD_FAULT_CLOSE_DESCRIPTORS_ON_THREAD
                                                  ? descriptor_faults::Taking::CloseOnThread
                                              : DAVUD_FAULT_KIND == DAVUD_FAULT_SWEEP_DESCRIPTORS
                                                  ? descriptor_faults::Taking::CloseWhileAsked
                                                  : descriptor_faults::Taking::Clean;
constexpr std::size_t kWritesPast = DAVUD_FAULT_KIND == DAVUD_FAULT_OVERRUN_8    ? 8
                                    : DAVUD_FAULT_KIND == DAVUD_FAULT_OVERRUN_64 ? 64
                                    : DAVUD_FAULT_KIND == DAVUD_FAULT_OVERRUN_64K ? 64 * 1024 / sizeof(float)
                                                                                 : 0;

bool plugin_init(const clap_plugin_t*) {
#if DAVUD_FAULT_KIND == DAVUD_FAULT_REPORTER_OTHER_ENTRIES
  signal_faults::install_reporter_through_other_entries();
#endif
  strike(DAVUD_STEP_INIT);
  return true;
}
void plugin_destroy(const clap_plugin_t* plugin) {
  strike(DAVUD_STEP_DESTROY);
  delete self(plugin);
}
bool plugin_activate(const clap_plugin_t*, double, uint32_t, uint32_t) {
  strike(DAVUD_STEP_ACTIVATE);
  const clap_host_t* host = the_host.load();
  if (DAVUD_FAULT_STEP == DAVUD_STEP_TIMER && host != nullptr) {
    const auto* timers = static_cast<const clap_host_timer_support_t*>(host->get_extension(host, CLAP_EXT_TIMER_SUPPORT));
    clap_id timer = CLAP_INVALID_ID;
    if (timers != nullptr) (void)timers->register_timer(host, 20, &timer);
  }
  return true;
}
void plugin_deactivate(const clap_plugin_t*) { strike(DAVUD_STEP_DEACTIVATE); }
bool plugin_start_processing(const clap_plugin_t*) { return true; }
void plugin_stop_processing(const clap_plugin_t*) { strike(DAVUD_STEP_STOP); }
void plugin_reset(const clap_plugin_t*) {}
clap_process_status plugin_process(const clap_plugin_t*, const clap_process_t* process) {
  strike(DAVUD_STEP_PROCESS);
  if (DAVUD_FAULT_STEP == DAVUD_STEP_MAIN_THREAD) {
    if (const clap_host_t* host = the_host.load()) host->request_callback(host);
  }
  signal_faults::process_call(kInProcess);
  descriptor_faults::take_descriptors(kTaking);
  for (uint32_t port = 0; port < process->audio_outputs_count && port < process->audio_inputs_count; ++port) {
    const auto& in = process->audio_inputs[port];
    const auto& out = process->audio_outputs[port];
    for (uint32_t c = 0; c < out.channel_count && c < in.channel_count; ++c) {
#if DAVUD_FAULT_KIND == DAVUD_FAULT_NAN || DAVUD_FAULT_KIND == DAVUD_FAULT_HUGE
      const float bad = DAVUD_FAULT_KIND == DAVUD_FAULT_NAN ? std::numeric_limits<float>::quiet_NaN() : 1e30F;
      for (uint32_t i = 0; i < process->frames_count; ++i) out.data32[c][i] = bad;
#else
      if (out.data32[c] != in.data32[c]) std::memmove(out.data32[c], in.data32[c], sizeof(float) * process->frames_count);
#endif
    }
  }
  if (kWritesPast != 0) {
    for (uint32_t port = 0; port < process->audio_outputs_count; ++port) {
      const auto& out = process->audio_outputs[port];
      signal_faults::write_past(out.data32, out.channel_count, process->frames_count, kWritesPast);
    }
  }
  return CLAP_PROCESS_CONTINUE;
}

uint32_t ports_count(const clap_plugin_t*, bool) { return 1; }
bool ports_get(const clap_plugin_t*, uint32_t index, bool is_input, clap_audio_port_info_t* info) {
  if (index != 0) return false;
  info->id = 0;
  std::strncpy(info->name, is_input ? "In" : "Out", sizeof info->name);
  info->flags = CLAP_AUDIO_PORT_IS_MAIN;
  info->channel_count = 2;
  info->port_type = CLAP_PORT_STEREO;
  info->in_place_pair = CLAP_INVALID_ID;
  return true;
}
const clap_plugin_audio_ports_t kPortsExt{ports_count, ports_get};

uint32_t latency_get(const clap_plugin_t*) { return DAVUD_FAULTY_LATENCY; }
const clap_plugin_latency_t kLatencyExt{latency_get};

bool state_save(const clap_plugin_t* plugin, const clap_ostream_t* stream) {
  if (!kKeepsText) strike(DAVUD_STEP_SAVE);
  const std::string state = state_text(*self(plugin));
  if (kKeepsText) strike(DAVUD_STEP_SAVE);
  if (stream->write(stream, kMagic, 4) != 4) return false;
  return stream->write(stream, state.data(), state.size()) == static_cast<int64_t>(state.size());
}
bool state_load(const clap_plugin_t* plugin, const clap_istream_t* stream) {
  if (!kKeepsText) strike(DAVUD_STEP_LOAD);
  std::string bytes;
  char buffer[256];
  for (;;) {
    const int64_t got = stream->read(stream, buffer, sizeof buffer);
    if (got < 0) return false;
    if (got == 0) break;
    bytes.append(buffer, static_cast<std::size_t>(got));
    if (bytes.size() > kMaxState + 4) return false;
  }
  if (bytes.size() < 4 || std::memcmp(bytes.data(), kMagic, 4) != 0) return false;
  const bool taken = take_state_text(*self(plugin), bytes.substr(4));
  if (kKeepsText) strike(DAVUD_STEP_LOAD);
  return taken;
}
const clap_plugin_state_t kStateExt{state_save, state_load};

// The editor exists only to fail: the plug-in built with an editor fault
// strikes when it is created, every other one has no window to show.
bool gui_is_api_supported(const clap_plugin_t*, const char* api, bool floating) {
  return api != nullptr && std::strcmp(api, CLAP_WINDOW_API_X11) == 0 && !floating;
}
bool gui_get_preferred_api(const clap_plugin_t*, const char** api, bool* floating) {
  *api = CLAP_WINDOW_API_X11;
  *floating = false;
  return true;
}
bool gui_create(const clap_plugin_t*, const char*, bool) {
  strike(DAVUD_STEP_EDITOR);
  return false;
}
void gui_destroy(const clap_plugin_t*) {}
bool gui_set_scale(const clap_plugin_t*, double) { return false; }
bool gui_get_size(const clap_plugin_t*, uint32_t* width, uint32_t* height) {
  *width = 200;
  *height = 100;
  return true;
}
bool gui_can_resize(const clap_plugin_t*) { return false; }
bool gui_get_resize_hints(const clap_plugin_t*, clap_gui_resize_hints_t*) { return false; }
bool gui_adjust_size(const clap_plugin_t*, uint32_t*, uint32_t*) { return false; }
bool gui_set_size(const clap_plugin_t*, uint32_t, uint32_t) { return false; }
bool gui_set_parent(const clap_plugin_t*, const clap_window_t*) { return false; }
bool gui_set_transient(const clap_plugin_t*, const clap_window_t*) { return false; }
void gui_suggest_title(const clap_plugin_t*, const char*) {}
bool gui_show(const clap_plugin_t*) { return false; }
bool gui_hide(const clap_plugin_t*) { return false; }
const clap_plugin_gui_t kGuiExt{gui_is_api_supported, gui_get_preferred_api, gui_create, gui_destroy,
                                gui_set_scale, gui_get_size, gui_can_resize, gui_get_resize_hints,
                                gui_adjust_size, gui_set_size, gui_set_parent, gui_set_transient,
                                gui_suggest_title, gui_show, gui_hide};

void on_timer(const clap_plugin_t*, clap_id) { strike(DAVUD_STEP_TIMER); }
const clap_plugin_timer_support_t kTimerExt{on_timer};

// One parameter, in the copies whose fault is in its flush.
uint32_t params_count(const clap_plugin_t*) { return 1; }
bool params_get_info(const clap_plugin_t*, uint32_t index, clap_param_info_t* info) {
  if (index != 0) return false;
  *info = clap_param_info_t{};
  info->id = 0;
  info->flags = CLAP_PARAM_IS_AUTOMATABLE;
  std::strncpy(info->name, "Gain", sizeof info->name);
  info->min_value = -24.0;
  info->max_value = 24.0;
  info->default_value = 0.0;
  return true;
}
bool params_get_value(const clap_plugin_t*, clap_id id, double* value) {
  if (id != 0) return false;
  *value = 0.0;
  return true;
}
bool params_value_to_text(const clap_plugin_t*, clap_id, double, char*, uint32_t) { return false; }
bool params_text_to_value(const clap_plugin_t*, clap_id, const char*, double*) { return false; }
void params_flush(const clap_plugin_t*, const clap_input_events_t* in, const clap_output_events_t*) {
  if (in->size(in) > 0) strike(DAVUD_STEP_FLUSH);
}
const clap_plugin_params_t kParamsExt{params_count, params_get_info, params_get_value, params_value_to_text,
                                      params_text_to_value, params_flush};

const void* plugin_get_extension(const clap_plugin_t*, const char* id) {
  if (std::strcmp(id, CLAP_EXT_AUDIO_PORTS) == 0) return &kPortsExt;
  if (std::strcmp(id, CLAP_EXT_STATE) == 0) return &kStateExt;
  if (std::strcmp(id, CLAP_EXT_GUI) == 0) return &kGuiExt;
  if (DAVUD_FAULT_KIND == DAVUD_FAULT_LATENCY && std::strcmp(id, CLAP_EXT_LATENCY) == 0) return &kLatencyExt;
  if (DAVUD_FAULT_STEP == DAVUD_STEP_TIMER && std::strcmp(id, CLAP_EXT_TIMER_SUPPORT) == 0) return &kTimerExt;
  if (DAVUD_FAULT_STEP == DAVUD_STEP_FLUSH && std::strcmp(id, CLAP_EXT_PARAMS) == 0) return &kParamsExt;
  return nullptr;
}
void plugin_on_main_thread(const clap_plugin_t*) { strike(DAVUD_STEP_MAIN_THREAD); }

uint32_t factory_count(const clap_plugin_factory_t*) { return 1; }
const clap_plugin_descriptor_t* factory_descriptor(const clap_plugin_factory_t*, uint32_t index) {
  return index == 0 ? &kDescriptor : nullptr;
}
const clap_plugin_t* factory_create(const clap_plugin_factory_t*, const clap_host_t* host, const char* id) {
  strike(DAVUD_STEP_FACTORY);
  if (std::strcmp(id, kId) != 0) return nullptr;
  the_host.store(host);
  auto* made = new Faulty{};
  made->plugin = clap_plugin_t{&kDescriptor, made, plugin_init, plugin_destroy, plugin_activate, plugin_deactivate,
                               plugin_start_processing, plugin_stop_processing, plugin_reset, plugin_process,
                               plugin_get_extension, plugin_on_main_thread};
  return &made->plugin;
}
const clap_plugin_factory_t kFactory{factory_count, factory_descriptor, factory_create};

bool entry_init(const char*) {
#if DAVUD_FAULT_KIND == DAVUD_FAULT_REPORTER_CHAIN
  signal_faults::install_reporter(signal_faults::Reporter::Chain);
#elif DAVUD_FAULT_KIND == DAVUD_FAULT_REPORTER_DEFAULT
  signal_faults::install_reporter(signal_faults::Reporter::Default);
#endif
#if DAVUD_FAULT_KIND == DAVUD_FAULT_REINSTALL
  static std::atomic<bool> started{false};
  if (!started.exchange(true)) {
    using signal_faults::Reinstall;
    for (const Reinstall how : {Reinstall::EverySecond, Reinstall::EveryMillisecond, Reinstall::Tight}) {
      signal_faults::keep_reinstalling(how);
    }
  }
#endif
  strike(DAVUD_STEP_ENTRY);
  return true;
}
void entry_deinit() {}
const void* entry_get_factory(const char* id) {
  return std::strcmp(id, CLAP_PLUGIN_FACTORY_ID) == 0 ? &kFactory : nullptr;
}

#if DAVUD_FAULT_STEP == DAVUD_STEP_LIBRARY
// Runs while the host's dlopen loads the library.
__attribute__((constructor)) void on_load() { strike(DAVUD_STEP_LIBRARY); }
#endif

}  // namespace faulty_clap

extern "C" {
// Exported by its declaration in clap/entry.h.
const clap_plugin_entry_t clap_entry{CLAP_VERSION_INIT, faulty_clap::entry_init, faulty_clap::entry_deinit,
                                     faulty_clap::entry_get_factory};
}
