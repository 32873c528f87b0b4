/*
 * Fills a registry with the hosted formats, then constructs the installation from it.
 */
#include "host_formats.h"

#include "davud/studio/plugin_formats.h"

namespace davud_testing {

HostFormats::HostFormats() : registry_(davud_studio::plugin_formats::hosted()), installation_(registry_) {}

}  // namespace davud_testing
