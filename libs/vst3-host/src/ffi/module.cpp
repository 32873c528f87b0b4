/*
 * Opens VST3 modules, keeps one shared Bundle per path and exits them at the end of the process.
 * Bundle::load searches a list under its mutex; a new path is opened directly when the caller is
 * the main thread, otherwise as a job on one long-lived thread while the caller waits. Each Bundle
 * records which of the two ways opened it, and exit_modules uses that to run its exit on the
 * matching thread. Entry points and factory methods are called through foreign::call or
 * foreign::ask, because such a call can be taken back. Once exit_modules has begun, load opens no
 * new path.
 */
#include "davud/vst3_host/ffi/module.h"

#include <dlfcn.h>
#include <pthread.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <future>
#include <mutex>
#include <optional>
#include <thread>
#include <utility>

#include <spdlog/spdlog.h>

#include "davud/plugin_guard/kept_state.h"
#include "davud/plugin_guard/library_loader.h"
#include "davud/vst3_host/descriptor.h"
#include "davud/vst3_host/ffi/text.h"
#include "davud/vst3_host/scan.h"
#include "pluginterfaces/base/ipluginbase.h"

namespace davud_vst3_host::ffi {

namespace {

long thread_id() { return static_cast<long>(syscall(SYS_gettid)); }

}  // namespace

// On Linux the first thread's kernel id equals the process id and later threads get other ids, so
// no id need be recorded at start.
bool on_main_thread() { return thread_id() == static_cast<long>(getpid()); }

}  // namespace davud_vst3_host::ffi

namespace davud_vst3_host::ffi::module {

namespace {

using Steinberg::IPluginFactory;

// The "vst3-modules" thread: runs jobs one at a time in the order sent.
class ModuleThread {
 public:
  // True means the job was queued, not that it has run; a sender that needs the outcome puts a
  // promise in the job, as Bundle::load and exit_modules do. False means the job was dropped.
  bool send(std::function<void()> job) {
    {
      std::lock_guard lock(mutex_);
      if (!running_) return false;
      jobs_.push_back(std::move(job));
    }
    wake_.notify_one();
    return true;
  }

  // The detached worker keeps using this object, so it must never be destroyed while the process
  // runs. If the thread cannot be created, running_ turns false and send refuses jobs that nothing
  // would ever take out.
  bool start() {
    try {
      std::thread worker([this] { run(); });
      pthread_setname_np(worker.native_handle(), "vst3-modules");
      worker.detach();
      return true;
    } catch (...) {
      std::lock_guard lock(mutex_);
      running_ = false;
      return false;
    }
  }

 private:
  // The job is moved out and the lock released before it runs, so a slow module does not block
  // senders and a job may itself call send. Its captures are destroyed on this thread before the
  // next wait.
  void run() {
    while (true) {
      std::function<void()> job;
      {
        std::unique_lock lock(mutex_);
        wake_.wait(lock, [this] { return !jobs_.empty(); });
        job = std::move(jobs_.front());
        jobs_.pop_front();
      }
      // A module job that throws fails alone; the thread serves later loads.
      try {
        job();
      } catch (...) {
        spdlog::warn("[davud_vst3_host::ffi::module] a module job ended with an exception");
      }
    }
  }

