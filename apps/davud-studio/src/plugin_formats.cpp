/*
 * Builds a fresh registry on each call, adding CLAP, VST3 and Audio Unit in that order, each with
 * its prefix and its host library's create function.
 */
#include "davud/studio/plugin_formats.h"

#include "davud/au_host/lib.h"
#include "davud/clap_host/lib.h"
#include "davud/vst3_host/lib.h"

namespace davud_studio::plugin_formats {

davud_plugin_formats::Registry hosted() {
  davud_plugin_formats::Registry formats;
  formats.add({"CLAP", "clap:", &davud_clap_host::create});
  formats.add({"VST3", "vst3:", &davud_vst3_host::create});
  formats.add({"Audio Unit", "au:", &davud_au_host::create});
  return formats;
}

}  // namespace davud_studio::plugin_formats
