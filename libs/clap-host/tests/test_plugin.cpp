/*
 * Gives a test its own copy of the test plug-in: `load_copy` copies the library, sets the
 * environment switches, loads the bundle and then fetches the record the library exports.
 */
#include "test_plugin.h"

#include <dlfcn.h>

#include <atomic>
#include <cstdlib>

#include <gtest/gtest.h>

namespace clap_test {

namespace fs = std::filesystem;

fs::path copy_plugin(const std::string& name, const fs::path& folder) {
  static std::atomic<int> counter{0};
  // A new folder per copy, since dlopen on one path twice hands back the same library.
  const fs::path dir = folder.empty() ? fs::path(DAVUD_TEST_TMP) / ("copies" + std::to_string(counter++)) : folder;
  fs::create_directories(dir);
  const fs::path target = dir / name;
  fs::copy_file(DAVUD_TEST_CLAP, target, fs::copy_options::overwrite_existing);
  return target;
}

Switches::Switches(const std::string& list) { setenv(davud_test_clap::kMisbehave, list.c_str(), 1); }
Switches::~Switches() { unsetenv(davud_test_clap::kMisbehave); }

davud_test_clap::Record* record_of(const fs::path& path) {
  // RTLD_NOLOAD loads nothing: a path that is not loaded yet gives null, as after a failed load.
  void* handle = dlopen(path.c_str(), RTLD_NOW | RTLD_NOLOAD);
  if (handle == nullptr) return nullptr;
  using Fn = davud_test_clap::Record* (*)();
  auto fn = reinterpret_cast<Fn>(dlsym(handle, "davud_test_clap_record"));
  dlclose(handle);  // drops only the reference taken here
  return fn != nullptr ? fn() : nullptr;
}

Loaded load_copy(const std::string& switches) {
  Loaded loaded;
  loaded.path = copy_plugin("TestClap.clap");
  // Lives until the return, so the switches are set during the load and unset afterwards.
  Switches set(switches);
  auto bundle = davud_clap_host::ffi::bundle::Bundle::load(loaded.path);
  EXPECT_TRUE(bundle.has_value()) << (bundle ? "" : bundle.error().display());
  if (bundle) loaded.bundle = *bundle;
  loaded.record = record_of(loaded.path);
  return loaded;
}

}  // namespace clap_test
