#include "scratch.h"

#include <sys/resource.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>

namespace davud_testing {
namespace scratch_detail {

std::string& scratch_path() {
  static std::string path;
  return path;
}

void remove_scratch() {
  std::error_code ignored;
  std::filesystem::remove_all(scratch_path(), ignored);
}

}  // namespace scratch_detail
using namespace scratch_detail;

const char* scratch_dir() {
  std::string& path = scratch_path();
  if (path.empty()) {
    path = std::string(DAVUD_TEST_TMP_BASE) + "/p" + std::to_string(::getpid());
    std::error_code ignored;
    std::filesystem::create_directories(path, ignored);
    std::atexit(remove_scratch);
  }
  return path.c_str();
}

namespace scratch_detail {

// The process also leaves the machine alone: before any test runs, HOME, the
// temporary folder and the system's plug-in folders point into its scratch
// folder, and the settings folder and plug-in search lists of the caller's
// environment are forgotten. This file is linked into every test binary as
// objects, not from an archive, so that this happens without a call. A
// developer's installed plug-ins, settings and home never change what a test
// sees; tests that want a plug-in folder name it themselves.
bool own_environment() {
  const std::filesystem::path scratch = scratch_dir();
  std::error_code ignored;
  for (const char* folder : {"home", "tmp", "system"}) std::filesystem::create_directories(scratch / folder, ignored);
  ::setenv("HOME", (scratch / "home").c_str(), 1);
  ::setenv("TMPDIR", (scratch / "tmp").c_str(), 1);
  // An empty folder in place of "/" for /usr/lib/vst3, /usr/local/lib/vst3
  // and /usr/lib/clap; ~/.vst3 and ~/.clap follow HOME.
  ::setenv("DAVUD_SYSTEM_PLUGIN_ROOT", (scratch / "system").c_str(), 1);
  // Mesa keeps compiled shaders under the home of the password database, not
  // HOME's. One folder for all of a build's tests: the shaders are the same
  // for every program a test starts, and a cache that started empty in each
  // test would cost every start a fifth of a second of compiling.
  ::setenv("MESA_SHADER_CACHE_DIR", DAVUD_TEST_TMP_BASE "/shared/mesa-shader-cache", 1);
  for (const char* name : {"VST3_PATH", "CLAP_PATH", "DAVUD_CONFIG_DIR", "DAVUD_NO_PREFS", "DAVUD_PLUGINS",
                           "DAVUD_CONTROL_ROOTS", "XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME",
                           "XDG_STATE_HOME"}) {
    ::unsetenv(name);
  }
  // Beside tests that keep time with a server running without real-time
  // priority, a runner has every other test yield the processors to them
  // (scripts/test): this one, and the programs and servers it starts, run
  // at the niceness named. Set before any thread starts, every later thread
  // and child inherits it.
  if (const char* nice = std::getenv("DAVUD_TEST_BESIDE_NICE")) (void)::setpriority(PRIO_PROCESS, 0, std::atoi(nice));
  return true;
}

const bool kOwnEnvironment = own_environment();

}  // namespace scratch_detail

}  // namespace davud_testing
