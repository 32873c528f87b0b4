#pragma once
// The test module's bundle, copies of it under other names, environment
// settings that undo themselves, and running a check in a forked child (for
// misbehaving modules and process-wide state such as the module exit).

#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>

namespace vst3_fixture {

namespace fs = std::filesystem;

inline fs::path test_bundle() { return DAVUD_TEST_VST3_BUNDLE; }
inline fs::path probe_child() { return DAVUD_TEST_VST3_PROBE_CHILD; }

// Class ids of the test module.
inline constexpr const char* kGainId = "vst3:DA7D0001000000000000000000000001";
inline constexpr const char* kSynthId = "vst3:DA7D0002000000000000000000000002";

// A copy of the test bundle at folder/<name>.vst3 with its library named <name>.so.
inline fs::path copy_bundle(const fs::path& folder, const std::string& name) {
  const fs::path bundle = folder / (name + ".vst3");
  const fs::path arch = bundle / "Contents" / "x86_64-linux";
  fs::create_directories(arch);
  fs::copy_file(test_bundle() / "Contents/x86_64-linux/DavudTestVst3.so", arch / (name + ".so"),
                fs::copy_options::overwrite_existing);
  return bundle;
}

// A copy of the bundle whose module needs a library of its own, kept beside
// the module; remove `needed_library(bundle)` to make the load fail.
inline fs::path copy_needs_library_bundle(const fs::path& folder) {
  const fs::path bundle = folder / "DavudNeedsLib.vst3";
  fs::create_directories(folder);
  fs::copy(DAVUD_TEST_NEEDS_LIBRARY_BUNDLE, bundle, fs::copy_options::recursive | fs::copy_options::overwrite_existing);
  return bundle;
}
inline fs::path needed_library(const fs::path& bundle) {
  return bundle / "Contents" / "x86_64-linux" / "libdavud_test_needed.so";
}

class ScopedEnv {
 public:
  ScopedEnv(std::string name, const std::string& value) : name_(std::move(name)) {
    if (const char* old = std::getenv(name_.c_str())) old_ = old;
    ::setenv(name_.c_str(), value.c_str(), 1);
  }
  ~ScopedEnv() {
    if (old_) ::setenv(name_.c_str(), old_->c_str(), 1);
    else ::unsetenv(name_.c_str());
  }
  ScopedEnv(const ScopedEnv&) = delete;
  ScopedEnv& operator=(const ScopedEnv&) = delete;

 private:
  std::string name_;
  std::optional<std::string> old_;
};

struct ChildEnd {
  bool exited = false;
  int code = -1;
  int signal = 0;
};

// Runs the check in a forked child; its result becomes the exit code.
inline ChildEnd in_child(const std::function<int()>& check) {
  const pid_t child = fork();
  if (child == 0) {
    int code = 99;
    try {
      code = check();
    } catch (...) {
      code = 98;
    }
    _exit(code);
  }
  int status = 0;
  waitpid(child, &status, 0);
  ChildEnd end;
  end.exited = WIFEXITED(status);
  if (end.exited) end.code = WEXITSTATUS(status);
  if (WIFSIGNALED(status)) end.signal = WTERMSIG(status);
  return end;
}

}  // namespace vst3_fixture
