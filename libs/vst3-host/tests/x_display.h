#pragma once
// A private X server for the tests of editor windows: every test process
// starts its own Xvfb on a free display (announced through -displayfd),
// points DISPLAY at it before the first connection, and stops it at exit.

#include <string>

namespace davud_vst3_host_testing {

// The display name, or an empty text when Xvfb could not be started (the
// caller fails the test: these tests need it).
const std::string& x_server();

// Writes the whole screen as PNG through xwd and ImageMagick's convert;
// false when either tool is missing or fails. With DAVUD_KEEP_SCREENSHOTS
// set to a folder, a copy is kept there.
bool screenshot(const std::string& png_path);

}  // namespace davud_vst3_host_testing
