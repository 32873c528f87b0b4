#pragma once
// VEK's test helpers: those of all the plug-ins' tests (test signals, raw
// float files, running the independent Python checkers).

#include "test_tools.h"

namespace vek_testing {

using namespace davud_plugin_testing;

}  // namespace vek_testing
