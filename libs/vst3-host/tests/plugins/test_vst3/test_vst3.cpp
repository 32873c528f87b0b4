// A small VST3 module for the host's tests, written straight on the VST3
// interfaces. Classes:
//   "DAVUD Test Gain"  (Fx): gain, stepped "Mode", switch "Enable", log "Freq",
//                      a hidden and a bypass parameter; one component that is
//                      also its own controller; latency 32 (64 in the "Hard"
//                      mode, announced by a restart); no event input.
//   "DAVUD Test Synth" (Instrument|Synth): event input; writes an impulse of the
//                      velocity at each note-on offset (channel 0) and reports
//                      the transport on channel 1; its controller is a separate
//                      class, connected through connection points; CC 7 and
//                      pitch bend are mapped to parameters. Channel 1 reports:
//                      tempo, quarters, playing, meter, bar start, position,
//                      normalized gain and frequency (frames 0..8).
// Misbehaviours, chosen by DAVUD_TEST_VST3 (a comma list): entry-crash,
// entry-hang, entry-slow (one second), entry-fail, entry-throw, init-fail, controller-fail,
// process-fail, garbage, bad-utf8, classes-5000, refuse-state, no-factory;
// <step>-<kind>, a crash, abort, hang or throw of the Gain and Synth in one
// step: create (the constructor), init, activate, process, save or load (its
// state), editor (attaching its view), release (setActive(false)), stop
// (setProcessing(false)), terminate, destructor and timer (the first tick of a timer its attached view asks the
// host's run loop for); process-overflow (a stack overflow), process-exit (exit(0)) and
// process-thread (a crash on a thread of its own, soon after it started
// processing); output-nan and output-huge (every
// sample NaN or 1e30); latency-absurd and latency-long (2,000,000,000 and
// 28,800,000 samples); the faults with the process's signals of
// signal_faults.h: reporter-chain, reporter-default and reporter-other-entries
// (a crash reporter installed as the module loads, the last through the C
// library's other entries and the raw system call), process-segv (a write through a null
// pointer), process-hold-back, process-hold-back-thread, process-stack-off,
// process-fork (a first process call sets its thread up badly or forks, a
// later one crashes), process-hold-back-crash, process-stack-off-overflow
// (the later call does both), process-thread-holds-back and
// process-thread-stack-off (a thread of its own does both), process-opened-library-thread (a later call opens a
// library of its own beside the module with dlopen, DavudTestOpened.so, whose thread crashes there) and process-overrun8 and process-overrun64 (writes that
// many samples past the output buffers; process-overrun64k, 64 KB); <step>-rounding-locale leaves rounding toward zero, flush-to-zero off and
// the process in a German locale (de_DE.UTF-8, where LOCPATH says) after that step's call; <step>-heap-overrun
// damages the heap next to a block of its own in that step, found once another block is given back (heap_faults.h);
// <step>-heap-underrun, 64 bytes written before a block of its own that it keeps, found the same way;
// <step>-heap-overrun-met, the damage past its end made once and met in a later call of that step; <step>-assert,
// <step>-double-free and <step>-stack-smash, the C library's own checks failing in that step (library_checks.h); process-close-descriptors,
// process-syscall-close, thread-close-descriptors and process-null-descriptors (the first process call closes
// descriptors 3 to 1023 through close, through the raw system call or from a thread of its own it starts, or puts
// /dev/null over them), thread-sweep-null-descriptors (the first process call starts a thread of its own that puts
// /dev/null over them again and again while the test asks); process-cxx-locale (std::locale::global switched to German in the first process call),
// thread-locale (a thread of its own, started then, switches the C locale), process-own-files (its own library
// file opened and closed in every process call, one kept open until the next), save-report-text (each save prints -3.5 as C++ streams and
// the C library write it, to the standard error, for the tests of the locales) and process-mask-directory and
// save-mask-directory (the file-creation mask cleared and the current directory moved to the root in the first process
// call through the C library's functions, or in every save through its raw system call; process_state_faults.h);
// process-leak (50 MB for each second of audio processed, never freed) and thread-leak (the first process call starts
// a thread of its own that takes 50 MB a second and never frees them); <step>-hang-allocating, a hang in a loop that
// allocates; <step>-own-library-hang, a library of its own beside it whose constructor never comes back loaded
// (dlopen) at that step, once (library_faults.h); library-hang, a hang while the module's library is loaded (its
// constructor), and library-slow, a second and a half there (a module that reads large resources); reinstall-second,
// reinstall-ms and reinstall-tight, a thread of its own, started as the module is entered, that puts a crash reporter
// in front of SIGSEGV every second, every millisecond or without a pause, and process-crash-after-reinstall, a crash
// just after one did; <step>-thread-exit, <step>-thread-underscore-exit, <step>-thread-quick-exit and
// <step>-thread-abort, a thread of its own started by that step (library: as the module's library is loaded) that
// ends the process that way a second later (end_faults.h); <step>-limit-files and <step>-raw-limit-files, the
// process's limit on open files set to 16 in that step's call through setrlimit or the raw system call
// (limit_faults.h). A copy built with DAVUD_TEST_VST3_BUILT_IN (built_in.cpp)
// has that list for good, whatever the environment says.

#include <X11/Xlib.h>
#include <dlfcn.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cfenv>
#include <chrono>
#include <clocale>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <stdexcept>
#include <string>
#include <string_view>
#include <thread>

#include <xmmintrin.h>

#include "pluginterfaces/base/ipluginbase.h"
#include "pluginterfaces/base/ibstream.h"
#include "pluginterfaces/gui/iplugview.h"
#include "pluginterfaces/vst/ivstaudioprocessor.h"
#include "pluginterfaces/vst/ivstcomponent.h"
#include "pluginterfaces/vst/ivsteditcontroller.h"
#include "pluginterfaces/vst/ivstevents.h"
#include "pluginterfaces/vst/ivstmessage.h"
#include "pluginterfaces/vst/ivstmidicontrollers.h"
#include "pluginterfaces/vst/ivstparameterchanges.h"
#include "pluginterfaces/vst/ivstprocesscontext.h"
#include "../descriptor_faults.h"
#include "../end_faults.h"
#include "../heap_faults.h"
#include "../library_checks.h"
#include "../library_faults.h"
#include "../limit_faults.h"
#include "../load_counts.h"
#include "../process_state_faults.h"
#include "../signal_faults.h"
#include "built_in.h"

