#pragma once
// The plug-in formats the program registers at start (CLAP, VST3, Audio
// Unit), installed while a HostFormats lives: for tests that make hosted
// inserts through the mixer as the program does.

#include "davud/plugin_formats/registry.h"

namespace davud_testing {

class HostFormats {
 public:
  HostFormats();
  HostFormats(const HostFormats&) = delete;
  HostFormats& operator=(const HostFormats&) = delete;

 private:
  davud_plugin_formats::Registry registry_;
  davud_plugin_formats::Installation installation_;
};

}  // namespace davud_testing
