#pragma once
// The VST3 modules of the process: each bundle's library is opened once,
// never unloaded, and its ModuleExit runs once at the end on the thread that
// opened it. Opening happens on the calling thread when that is the main
// thread, else on the long-lived "vst3-modules" thread.

#include <atomic>
#include <expected>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "davud/vst3_host/error.h"
#include "davud/vst3_host/ffi/foreign.h"
#include "davud/vst3_host/ids.h"

namespace Steinberg {
class IPluginFactory;
}

namespace davud_vst3_host::ffi {

// True on the process's main thread (the thread that entered the program).
bool on_main_thread();

}  // namespace davud_vst3_host::ffi

namespace davud_vst3_host::ffi::instance {
class Instance;
}

namespace davud_vst3_host::ffi::module {

struct RawClass {
  ClassId cid{};  // interface order
  std::string category;
  std::string name;
  std::string vendor;
  std::string version;
  std::string sdk_version;
  std::string sub_categories;
};

using ExitEntry = bool (*)();

class Bundle {
 public:
  Bundle(ExitEntry exit, void* library, Steinberg::IPluginFactory* factory, bool opened_on_module_thread);
  // Releases the factory reference (when not exited yet); never unloads.
  ~Bundle();
  Bundle(const Bundle&) = delete;
  Bundle& operator=(const Bundle&) = delete;

  // The module of a bundle, opened on first use.
  static std::expected<std::shared_ptr<Bundle>, Vst3Error> load(const std::filesystem::path& path);
  // The opening steps, on the thread that is to own the module.
  static std::expected<std::unique_ptr<Bundle>, Vst3Error> open(const std::filesystem::path& path,
                                                                bool opened_on_module_thread);

  // The factory's classes (at most 1024); unreadable ones are skipped.
  std::vector<RawClass> classes() const;
  // One instance of a class of this module.
  static std::expected<instance::Instance, Vst3Error> instantiate(const std::shared_ptr<Bundle>& bundle,
                                                                  const ClassId& cid);

  // Releases the factory and runs ModuleExit when present; nothing for a
  // module given up.
  void exit();
  void mark_leaked() { leaked_.store(true); }
  bool leaked() const { return leaked_.load() || given_up_->load(); }
  // Set once a call into this module, or into one of its objects, was taken
  // back by the guard: nothing of it is called again, its factory is never
  // released and it is never exited (its code may still be on a stack).
  const foreign::GivenUp& given_up_flag() const { return given_up_; }
  bool given_up() const { return given_up_->load(); }
  bool opened_on_module_thread() const { return opened_on_module_thread_; }
  Steinberg::IPluginFactory* factory() const { return factory_; }

 private:
  ExitEntry exit_ = nullptr;
  void* library_ = nullptr;
  Steinberg::IPluginFactory* factory_ = nullptr;
  std::atomic<bool> leaked_{false};
  foreign::GivenUp given_up_ = std::make_shared<std::atomic<bool>>(false);
  bool opened_on_module_thread_ = false;
};

// Exits the modules once per process (later calls return at once): those
// opened on the main thread here when called there, the others on the module
// thread with a wait of at most 5 s. Modules still in use, leaked, or opened
// on the main thread while this runs elsewhere are left alone. After it, no
// new bundle path can be loaded.
void exit_modules();

// Runs a job on the module thread and waits for it; false when the thread
// is not running. An exception escaping the job is caught there and makes
// this false, and the thread goes on with later jobs.
bool on_module_thread(std::function<void()> job);

ClassId tuid_bytes(const ClassId& cid);
// 32 upper-case hexadecimal digits in text order.
std::string hex(const ClassId& cid);

inline constexpr std::string_view kShutDown = "plugin hosting has shut down";
inline constexpr std::string_view kThreadNotRunning = "the module thread is not running";
inline constexpr std::string_view kStoppedAnswering = "the plug-in stopped answering and was given up";

}  // namespace davud_vst3_host::ffi::module

namespace davud_vst3_host::ffi::leave {
inline constexpr std::string_view kCannotRegister =
    "cannot register the exit handler that leaves the plug-ins' own out";
// Registers a process-exit hook that exits the modules and then ends the
// process at once with status 0, so no plug-in's own exit code runs. False
// when the hook cannot be registered (the caller logs kCannotRegister).
bool end_at_once_on_exit();
}  // namespace davud_vst3_host::ffi::leave
