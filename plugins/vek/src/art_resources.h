#pragma once
// The art compiled into the plug-in by the linker (see CMakeLists.txt): the
// background picture, the layout document, the typeface and the frame archive.

#include <cstddef>

namespace vek {

struct Resource {
  const void* data;
  std::size_t size;
};

Resource background_png();
Resource layout_json();
Resource typeface_ttf();
Resource frames_zip();

}  // namespace vek