  std::mutex mutex_;
  std::condition_variable wake_;
  std::deque<std::function<void()>> jobs_;
  bool running_ = true;
};

// Filled once: the thread when it could be started, else nothing.
ModuleThread* module_thread() {
  static ModuleThread* const thread = [] {
    auto* made = new ModuleThread();  // lives until the process ends
    if (!made->start()) return static_cast<ModuleThread*>(nullptr);
    return made;
  }();
  return thread;
}

// The mutex guards both lists. load holds it through the whole opening, so two threads asking for
// the same new path cannot open it twice: the second waits, then finds the entry.
struct Loaded {
  std::mutex mutex;
  std::vector<std::pair<std::filesystem::path, std::shared_ptr<Bundle>>> entries;
  // Bundle paths whose opening was taken back: never opened again.
  std::vector<std::filesystem::path> given_up;
};

Loaded& loaded() {
  static Loaded* const list = new Loaded();  // never destroyed: exit handlers use it
  return *list;
}

// Turns true once, in exit_modules, and is never reset. After that, load still returns modules
// already in the list.
std::atomic<bool> shut_down{false};
std::atomic<long> main_thread_id{0};

void exit_hook() { exit_modules(); }

// dlerror hands out the latest failure and clears it, so call this right after the failing dl
// call, before another one can replace the text.
std::string dl_reason(std::string_view what) {
  const char* text = dlerror();
  if (text == nullptr) return std::string(what) + " failed, but system did not report the error";
  return std::string(what) + " failed: " + text;
}

constexpr std::string_view kThrew = "the module threw an exception while it was loaded";

}  // namespace

Bundle::Bundle(ExitEntry exit, void* library, Steinberg::IPluginFactory* factory, bool opened_on_module_thread)
    : exit_(exit), library_(library), factory_(factory), opened_on_module_thread_(opened_on_module_thread) {}

// Gives back the factory reference only: running ModuleExit is left to exit(), and the library
// handle is not closed here.
Bundle::~Bundle() {
  if (factory_ != nullptr && !given_up()) {
    Steinberg::IPluginFactory* const factory = factory_;
    (void)foreign::ask(given_up_, Steinberg::uint32{0}, [factory] { return factory->release(); });
  }
}

// The factory is released before ModuleExit shuts down the module it belongs to. Each pointer is
// swapped for null before its call, so a second exit(), or the destructor, does not repeat the
// call.
void Bundle::exit() {
  if (given_up()) return;
  if (factory_ != nullptr) {
    Steinberg::IPluginFactory* const factory = std::exchange(factory_, nullptr);
    (void)foreign::ask(given_up_, Steinberg::uint32{0}, [factory] { return factory->release(); });
  }
  if (exit_ != nullptr) {
    const ExitEntry entry = std::exchange(exit_, nullptr);
    try {
      (void)foreign::ask(given_up_, false, [entry] { return entry(); });
    } catch (...) {
    }
  }
}

// Opens the library, runs ModuleEntry if there is one, then fetches the factory. Every failure
// undoes what came before it: a failed entry closes the library, a later failure runs ModuleExit
// first through leave(), and a call taken back leaves the library loaded.
std::expected<std::unique_ptr<Bundle>, Vst3Error> Bundle::open(const std::filesystem::path& path,
                                                               bool opened_on_module_thread) {
  const std::string shown = path.string();
  const auto fail = [&](std::string reason) { return std::unexpected(Vst3Error::load(shown, std::move(reason))); };
  const auto binary = scan::bundle_binary(path);
  if (!binary) return fail("no loadable binary");
  const std::string file = binary->string();
  // A C string ends at its first zero byte, so a path with one inside would be cut short and name
  // another file.
  if (file.find('\0') != std::string::npos) return fail("interior zero element in parameter");
  // The library's constructors run as it is opened: what they change of the
  // floating-point modes and the locale is put back once the module is open.
  const davud_plugin_guard::KeptState kept;
  using davud_plugin_guard::library::Refused;
  const auto opened_library = davud_plugin_guard::library::open(*binary);
  if (!opened_library) {
    const Refused& refused = opened_library.error();
    // Its load never came back where it was tried: never loaded here (a
    // caller taken back gives the module up).
    if (refused.why == Refused::Why::StoppedAnswering) return fail(std::string(kStoppedAnswering));
    return fail(refused.text.empty() ? "dlopen failed, but system did not report the error" : "dlopen failed: " + refused.text);
  }
  void* library = *opened_library;

  ExitEntry exit = nullptr;
  using EntryFn = bool (*)(void*);
  // Taken back: the library's code may still be on a stack, so it stays
  // loaded, and nothing of it (its exit included) is called again.
  const auto given_up = [&] { return fail(std::string(kStoppedAnswering)); };
  // ModuleEntry is optional: without it the opening goes on to the factory and exit stays null.
  // ModuleExit is looked up only after the entry succeeded, so it never follows a failed one.
  if (auto entry = reinterpret_cast<EntryFn>(dlsym(library, "ModuleEntry"))) {
    bool ok = false;
    try {
      ok = foreign::call(false, [entry, library] { return entry(library); });
    } catch (...) {
      davud_plugin_guard::library::close(library);
      return fail(std::string(kThrew));
    }
    if (foreign::taken_back()) return given_up();
    if (!ok) {
      davud_plugin_guard::library::close(library);
      return fail("ModuleEntry failed");
    }
    exit = reinterpret_cast<ExitEntry>(dlsym(library, "ModuleExit"));
  }
  // ModuleExit can itself be taken back, so the check stands after that call and not before it; in
  // that case the library stays loaded.
  const auto leave = [&] {
    if (exit != nullptr) {
      try {
        (void)foreign::call(false, [exit] { return exit(); });
      } catch (...) {
      }
    }
    if (!foreign::taken_back()) davud_plugin_guard::library::close(library);
  };
  // Clears any older error, so the reason given below belongs to the GetPluginFactory lookup.
  dlerror();
  using FactoryFn = Steinberg::IPluginFactory* (*)();
  auto get_factory = reinterpret_cast<FactoryFn>(dlsym(library, "GetPluginFactory"));
  if (get_factory == nullptr) {
    std::string reason = "not a VST3 plugin (no GetPluginFactory): " + dl_reason("dlsym");
    leave();
    return fail(std::move(reason));
  }
  Steinberg::IPluginFactory* factory = nullptr;
  try {
    factory = foreign::call(static_cast<Steinberg::IPluginFactory*>(nullptr), [get_factory] { return get_factory(); });
  } catch (...) {
    leave();
    return fail(std::string(kThrew));
  }
  if (foreign::taken_back()) return given_up();
  if (factory == nullptr) {
    leave();
    return fail("GetPluginFactory returned null");
  }
  return std::make_unique<Bundle>(exit, library, factory, opened_on_module_thread);
}

std::expected<std::shared_ptr<Bundle>, Vst3Error> Bundle::load(const std::filesystem::path& path) {
  auto& list = loaded();
  std::lock_guard lock(list.mutex);
  for (const auto& [known, bundle] : list.entries) {
    if (same_path(known, path)) return bundle;
  }
  const std::string shown = path.string();
  if (shut_down.load()) return std::unexpected(Vst3Error::load(shown, std::string(kShutDown)));
  for (const auto& known : list.given_up) {
    if (same_path(known, path)) return std::unexpected(Vst3Error::load(shown, std::string(kStoppedAnswering)));
  }

  std::expected<std::unique_ptr<Bundle>, Vst3Error> opened = std::unexpected(Vst3Error::load(shown, std::string(kThreadNotRunning)));
  if (on_main_thread()) {
    main_thread_id.store(static_cast<long>(getpid()));
    opened = open(path, false);
    if (!opened && foreign::taken_back()) list.given_up.push_back(path);
  } else {
    // Shared with the job, which can outlive this frame: when the wait is taken back, load returns
    // while open may still be running, and the late answer must still have somewhere to go.
    auto reply = std::make_shared<std::promise<std::expected<std::unique_ptr<Bundle>, Vst3Error>>>();
    auto answer = reply->get_future();
    const bool sent = on_module_thread([reply, path, shown] {
      try {
        reply->set_value(open(path, true));
      } catch (...) {
        reply->set_value(std::unexpected(Vst3Error::load(shown, std::string(kThrew))));
      }
    });
    if (!sent) return std::unexpected(Vst3Error::load(shown, std::string(kThreadNotRunning)));
    // The module thread runs the module's code for this thread: a wait the
    // guard takes back lands here, so that this frame's lock on the list of
    // modules is released, and the module is never asked for again.
    auto* const waited = &answer;
    if (!foreign::call(false, [waited] {
          waited->wait();
          return true;
        })) {
      list.given_up.push_back(path);
      return std::unexpected(Vst3Error::load(shown, std::string(kStoppedAnswering)));
    }
    try {
      opened = answer.get();
    } catch (...) {
      return std::unexpected(Vst3Error::load(shown, std::string(kThreadNotRunning)));
    }
  }
  if (!opened) return std::unexpected(std::move(opened.error()));
  std::shared_ptr<Bundle> bundle(std::move(*opened));
  list.entries.emplace_back(path, bundle);
  // atexit runs the latest registration first, so registering again after each new module puts the
  // hook ahead of handlers registered while that module loaded. Of the repeated runs, only the
  // first gets past shut_down.
  if (std::atexit(&exit_hook) != 0) {
    spdlog::warn("[davud_vst3_host::ffi::module] vst3: cannot register the module exit handler");
  }
  return bundle;
}

bool on_module_thread(std::function<void()> job) {
  auto* thread = module_thread();
  if (thread == nullptr) return false;
  return thread->send(std::move(job));
}

// Prefers the fuller IPluginFactory2 record and falls back, class by class, to the plain one,
// which carries no version or subcategories. A class that neither call describes is skipped, so
// the result can be shorter than the count.
std::vector<RawClass> Bundle::classes() const {
  using namespace Steinberg;
  std::vector<RawClass> classes;
  if (factory_ == nullptr || given_up()) return classes;
  IPluginFactory* const factory = factory_;
  // The module supplies the count, so it is held within 0 to 1024: -3 becomes 0, 5000 becomes
  // 1024.
  const int32 count = std::min<int32>(
      std::max<int32>(foreign::ask(given_up_, int32{0}, [factory] { return factory->countClasses(); }), 0), 1024);
  IPluginFactory2* factory2 = nullptr;
  void** const slot = reinterpret_cast<void**>(&factory2);
  if (foreign::ask(given_up_, tresult{kResultFalse},
                   [factory, slot] { return factory->queryInterface(IPluginFactory2::iid, slot); }) != kResultOk) {
    factory2 = nullptr;
  }
  PFactoryInfo factory_info;
  std::memset(static_cast<void*>(&factory_info), 0, sizeof(factory_info));
  std::string factory_vendor;
  PFactoryInfo* const factory_out = &factory_info;
  if (foreign::ask(given_up_, tresult{kResultFalse},
                   [factory, factory_out] { return factory->getFactoryInfo(factory_out); }) == kResultOk) {
    factory_vendor = read_c8(factory_info.vendor);
  }
  for (int32 i = 0; i < count; ++i) {
    RawClass raw;
    bool have = false;
    if (factory2 != nullptr) {
      PClassInfo2 info;
      std::memset(static_cast<void*>(&info), 0, sizeof(info));
      PClassInfo2* const out = &info;
      if (foreign::ask(given_up_, tresult{kResultFalse},
                       [factory2, i, out] { return factory2->getClassInfo2(i, out); }) == kResultOk) {
        std::memcpy(raw.cid.data(), info.cid, 16);
        raw.category = read_c8(info.category);
        raw.name = read_c8(info.name);
        raw.vendor = read_c8(info.vendor);
        if (raw.vendor.empty()) raw.vendor = factory_vendor;
        raw.version = read_c8(info.version);
        raw.sdk_version = read_c8(info.sdkVersion);
        raw.sub_categories = read_c8(info.subCategories);
        have = true;
      }
    }
    if (!have) {
      PClassInfo info;
      std::memset(static_cast<void*>(&info), 0, sizeof(info));
      PClassInfo* const out = &info;
      if (foreign::ask(given_up_, tresult{kResultFalse}, [factory, i, out] { return factory->getClassInfo(i, out); }) !=
          kResultOk) {
        continue;
      }
      std::memcpy(raw.cid.data(), info.cid, 16);
      raw.category = read_c8(info.category);
      raw.name = read_c8(info.name);
      raw.vendor = factory_vendor;
    }
    classes.push_back(std::move(raw));
  }
  if (factory2 != nullptr) (void)foreign::ask(given_up_, uint32{0}, [factory2] { return factory2->release(); });
  return classes;
}

// The flag is set before the list is locked. A load that already holds the lock finishes first and
// its module is seen here; a later one finds the flag and opens nothing.
void exit_modules() {
  if (shut_down.exchange(true)) return;
  std::vector<std::shared_ptr<Bundle>> here;
  std::vector<std::shared_ptr<Bundle>> elsewhere;
  {
    auto& list = loaded();
    std::lock_guard lock(list.mutex);
    const long main_id = main_thread_id.load();
    const long me = ffi::thread_id();
    decltype(list.entries) kept;
    for (auto it = list.entries.rbegin(); it != list.entries.rend(); ++it) {
      auto& bundle = it->second;
      const bool main_elsewhere = !bundle->opened_on_module_thread() && me != main_id;
      // Three kinds stay in the list without an exit: leaked modules, those opened on the main
      // thread when another thread runs this, and those still held outside. A use count of 1 is
      // the list's own reference; 2 means someone else may still call the module.
      if (bundle->leaked() || main_elsewhere || bundle.use_count() > 1) {
        kept.push_back(std::move(*it));
        continue;
      }
      (bundle->opened_on_module_thread() ? elsewhere : here).push_back(std::move(bundle));
    }
    // kept was filled newest first, so reading it backwards restores the load order.
    list.entries.assign(std::make_move_iterator(kept.rbegin()), std::make_move_iterator(kept.rend()));
  }
  for (auto& bundle : here) bundle->exit();
  here.clear();
  if (elsewhere.empty()) return;
  auto done = std::make_shared<std::promise<void>>();
  auto finished = done->get_future();
  auto job = [bundles = std::move(elsewhere), done]() mutable {
    for (auto& bundle : bundles) bundle->exit();
    bundles.clear();
    done->set_value();
  };
  if (!on_module_thread(std::move(job))) return;  // a dropped job releases the factories
  // Limits this wait to five seconds if an exit hangs on the module thread. The promise is shared
  // with the job, which may finish after this function has returned.
  finished.wait_for(std::chrono::seconds(5));
}

ClassId tuid_bytes(const ClassId& cid) { return cid; }

// Writes two digits for each byte canonical_cid returns, high half first: 0xA7 splits into 10 and
// 7 and gives "A7".
std::string hex(const ClassId& cid) {
  static constexpr char kDigits[] = "0123456789ABCDEF";
  const ClassId text = canonical_cid(cid);
  std::string out;
  out.reserve(32);
  for (const std::uint8_t byte : text) {
    out += kDigits[byte >> 4];
    out += kDigits[byte & 15];
  }
  return out;
}

}  // namespace davud_vst3_host::ffi::module
