#pragma once
// The plug-in formats the program hosts, and the one question the mixer asks
// of them: make a processor for this plug-in reference. The program registers
// its formats (CLAP, VST3, Audio Unit) at start and installs the registry;
// the mixer and the libraries beside it reach the hosts only through it, so
// none of them links a host.

#include <expected>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "davud/dsp/plugin.h"

namespace davud_plugin_formats {

// Makes an instance for an id of the format's own form; null when the host
// cannot (it logs why).
using MakeInstance = std::unique_ptr<davud_dsp::Plugin> (*)(std::string_view id);

struct Format {
  std::string name;    // for messages: "CLAP"
  std::string prefix;  // every id of the format starts with it: "clap:"
  MakeInstance make = nullptr;
};

// Filled once before it is installed, then only read (from any thread).
class Registry {
 public:
  void add(Format format);

  // The format whose prefix starts the id; null when no format claims it.
  const Format* format_of(std::string_view id) const noexcept;

  // A new instance from the format the id names, or why there is none: no
  // registered format claims the id, or its host could not make it.
  std::expected<std::unique_ptr<davud_dsp::Plugin>, std::string> make(std::string_view id) const;

  std::span<const Format> formats() const noexcept { return formats_; }

 private:
  std::vector<Format> formats_;
};

// The registry the program installed (null before and after); it must
// outlive every instance made through it.
void install(const Registry* registry) noexcept;
const Registry* installed() noexcept;

// Installs a registry for its own lifetime, then the one installed before.
class Installation {
 public:
  explicit Installation(const Registry& registry) noexcept : before_(installed()) { install(&registry); }
  ~Installation() { install(before_); }
  Installation(const Installation&) = delete;
  Installation& operator=(const Installation&) = delete;

 private:
  const Registry* before_;
};

}  // namespace davud_plugin_formats