#define EXPORT extern "C" __attribute__((visibility("default")))

using namespace Steinberg;
using namespace Steinberg::Vst;

namespace test_vst3 {

// The misbehaviours of this copy of the module: its built-in ones, else
// DAVUD_TEST_VST3_<file stem> when set (so one bundle of a folder can misbehave alone), else DAVUD_TEST_VST3.
const char* misbehaviour_list() {
  if (kBuiltInMisbehaviours != nullptr) return kBuiltInMisbehaviours;
  Dl_info self{};
  if (dladdr(reinterpret_cast<void*>(&misbehaviour_list), &self) != 0 && self.dli_fname != nullptr) {
    std::string stem(self.dli_fname);
    stem = stem.substr(stem.rfind('/') + 1);
    stem = stem.substr(0, stem.find('.'));
    if (const char* own = std::getenv(("DAVUD_TEST_VST3_" + stem).c_str())) return own;
  }
  return std::getenv("DAVUD_TEST_VST3");
}

bool misbehaves(std::string_view what) {
  const char* list = misbehaviour_list();
  if (list == nullptr) return false;
  std::string_view rest(list);
  while (!rest.empty()) {
    const auto comma = rest.find(',');
    if (rest.substr(0, comma) == what) return true;
    if (comma == std::string_view::npos) break;
    rest.remove_prefix(comma + 1);
  }
  return false;
}

// The module's own library file, which a plug-in may read as it likes.
const char* own_file() {
  static const std::string path = [] {
    Dl_info self{};
    return dladdr(reinterpret_cast<void*>(&own_file), &self) != 0 && self.dli_fname != nullptr ? std::string(self.dli_fname)
                                                                                               : std::string("/dev/null");
  }();
  return path.c_str();
}

[[noreturn]] void crash() {
  std::raise(SIGSEGV);
  std::abort();
}

[[noreturn]] void hang() {
  while (true) std::this_thread::sleep_for(std::chrono::seconds(1));
}

enum class Fault {
  Clean, Crash, Abort, Hang, HangAllocating, Throw, Overflow, Exit, Thread, RoundingAndLocale, HeapOverrun, LimitFiles,
  RawLimitFiles, HeapUnderrun, HeapOverrunMetInCall, OwnLibraryHang, OwnNamespaceLibraryHang, UnderscoreExit, QuickExit,
  HeapOverrunFar, Assert, DoubleFree, StackSmash
};

// A thread of the plug-in's own that crashes a little later, once.
void crash_on_own_thread() {
  static std::atomic<bool> started{false};
  if (started.exchange(true)) return;
  std::thread([] {
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    *static_cast<volatile int*>(nullptr) = 1;
  }).detach();
}

Fault fault_in(std::string_view step) {
  const std::string at(step);
  if (misbehaves(at + "-overflow")) return Fault::Overflow;
  if (misbehaves(at + "-exit")) return Fault::Exit;
  if (misbehaves(at + "-underscore-exit")) return Fault::UnderscoreExit;
  if (misbehaves(at + "-quick-exit")) return Fault::QuickExit;
  if (misbehaves(at + "-thread")) return Fault::Thread;
  if (misbehaves(at + "-crash")) return Fault::Crash;
  if (misbehaves(at + "-abort")) return Fault::Abort;
  if (misbehaves(at + "-hang")) return Fault::Hang;
  if (misbehaves(at + "-hang-allocating")) return Fault::HangAllocating;
  if (misbehaves(at + "-throw")) return Fault::Throw;
  if (misbehaves(at + "-rounding-locale")) return Fault::RoundingAndLocale;
  if (misbehaves(at + "-heap-overrun")) return Fault::HeapOverrun;
  if (misbehaves(at + "-limit-files")) return Fault::LimitFiles;
  if (misbehaves(at + "-raw-limit-files")) return Fault::RawLimitFiles;
  if (misbehaves(at + "-heap-underrun")) return Fault::HeapUnderrun;
  if (misbehaves(at + "-heap-overrun-met")) return Fault::HeapOverrunMetInCall;
  if (misbehaves(at + "-heap-overrun-64k")) return Fault::HeapOverrunFar;
  if (misbehaves(at + "-assert")) return Fault::Assert;
  if (misbehaves(at + "-double-free")) return Fault::DoubleFree;
  if (misbehaves(at + "-stack-smash")) return Fault::StackSmash;
  if (misbehaves(at + "-own-library-hang")) return Fault::OwnLibraryHang;
  if (misbehaves(at + "-own-namespace-library-hang")) return Fault::OwnNamespaceLibraryHang;
  return Fault::Clean;
}

void strike(Fault fault) {
  switch (fault) {
    case Fault::Clean: return;
    case Fault::Crash: crash();
    case Fault::Abort: std::abort();
    case Fault::Hang: hang();
    case Fault::HangAllocating: signal_faults::hang_allocating();
    case Fault::Throw: throw std::runtime_error("the test module throws");
    case Fault::Overflow: (void)signal_faults::dive(1); return;
    case Fault::Exit: std::exit(0);
    case Fault::UnderscoreExit: ::_exit(0);
    case Fault::QuickExit: std::quick_exit(0);
    case Fault::Thread: crash_on_own_thread(); return;
    case Fault::RoundingAndLocale:
      std::fesetround(FE_TOWARDZERO);
      _mm_setcsr(_mm_getcsr() & ~0x8040U);  // flush-to-zero and denormals-are-zero off
      if (std::setlocale(LC_ALL, "de_DE.UTF-8") == nullptr) std::fputs("test vst3: no de_DE.UTF-8 locale\n", stderr);
      return;
    case Fault::HeapOverrun:
      heap_faults::damage_the_next_block();
      return;
    case Fault::LimitFiles: limit_faults::lower_open_files(limit_faults::Lowering::SetLimit); return;
    case Fault::RawLimitFiles: limit_faults::lower_open_files(limit_faults::Lowering::RawCall); return;
    case Fault::HeapUnderrun:
      heap_faults::damage_before_a_kept_block();
      return;
    case Fault::HeapOverrunMetInCall:
      heap_faults::damage_the_next_block();
      heap_faults::take_and_give_back_a_small_block();
      return;
    case Fault::HeapOverrunFar:
      heap_faults::overrun_far_past_a_kept_block();
      return;
    case Fault::Assert: library_checks::fail_an_assertion();
    case Fault::DoubleFree:
      library_checks::give_a_block_back_twice();
      return;
    case Fault::StackSmash: library_checks::smash_the_stack();
    case Fault::OwnLibraryHang:
      library_faults::load_the_hanging_library_beside();
      return;
    case Fault::OwnNamespaceLibraryHang:
      library_faults::load_the_hanging_library_beside(library_faults::Loading::OwnNamespace);
      return;
  }
}

// A thread of its own, started by that step's call, that ends the process a second later.
end_faults::Ending ending_in(std::string_view step) {
  using end_faults::Ending;
  const std::string at(step);
  if (misbehaves(at + "-thread-exit")) return Ending::Exit;
  if (misbehaves(at + "-thread-underscore-exit")) return Ending::UnderscoreExit;
  if (misbehaves(at + "-thread-quick-exit")) return Ending::QuickExit;
  if (misbehaves(at + "-thread-abort")) return Ending::Abort;
  return Ending::Never;
}

void strike(std::string_view step) {
  end_faults::end_from_own_thread(ending_in(step));
  strike(fault_in(step));
}

// A thread of the plug-in's own, started once, that takes 1 MB every 20 ms
// and writes to it (so that it is resident), never freeing any.
void leak_on_own_thread() {
  static std::atomic<bool> started{false};
  if (started.exchange(true)) return;
  std::thread([] {
    for (;;) {
      auto* lost = new char[1 << 20];
      std::memset(lost, 1, 1 << 20);
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
  }).detach();
}

// Set while a slow getState runs, for the copy whose process crashes then.
std::atomic<bool> saving_now{false};

constexpr TUID kGainCid = {char(0xDA), 0x7D, 0x00, 0x01, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0x01};
constexpr TUID kSynthCid = {char(0xDA), 0x7D, 0x00, 0x02, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0x02};
constexpr TUID kSynthControllerCid = {char(0xDA), 0x7D, 0x00, 0x03, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0x03};

enum Param : ParamID { kGain = 100, kMode = 101, kEnable = 102, kFreq = 103, kHidden = 104, kBypass = 105 };
constexpr int kParamCount = 6;
constexpr ParamID kParamIds[kParamCount] = {kGain, kMode, kEnable, kFreq, kHidden, kBypass};
constexpr int kLatency = 32;
constexpr std::uint32_t kEditorColour = 0x3366CC;

void copy16(String128 out, std::string_view text) {
  std::size_t i = 0;
  for (; i < text.size() && i < 127; ++i) out[i] = static_cast<char16>(text[i]);
  out[i] = 0;
}

bool same(const TUID a, const TUID b) { return std::memcmp(a, b, 16) == 0; }

// The one-colour editor: a child X window inside the host's window.
class View final : public IPlugView {
 public:
  tresult PLUGIN_API queryInterface(const TUID iid, void** obj) override {
    if (same(iid, FUnknown::iid) || same(iid, IPlugView::iid)) {
      addRef();
      *obj = static_cast<IPlugView*>(this);
      return kResultOk;
    }
    *obj = nullptr;
    return kNoInterface;
  }
  uint32 PLUGIN_API addRef() override { return ++refs_; }
  uint32 PLUGIN_API release() override {
    const uint32 left = --refs_;
    if (left == 0) delete this;
    return left;
  }
  tresult PLUGIN_API isPlatformTypeSupported(FIDString type) override {
    return std::strcmp(type, kPlatformTypeX11EmbedWindowID) == 0 ? kResultOk : kResultFalse;
  }
  tresult PLUGIN_API attached(void* parent, FIDString type) override {
    if (isPlatformTypeSupported(type) != kResultOk) return kResultFalse;
    strike("editor");
    display_ = XOpenDisplay(nullptr);
    if (display_ == nullptr) return kResultFalse;
    window_ = XCreateSimpleWindow(display_, reinterpret_cast<Window>(parent), 0, 0, width_, height_, 0, 0, kEditorColour);
    XMapWindow(display_, window_);
    XFlush(display_);
    if (fault_in("timer") != Fault::Clean && frame_ != nullptr) {
      Linux::IRunLoop* loop = nullptr;
      if (frame_->queryInterface(Linux::IRunLoop_iid, reinterpret_cast<void**>(&loop)) == kResultOk && loop != nullptr) {
        if (loop->registerTimer(&ticker_, 50) == kResultOk) {
          ticking_ = loop;
        } else {
          loop->release();
        }
      }
    }
    return kResultOk;
  }
  tresult PLUGIN_API removed() override {
    // The timer goes with the view (a fault that does not end the process
    // goes on ticking until then).
    if (ticking_ != nullptr) {
      ticking_->unregisterTimer(&ticker_);
      ticking_->release();
      ticking_ = nullptr;
    }
    if (display_ != nullptr) {
      XDestroyWindow(display_, window_);
      XCloseDisplay(display_);
      display_ = nullptr;
    }
    return kResultOk;
  }
  tresult PLUGIN_API onWheel(float) override { return kResultFalse; }
  tresult PLUGIN_API onKeyDown(char16, int16, int16) override { return kResultFalse; }
  tresult PLUGIN_API onKeyUp(char16, int16, int16) override { return kResultFalse; }
  tresult PLUGIN_API getSize(ViewRect* size) override {
    if (size == nullptr) return kInvalidArgument;
    *size = ViewRect(0, 0, width_, height_);
    return kResultOk;
  }
  tresult PLUGIN_API onSize(ViewRect* size) override {
    if (size == nullptr) return kInvalidArgument;
    width_ = size->getWidth();
    height_ = size->getHeight();
    if (display_ != nullptr) {
      XResizeWindow(display_, window_, width_, height_);
      XFlush(display_);
    }
    return kResultOk;
  }
  tresult PLUGIN_API onFocus(TBool) override { return kResultOk; }
  tresult PLUGIN_API setFrame(IPlugFrame* frame) override {
    frame_ = frame;
    return kResultOk;
  }
  tresult PLUGIN_API canResize() override { return kResultTrue; }
  tresult PLUGIN_API checkSizeConstraint(ViewRect*) override { return kResultOk; }

 private:
  // The view's timer: its first tick strikes.
  struct Ticker final : Linux::ITimerHandler {
    tresult PLUGIN_API queryInterface(const TUID, void** obj) override {
      *obj = nullptr;
      return kNoInterface;
    }
    uint32 PLUGIN_API addRef() override { return 1; }
    uint32 PLUGIN_API release() override { return 1; }
    void PLUGIN_API onTimer() override { strike("timer"); }
  };
  ~View() { removed(); }
  Ticker ticker_;
  Linux::IRunLoop* ticking_ = nullptr;  // the run loop the ticker is registered with
  std::atomic<uint32> refs_{1};
  Display* display_ = nullptr;
  Window window_ = 0;
  int width_ = 320;
  int height_ = 200;
  IPlugFrame* frame_ = nullptr;
};

// Component, processor and controller in one object; `role` decides which of
// them it answers for.
class Plugin final : public IComponent, public IAudioProcessor, public IEditController, public IConnectionPoint,
                     public IMidiMapping {
 public:
  enum class Role { Whole, SynthComponent, SynthController };
  explicit Plugin(Role role) : role_(role) {
    values_[0] = 0.5;  // gain 1.0
    values_[1] = 0.0;
    values_[2] = 1.0;
    values_[3] = 0.5;
    values_[4] = 0.0;
    values_[5] = 0.0;
  }

  // FUnknown
  tresult PLUGIN_API queryInterface(const TUID iid, void** obj) override {
    const bool component = role_ != Role::SynthController;
    const bool controller = role_ != Role::SynthComponent;
    void* found = nullptr;
    if (same(iid, FUnknown::iid) || same(iid, IPluginBase::iid)) found = static_cast<IComponent*>(this);
    else if (component && same(iid, IComponent::iid)) found = static_cast<IComponent*>(this);
    else if (component && same(iid, IAudioProcessor::iid)) found = static_cast<IAudioProcessor*>(this);
    else if (controller && same(iid, IEditController::iid)) found = static_cast<IEditController*>(this);
    else if (role_ != Role::Whole && same(iid, IConnectionPoint::iid)) found = static_cast<IConnectionPoint*>(this);
    else if (role_ == Role::SynthController && same(iid, IMidiMapping::iid)) found = static_cast<IMidiMapping*>(this);
    if (found == nullptr) {
      *obj = nullptr;
      return kNoInterface;
    }
    addRef();
    *obj = found;
    return kResultOk;
  }
  uint32 PLUGIN_API addRef() override { return ++refs_; }
  uint32 PLUGIN_API release() override {
    const uint32 left = --refs_;
    if (left == 0) delete this;
    return left;
  }

  // IPluginBase (shared by component and controller)
  tresult PLUGIN_API initialize(FUnknown* context) override {
    if (role_ != Role::SynthController) {
      strike("init");
      if (misbehaves("init-fail")) return kResultFalse;
    } else if (misbehaves("controller-fail")) {
      return kResultFalse;
    }
    context_ = context;
    process_fault_ = role_ == Role::SynthController ? Fault::Clean : fault_in("process");
    process_fail_ = misbehaves("process-fail");
    if (role_ != Role::SynthController) {
      using signal_faults::InProcess;
      process_segv_ = misbehaves("process-segv");
      crash_after_reinstall_ = misbehaves("process-crash-after-reinstall");
      in_process_ = misbehaves("process-hold-back")          ? InProcess::HoldBack
                    : misbehaves("process-hold-back-thread") ? InProcess::HoldBackThenThread
                    : misbehaves("process-stack-off")        ? InProcess::StackOff
                    : misbehaves("process-fork")             ? InProcess::Fork
                    : misbehaves("process-hold-back-crash")  ? InProcess::HoldBackAndCrash
                    : misbehaves("process-stack-off-overflow") ? InProcess::StackOffAndOverflow
                    : misbehaves("process-thread-holds-back")  ? InProcess::ThreadHoldsBack
                    : misbehaves("process-thread-stack-off")   ? InProcess::ThreadStackOff
                    : misbehaves("process-opened-library-thread") ? InProcess::OpenedLibraryThread
                                                             : InProcess::Clean;
      writes_past_ = misbehaves("process-overrun8")     ? 8
                     : misbehaves("process-overrun64")  ? 64
                     : misbehaves("process-overrun64k") ? 64 * 1024 / sizeof(float)
                                                        : 0;
      taking_ = misbehaves("process-close-descriptors")  ? descriptor_faults::Taking::Close
                : misbehaves("process-syscall-close")    ? descriptor_faults::Taking::SystemCall
                : misbehaves("thread-close-descriptors") ? descriptor_faults::Taking::CloseOnThread
                : misbehaves("process-null-descriptors") ? descriptor_faults::Taking::NullOver
                : misbehaves("thread-sweep-null-descriptors") ? descriptor_faults::Taking::NullOverWhileAsked
                                                          : descriptor_faults::Taking::Clean;
    }
    output_nan_ = misbehaves("output-nan");
    output_huge_ = misbehaves("output-huge");
    if (misbehaves("latency-absurd")) base_latency_ = 2'000'000'000;
    if (misbehaves("latency-long")) base_latency_ = 28'800'000;
    latency_ = base_latency_;
    refuse_state_ = misbehaves("refuse-state");
    crash_while_saving_ = misbehaves("process-crash-while-saving");
    slow_process_ = misbehaves("process-slow");
    leaks_ = misbehaves("process-leak");
    thread_leaks_ = misbehaves("thread-leak");
    cxx_locale_ = misbehaves("process-cxx-locale");
    thread_locale_ = misbehaves("thread-locale");
    own_files_ = misbehaves("process-own-files");
    reports_state_text_ = misbehaves("save-report-text");
    process_moves_files_ = misbehaves("process-mask-directory");
    save_moves_files_ = misbehaves("save-mask-directory");
    return kResultOk;
  }
  tresult PLUGIN_API terminate() override {
    if (role_ != Role::SynthController) strike("terminate");
    context_ = nullptr;
    return kResultOk;
  }

  // IComponent
  tresult PLUGIN_API getControllerClassId(TUID classId) override {
    if (role_ != Role::SynthComponent) return kResultFalse;
    std::memcpy(classId, kSynthControllerCid, 16);
    return kResultOk;
  }
  tresult PLUGIN_API setIoMode(IoMode) override { return kResultOk; }
  int32 PLUGIN_API getBusCount(MediaType type, BusDirection dir) override {
    if (type == kAudio) return role_ == Role::SynthComponent && dir == kInput ? 0 : 1;
    return role_ == Role::SynthComponent && dir == kInput ? 1 : 0;
  }
  tresult PLUGIN_API getBusInfo(MediaType type, BusDirection dir, int32 index, BusInfo& bus) override {
    if (index != 0 || index >= getBusCount(type, dir)) return kInvalidArgument;
    bus.mediaType = type;
    bus.direction = dir;
    bus.channelCount = type == kAudio ? 2 : 16;
    copy16(bus.name, type == kAudio ? "Main" : "Notes");
    bus.busType = kMain;
    bus.flags = BusInfo::kDefaultActive;
    return kResultOk;
  }
  tresult PLUGIN_API getRoutingInfo(RoutingInfo&, RoutingInfo&) override { return kNotImplemented; }
  tresult PLUGIN_API activateBus(MediaType, BusDirection, int32, TBool) override { return kResultOk; }
  tresult PLUGIN_API setActive(TBool state) override {
    if (role_ != Role::SynthController) strike(state ? "activate" : "release");
    active_ = state;
    return kResultOk;
  }
  tresult PLUGIN_API setState(IBStream* state) override {
    if (state == nullptr) return kResultFalse;
    if (role_ == Role::SynthController) return setControllerState(state);
    strike("load");
    if (refuse_state_) return kResultFalse;
    char magic[4];
    int32 read = 0;
    if (state->read(magic, 4, &read) != kResultOk || read != 4 || std::memcmp(magic, "TSV1", 4) != 0) return kResultFalse;
    double values[kParamCount];
    if (state->read(values, sizeof(values), &read) != kResultOk || read != int32(sizeof(values))) return kResultFalse;
    std::memcpy(values_, values, sizeof(values));
    return kResultOk;
  }
  tresult PLUGIN_API getState(IBStream* state) override {
    if (state == nullptr) return kResultFalse;
    if (role_ == Role::SynthController) return getControllerState(state);
    strike("save");
    // Slow while the audio runs, so that the audio thread crashes during the save.
    if (crash_while_saving_ && active_) {
      saving_now.store(true);
      std::this_thread::sleep_for(std::chrono::milliseconds(1500));
      saving_now.store(false);
    }
    if (reports_state_text_) {
      char c_text[32];
      std::snprintf(c_text, sizeof c_text, "%.1f", -3.5);
      std::fprintf(stderr, "test vst3 state text: stream %s, C %s\n", process_state_faults::streamed_number().c_str(), c_text);
    }
    if (save_moves_files_) process_state_faults::switch_mask_and_directory(process_state_faults::Through::SystemCalls);
    int32 written = 0;
    state->write(const_cast<char*>("TSV1"), 4, &written);
    state->write(values_, sizeof(values_), &written);
    return kResultOk;
  }

  // IAudioProcessor
  tresult PLUGIN_API setBusArrangements(SpeakerArrangement* inputs, int32 num_ins, SpeakerArrangement* outputs,
                                        int32 num_outs) override {
    if (num_ins != getBusCount(kAudio, kInput) || num_outs != 1) return kResultFalse;
    const auto fine = [](SpeakerArrangement a) { return a == SpeakerArr::kStereo || a == SpeakerArr::kMono; };
    if (num_ins == 1 && !fine(inputs[0])) return kResultFalse;
    if (!fine(outputs[0])) return kResultFalse;
    // The synth only plays in stereo.
    if (role_ == Role::SynthComponent && outputs[0] != SpeakerArr::kStereo) return kResultFalse;
    in_arrangement_ = num_ins == 1 ? inputs[0] : 0;
    out_arrangement_ = outputs[0];
    return kResultOk;
  }
  tresult PLUGIN_API getBusArrangement(BusDirection dir, int32 index, SpeakerArrangement& arr) override {
    if (index != 0) return kInvalidArgument;
    if (dir == kInput) {
      if (getBusCount(kAudio, kInput) == 0) return kInvalidArgument;
      arr = in_arrangement_;
    } else {
      arr = out_arrangement_;
    }
    return kResultOk;
  }
  tresult PLUGIN_API canProcessSampleSize(int32 size) override { return size == kSample32 ? kResultOk : kResultFalse; }
  uint32 PLUGIN_API getLatencySamples() override { return role_ == Role::Whole ? latency_ : 0; }
  tresult PLUGIN_API setupProcessing(ProcessSetup& setup) override {
    setup_ = setup;
    return kResultOk;
  }
  tresult PLUGIN_API setProcessing(TBool state) override {
    if (!state && role_ != Role::SynthController) strike("stop");
    return kResultOk;
  }
  tresult PLUGIN_API process(ProcessData& data) override {
    strike(process_fault_);
    if (process_segv_) signal_faults::null_write();
    if (crash_after_reinstall_) signal_faults::crash_after_a_reinstall();
    signal_faults::process_call(in_process_);
    descriptor_faults::take_descriptors(taking_);
    if (cxx_locale_) process_state_faults::switch_cxx_global_locale();
    if (thread_locale_) process_state_faults::switch_locale_on_own_thread();
    if (own_files_) process_state_faults::stream_own_file(own_file());
    if (process_moves_files_) process_state_faults::switch_mask_and_directory_once(process_state_faults::Through::Functions);
    if (writes_past_ != 0) {
      for (int32 bus = 0; bus < data.numOutputs; ++bus) {
        const AudioBusBuffers& out = data.outputs[bus];
        signal_faults::write_past(out.channelBuffers32, static_cast<std::size_t>(std::max(out.numChannels, 0)),
                                  static_cast<std::size_t>(std::max(data.numSamples, 0)), writes_past_);
      }
    }
    if (crash_while_saving_ && saving_now.load()) crash();
    // Three times the block's own duration, spent on the calling thread.
    if (slow_process_ && setup_.sampleRate > 0.0) {
      const auto until = std::chrono::steady_clock::now() +
                         std::chrono::duration<double>(3.0 * data.numSamples / setup_.sampleRate);
      while (std::chrono::steady_clock::now() < until) {
      }
    }
    // 50 MB for each second of audio, written to and never freed; in
    // blocks of whole pages, so that every one counts as resident.
    if (thread_leaks_) leak_on_own_thread();
    if (leaks_ && setup_.sampleRate > 0.0) {
      const auto bytes = static_cast<std::size_t>(50.0e6 * data.numSamples / setup_.sampleRate);
      auto* lost = new char[bytes];
      std::memset(lost, 1, bytes);
    }
    if (process_fail_) return kInternalError;
    if (data.inputParameterChanges != nullptr) {
      for (int32 i = 0; i < data.inputParameterChanges->getParameterCount(); ++i) {
        IParamValueQueue* queue = data.inputParameterChanges->getParameterData(i);
        if (queue == nullptr || queue->getPointCount() < 1) continue;
        int32 offset = 0;
        ParamValue value = 0;
        if (queue->getPoint(queue->getPointCount() - 1, offset, value) != kResultOk) continue;
        const int index = index_of(queue->getParameterId());
        if (index >= 0) values_[index] = value;
      }
    }
    // "Hard" mode looks ahead: its latency grows, and the host is told.
    if (role_ == Role::Whole) {
      const std::uint32_t wanted = values_[1] >= 0.75 ? 2 * base_latency_ : base_latency_;
      if (wanted != latency_) {
        latency_ = wanted;
        if (handler_ != nullptr) handler_->restartComponent(kLatencyChanged);
      }
    }
    if (data.numOutputs < 1) return kResultOk;
    AudioBusBuffers& out = data.outputs[0];
    const int32 n = data.numSamples;
    if (role_ == Role::Whole) {
      const float gain = values_[2] >= 0.5 ? static_cast<float>(2.0 * values_[0]) : 1.0f;
      for (int32 c = 0; c < out.numChannels; ++c) {
        const float* in = data.numInputs > 0 && c < data.inputs[0].numChannels ? data.inputs[0].channelBuffers32[c]
                          : data.numInputs > 0 && data.inputs[0].numChannels > 0 ? data.inputs[0].channelBuffers32[0]
                                                                                   : nullptr;
        for (int32 i = 0; i < n; ++i) out.channelBuffers32[c][i] = in ? in[i] * gain : 0.0f;
        if (output_nan_ || output_huge_) {
          const float bad = output_nan_ ? std::nanf("") : 1e30f;
          for (int32 i = 0; i < n; ++i) out.channelBuffers32[c][i] = bad;
        }
      }
      return kResultOk;
    }
    for (int32 c = 0; c < out.numChannels; ++c) std::memset(out.channelBuffers32[c], 0, sizeof(float) * n);
    if (data.inputEvents != nullptr) {
      const float gain = static_cast<float>(2.0 * values_[0]);
      for (int32 i = 0; i < data.inputEvents->getEventCount(); ++i) {
        Event e{};
        if (data.inputEvents->getEvent(i, e) != kResultOk || e.sampleOffset < 0 || e.sampleOffset >= n) continue;
        if (e.type == Event::kNoteOnEvent) out.channelBuffers32[0][e.sampleOffset] += e.noteOn.velocity * gain;
        if (e.type == Event::kNoteOffEvent) out.channelBuffers32[0][e.sampleOffset] -= 0.25f;
      }
    }
    if (out.numChannels > 1 && n >= 9 && data.processContext != nullptr) {
      const ProcessContext& ctx = *data.processContext;
      float* report = out.channelBuffers32[1];
      report[0] = static_cast<float>(ctx.tempo);
      report[1] = static_cast<float>(ctx.projectTimeMusic);
      report[2] = (ctx.state & ProcessContext::kPlaying) ? 1.0f : 0.0f;
      report[3] = static_cast<float>(ctx.timeSigNumerator);
      report[4] = static_cast<float>(ctx.timeSigDenominator);
      report[5] = static_cast<float>(ctx.barPositionMusic);
      report[6] = static_cast<float>(ctx.projectTimeSamples);
      report[7] = static_cast<float>(values_[0]);
      report[8] = static_cast<float>(values_[3]);
    }
    return kResultOk;
  }
  uint32 PLUGIN_API getTailSamples() override { return role_ == Role::Whole ? 0 : 100; }

  // IEditController
  tresult PLUGIN_API setComponentState(IBStream* state) override {
    char magic[4];
    int32 read = 0;
    if (state == nullptr || state->read(magic, 4, &read) != kResultOk || read != 4) return kResultFalse;
    double values[kParamCount];
    if (state->read(values, sizeof(values), &read) != kResultOk || read != int32(sizeof(values))) return kResultFalse;
    std::memcpy(values_, values, sizeof(values));
    return kResultOk;
  }
  tresult PLUGIN_API getParameterCount() override { return kParamCount; }
  tresult PLUGIN_API getParameterInfo(int32 index, ParameterInfo& info) override {
    if (index < 0 || index >= kParamCount) return kInvalidArgument;
    info = ParameterInfo{};
    info.id = kParamIds[index];
    info.flags = ParameterInfo::kCanAutomate;
    switch (info.id) {
      case kGain: copy16(info.title, "Gain"); copy16(info.units, " x "); info.defaultNormalizedValue = 0.5; break;
      case kMode: copy16(info.title, "Mode"); info.stepCount = 2; break;
      case kEnable: copy16(info.title, "Enable"); info.stepCount = 1; info.defaultNormalizedValue = 1.0; break;
      case kFreq: copy16(info.title, "Freq"); copy16(info.units, "Hz"); info.defaultNormalizedValue = 0.5; break;
      case kHidden: copy16(info.title, "Hidden"); info.flags |= ParameterInfo::kIsHidden; break;
      default: copy16(info.title, "Bypass"); info.stepCount = 1; info.flags |= ParameterInfo::kIsBypass; break;
    }
    return kResultOk;
  }
  tresult PLUGIN_API getParamStringByValue(ParamID id, ParamValue value, String128 string) override {
    if (id == kMode) {
      static constexpr const char* kNames[] = {"Soft", "Medium", "Hard"};
      copy16(string, kNames[std::lround(value * 2) % 3]);
      return kResultOk;
    }
    char text[32];
    std::snprintf(text, sizeof(text), "%.2f", normalizedParamToPlain(id, value));
    copy16(string, text);
    return kResultOk;
  }
  tresult PLUGIN_API getParamValueByString(ParamID, TChar*, ParamValue&) override { return kResultFalse; }
  ParamValue PLUGIN_API normalizedParamToPlain(ParamID id, ParamValue value) override {
    if (id == kGain) return 2.0 * value;
    if (id == kFreq) return 20.0 * std::pow(1000.0, value);
    return value;
  }
  ParamValue PLUGIN_API plainParamToNormalized(ParamID id, ParamValue plain) override {
    if (id == kGain) return plain / 2.0;
    if (id == kFreq) return plain > 0 ? std::log(plain / 20.0) / std::log(1000.0) : 0.0;
    return plain;
  }
  ParamValue PLUGIN_API getParamNormalized(ParamID id) override {
    const int index = index_of(id);
    return index >= 0 ? values_[index] : 0.0;
  }
  tresult PLUGIN_API setParamNormalized(ParamID id, ParamValue value) override {
    const int index = index_of(id);
    if (index < 0) return kResultFalse;
    values_[index] = value;
    return kResultOk;
  }
  tresult PLUGIN_API setComponentHandler(IComponentHandler* handler) override {
    handler_ = handler;
    return kResultOk;
  }
  IPlugView* PLUGIN_API createView(FIDString name) override {
    if (name == nullptr || std::strcmp(name, ViewType::kEditor) != 0) return nullptr;
    return new View();
  }

  // IConnectionPoint
  tresult PLUGIN_API connect(IConnectionPoint* other) override {
    peer_ = other;
    return kResultOk;
  }
  tresult PLUGIN_API disconnect(IConnectionPoint*) override {
    peer_ = nullptr;
    return kResultOk;
  }
  tresult PLUGIN_API notify(IMessage*) override { return kResultOk; }

  // IMidiMapping: CC 7 on every channel drives the gain, pitch bend the frequency.
  tresult PLUGIN_API getMidiControllerAssignment(int32 bus, int16, CtrlNumber number, ParamID& id) override {
    if (bus != 0) return kResultFalse;
    if (number == 7) id = kGain;
    else if (number == kPitchBend) id = kFreq;
    else return kResultFalse;
    return kResultOk;
  }

  // Component and controller share these; the controller's state is the text
  // "CTRL" and the gain it last saw.
  tresult getControllerState(IBStream* state) {
    int32 written = 0;
    state->write(const_cast<char*>("CTRL"), 4, &written);
    return state->write(&values_[0], sizeof(double), &written);
  }
  tresult setControllerState(IBStream* state) {
    char magic[4];
    int32 read = 0;
    if (state->read(magic, 4, &read) != kResultOk || read != 4 || std::memcmp(magic, "CTRL", 4) != 0) return kResultFalse;
    return state->read(&values_[0], sizeof(double), &read);
  }

 private:
  // May throw, as a plug-in whose destructor lets its members' errors out does.
  ~Plugin() noexcept(false) {
    if (role_ != Role::SynthController) strike("destructor");
  }
  static int index_of(ParamID id) {
    for (int i = 0; i < kParamCount; ++i) {
      if (kParamIds[i] == id) return i;
    }
    return -1;
  }

  Role role_;
  std::atomic<uint32> refs_{1};
  FUnknown* context_ = nullptr;
  IComponentHandler* handler_ = nullptr;
  IConnectionPoint* peer_ = nullptr;
  double values_[kParamCount];
  SpeakerArrangement in_arrangement_ = SpeakerArr::kStereo;
  SpeakerArrangement out_arrangement_ = SpeakerArr::kStereo;
  ProcessSetup setup_{};
  bool active_ = false;
  std::uint32_t base_latency_ = kLatency;
  std::uint32_t latency_ = kLatency;
  bool crash_while_saving_ = false;
  bool slow_process_ = false;
  bool leaks_ = false;
  bool crash_after_reinstall_ = false;
  bool thread_leaks_ = false;
  bool cxx_locale_ = false;
  bool thread_locale_ = false;
  bool own_files_ = false;
  bool reports_state_text_ = false;
  bool process_moves_files_ = false;
  bool save_moves_files_ = false;
  descriptor_faults::Taking taking_ = descriptor_faults::Taking::Clean;
  Fault process_fault_ = Fault::Clean;  // looked up once: process runs on the audio thread
  bool process_segv_ = false;
  signal_faults::InProcess in_process_ = signal_faults::InProcess::Clean;
  std::size_t writes_past_ = 0;
  bool process_fail_ = false;
  bool output_nan_ = false;
  bool output_huge_ = false;
  bool refuse_state_ = false;
};

class Factory final : public IPluginFactory2 {
 public:
  tresult PLUGIN_API queryInterface(const TUID iid, void** obj) override {
    if (same(iid, FUnknown::iid) || same(iid, IPluginFactory::iid) || same(iid, IPluginFactory2::iid)) {
      addRef();
      *obj = static_cast<IPluginFactory2*>(this);
      return kResultOk;
    }
    *obj = nullptr;
    return kNoInterface;
  }
  uint32 PLUGIN_API addRef() override { return ++refs_; }
  uint32 PLUGIN_API release() override { return --refs_; }
  tresult PLUGIN_API getFactoryInfo(PFactoryInfo* info) override {
    std::memset(info, 0, sizeof(*info));
    std::strcpy(info->vendor, "DAVUD Test Works");
    return kResultOk;
  }
  int32 PLUGIN_API countClasses() override { return many_ ? 5000 : 3; }
  tresult PLUGIN_API getClassInfo(int32 index, PClassInfo* info) override {
    PClassInfo2 full;
    if (getClassInfo2(index, &full) != kResultOk) return kResultFalse;
    std::memset(info, 0, sizeof(*info));
    std::memcpy(info->cid, full.cid, 16);
    info->cardinality = full.cardinality;
    std::memcpy(info->category, full.category, sizeof(info->category));
    std::memcpy(info->name, full.name, sizeof(info->name));
    return kResultOk;
  }
  tresult PLUGIN_API getClassInfo2(int32 index, PClassInfo2* info) override {
    if (index < 0 || index >= countClasses()) return kResultFalse;
    std::memset(info, 0, sizeof(*info));
    info->cardinality = PClassInfo::kManyInstances;
    std::strcpy(info->vendor, "");
    std::strcpy(info->version, "1.0.0");
    std::strcpy(info->sdkVersion, kVstVersionString);
    if (index == 2) {
      std::memcpy(info->cid, kSynthControllerCid, 16);
      std::strcpy(info->category, kVstComponentControllerClass);
      std::strcpy(info->name, "DAVUD Test Synth Controller");
      return kResultOk;
    }
    std::strcpy(info->category, kVstAudioEffectClass);
    if (index == 0) {
      std::memcpy(info->cid, kGainCid, 16);
      std::strcpy(info->name, "DAVUD Test Gain");
      std::strcpy(info->subCategories, "Fx|Dynamics");
    } else if (index == 1) {
      std::memcpy(info->cid, kSynthCid, 16);
      std::strcpy(info->name, "DAVUD Test Synth");
      std::strcpy(info->subCategories, "Instrument|Synth");
    } else {
      std::memcpy(info->cid, kGainCid, 16);
      info->cid[12] = char(index >> 8);
      info->cid[13] = char(index & 0xFF);
      std::snprintf(info->name, sizeof(info->name), "Many %04d", index);
      std::strcpy(info->subCategories, "Fx");
    }
    return kResultOk;
  }
  tresult PLUGIN_API createInstance(FIDString cid, FIDString iid, void** obj) override {
    *obj = nullptr;
    Plugin::Role role;
    if (same(cid, kGainCid)) role = Plugin::Role::Whole;
    else if (same(cid, kSynthCid)) role = Plugin::Role::SynthComponent;
    else if (same(cid, kSynthControllerCid)) role = Plugin::Role::SynthController;
    else return kResultFalse;
    if (role != Plugin::Role::SynthController) strike("create");
    auto* plugin = new Plugin(role);
    const tresult result = plugin->queryInterface(iid, obj);
    plugin->release();
    return result;
  }
  void set_many(bool many) { many_ = many; }

 private:
  std::atomic<uint32> refs_{1};
  bool many_ = false;
};

Factory& factory() {
  static Factory the_factory;
  return the_factory;
}

}  // namespace test_vst3

// Runs while the host's dlopen loads the module.
__attribute__((constructor)) static void on_load() {
  load_counts::note_this_load("DAVUD_TEST_VST3_LOADS");
  if (test_vst3::misbehaves("library-slow")) std::this_thread::sleep_for(std::chrono::milliseconds(1500));
  test_vst3::strike("library");
}

EXPORT bool ModuleEntry(void*) {
  using test_vst3::misbehaves;
  using signal_faults::Reinstall;
  if (misbehaves("reinstall-second")) signal_faults::keep_reinstalling(Reinstall::EverySecond);
  if (misbehaves("reinstall-ms")) signal_faults::keep_reinstalling(Reinstall::EveryMillisecond);
  if (misbehaves("reinstall-tight")) signal_faults::keep_reinstalling(Reinstall::Tight);
  if (misbehaves("reporter-chain")) signal_faults::install_reporter(signal_faults::Reporter::Chain);
  if (misbehaves("reporter-default")) signal_faults::install_reporter(signal_faults::Reporter::Default);
  if (misbehaves("reporter-other-entries")) signal_faults::install_reporter_through_other_entries();
  if (misbehaves("entry-crash")) test_vst3::crash();
  if (misbehaves("entry-hang")) test_vst3::hang();
  if (misbehaves("entry-slow")) std::this_thread::sleep_for(std::chrono::seconds(1));
  if (misbehaves("entry-throw")) throw std::runtime_error("the test module refuses to start");
  return !misbehaves("entry-fail");
}

EXPORT bool ModuleExit() {
  if (const char* marker = std::getenv("DAVUD_TEST_VST3_EXIT_MARK")) {
    if (FILE* file = std::fopen(marker, "a")) {
      std::fputs("exit\n", file);
      std::fclose(file);
    }
  }
  return true;
}

EXPORT IPluginFactory* GetPluginFactory() {
  using test_vst3::misbehaves;
  if (misbehaves("garbage")) {
    std::printf("hello from the test module\nplugin\tnot-an-id\tx\n\t\t\t\n");
    std::fflush(stdout);
  }
  if (misbehaves("bad-utf8")) {
    std::fwrite("\xFF\xFE broken \xC3\n", 1, 12, stdout);
    std::fflush(stdout);
  }
  if (misbehaves("no-factory")) return nullptr;
  test_vst3::factory().set_many(misbehaves("classes-5000"));
  test_vst3::factory().addRef();
  return &test_vst3::factory();
}
