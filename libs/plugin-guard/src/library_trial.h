#pragma once
// A library's load tried first in a process of its own: the program run as
// its trial child (library_loader.h), which loads the library, running its
// constructors, and ends. One that never comes back there is never loaded in
// this process, where it would hold the C library's loader lock for good.

#include <filesystem>
#include <functional>
#include <string>

namespace davud_plugin_guard::library::library_trial_detail {

enum class Trial {
  Loaded,          // the child ended as one whose load came back loaded
  Failed,          // the child's loader refused the library
  Crashed,         // the child ended otherwise (a constructor crashed, or ended the process)
  DidNotComeBack,  // ended by us, its load still under way
  NotTried,        // no child could be started, or its end could not be told
};

struct TrialResult {
  Trial trial = Trial::NotTried;
  // Failed: the loader's own words there (may be empty); Crashed: how it ended.
  std::string reason;
};

// Runs `program` as the trial child of `file` (loaded into a namespace apart
// when `apart`, as dlmopen loads it) and waits until it ends, or until
// `wait_on` (which waits a moment) answers false; the child and anything it
// started are then ended.
TrialResult try_elsewhere(const std::filesystem::path& program, const std::string& file, bool apart,
                          const std::function<bool()>& wait_on);

}  // namespace davud_plugin_guard::library::library_trial_detail
