#pragma once
// One loaded CLAP library: its entry record and plug-in factory. A library is
// loaded once per bundle path, on the calling thread, and stays loaded and
// initialised until the process ends.

#include <atomic>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <clap/entry.h>
#include <clap/factory/plugin-factory.h>

#include "davud/clap_host/lib.h"

namespace davud_clap_host::ffi::instance {
class Instance;
}

namespace davud_clap_host::ffi::bundle {

inline constexpr std::size_t kMaxPlugins = 1024;
inline constexpr std::size_t kMaxFeatures = 64;

// One plug-in as the factory describes it.
struct RawDescriptor {
  std::string id;  // never empty
  std::string name;  // the id when the plug-in gives no name
  std::string vendor;
  std::string version;
  std::optional<std::string> description;
  std::vector<std::string> features;
  friend bool operator==(const RawDescriptor&, const RawDescriptor&) = default;
};

class Bundle {
 public:
  // `library` is a dlopen handle (null for an entry that is not a library of
  // its own); it is closed after the entry's deinit when the Bundle goes.
  Bundle(const clap_plugin_entry_t* entry, const clap_plugin_factory_t* factory, void* library);
  ~Bundle();
  Bundle(const Bundle&) = delete;
  Bundle& operator=(const Bundle&) = delete;

  // The Bundle of a bundle path, loading it on first use.
  static std::expected<std::shared_ptr<Bundle>, ClapError> load(const std::filesystem::path& path);
  // The opening steps of `load` for an entry already found, on an already
  // loaded library (null for none): version check, init, factory. Errors
  // name `path`; on failure the library is closed.
  static std::expected<std::shared_ptr<Bundle>, ClapError> open(const std::filesystem::path& path,
                                                                const clap_plugin_entry_t* entry, void* library);

  static std::vector<RawDescriptor> descriptors(const Bundle& bundle);

  // Creates and initialises one plug-in of this bundle.
  static std::expected<instance::Instance, ClapError> instantiate(const std::shared_ptr<Bundle>& bundle,
                                                                  std::string_view plugin_id);

  const clap_plugin_entry_t* entry() const { return entry_; }
  const clap_plugin_factory_t* factory() const { return factory_; }

  // Set once a call into this library, or into one of its instances, was
  // taken back by the guard: the library is then called no more, its deinit
  // is skipped and it stays loaded (its code may still be on a stack).
  const std::shared_ptr<std::atomic<bool>>& abandoned_flag() const { return abandoned_; }
  bool abandoned() const { return abandoned_->load(); }

 private:
  const clap_plugin_entry_t* entry_;
  const clap_plugin_factory_t* factory_;
  void* library_;
  std::shared_ptr<std::atomic<bool>> abandoned_ = std::make_shared<std::atomic<bool>>(false);
};

// The loader's last error text (dlerror), with its cause when it has one.
std::string with_reason(const char* loader_error);

// The process-wide map of loaded bundles.
struct Loaded {
  // Gone only as the process ends, after the static objects of the libraries
  // opened since it was made: their bundles are then called no more (a
  // deinit would run on what its library already destroyed).
  ~Loaded();

  std::mutex mutex;
  std::map<std::filesystem::path, std::shared_ptr<Bundle>> bundles;
  // Bundle paths whose opening was taken back by the guard: never opened again.
  std::vector<std::filesystem::path> abandoned;
};
Loaded& loaded();

}  // namespace davud_clap_host::ffi::bundle
