#pragma once
// DRAE's test helpers: those of all the plug-ins' tests (test signals, raw
// float files, running python3-numpy, sox and aubiopitch), and DRAE's own
// reference calculations.

#include "test_tools.h"

#include <string>

namespace drae_testing {

using namespace davud_plugin_testing;

inline std::string reference() { return python + " " + source("plugins/drae/tests/reference.py"); }

}  // namespace drae_testing
