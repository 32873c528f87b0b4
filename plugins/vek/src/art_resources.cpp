#include "art_resources.h"

// Symbols made by `ld -r -b binary` from the generated files' names. Declared
// hidden so that the plug-in exports nothing but its entry points.
#define VEK_EMBEDDED(name)                                                       \
  extern "C" __attribute__((visibility("hidden"))) const char _binary_##name##_start[]; \
  extern "C" __attribute__((visibility("hidden"))) const char _binary_##name##_end[];

VEK_EMBEDDED(background_png)
VEK_EMBEDDED(layout_json)
VEK_EMBEDDED(typeface_ttf)
VEK_EMBEDDED(frames_zip)

#undef VEK_EMBEDDED

namespace vek {

namespace {

Resource span(const char* start, const char* end) {
  return {start, static_cast<std::size_t>(end - start)};
}

}  // namespace

Resource background_png() { return span(_binary_background_png_start, _binary_background_png_end); }
Resource layout_json() { return span(_binary_layout_json_start, _binary_layout_json_end); }
Resource typeface_ttf() { return span(_binary_typeface_ttf_start, _binary_typeface_ttf_end); }
Resource frames_zip() { return span(_binary_frames_zip_start, _binary_frames_zip_end); }

}  // namespace vek
