#pragma once
// The test plug-in as the tests load it: a private copy per misbehaviour, so
// every copy is a library of its own with its own switches and record.

#include <filesystem>
#include <memory>
#include <string>

#include "davud/clap_host/ffi/bundle.h"
#include "record.h"

namespace clap_test {

// A copy of the test plug-in at a new path under the scratch folder, inside
// `folder` (created) when given.
std::filesystem::path copy_plugin(const std::string& name, const std::filesystem::path& folder = {});

// Loads a fresh copy with the misbehaviour switches (comma list) set while it loads.
struct Loaded {
  std::filesystem::path path;
  std::shared_ptr<davud_clap_host::ffi::bundle::Bundle> bundle;
  davud_test_clap::Record* record = nullptr;
};
Loaded load_copy(const std::string& switches = "");

// The record of a loaded copy.
davud_test_clap::Record* record_of(const std::filesystem::path& path);

// Sets the switches for the duration of a scope.
class Switches {
 public:
  explicit Switches(const std::string& list);
  ~Switches();
};

}  // namespace clap_test
