/*
 * Decodes the pictures linked into the plug-in and keeps them in one shared structure. The linker
 * supplies a start and an end symbol for each picture; load turns each pair into an image or a mip
 * chain, and artwork runs load on first use.
 */
#include "artwork.h"

// Symbols made by `ld -r -b binary` from the pictures' file names; hidden so
// that the plug-in exports nothing but its entry points.
#define SULM_ART(name)                                                                    \
  extern "C" __attribute__((visibility("hidden"))) const char _binary_##name##_start[]; \
  extern "C" __attribute__((visibility("hidden"))) const char _binary_##name##_end[];

// Each line declares two symbols: knob_skirt_png gives _binary_knob_skirt_png_start and
// _binary_knob_skirt_png_end. The name must match the embedded file's, or the link fails.
SULM_ART(knob_skirt_png)
SULM_ART(knob_pointer_png)
SULM_ART(btn_off_png)
SULM_ART(led_red_png)
SULM_ART(knob_shadow_png)
SULM_ART(btn_shadow_png)
SULM_ART(led_shadow_png)
SULM_ART(plate_png)
SULM_ART(dust_panel_png)
SULM_ART(dust_glass_png)

#undef SULM_ART

namespace tkv::ui {

namespace {

juce::Image image(const char* start, const char* end) {
  // The end symbol lies one past the last byte, so the difference is the size in bytes.
  return load_argb(start, static_cast<std::size_t>(end - start));
}

MipChain chain(const char* start, const char* end) { return make_mip_chain(image(start, end)); }

Artwork load() {
  Artwork a;
  a.knobSkirt = chain(_binary_knob_skirt_png_start, _binary_knob_skirt_png_end);
  a.knobPointer = chain(_binary_knob_pointer_png_start, _binary_knob_pointer_png_end);
  a.buttonCap = chain(_binary_btn_off_png_start, _binary_btn_off_png_end);
  a.lampRed = chain(_binary_led_red_png_start, _binary_led_red_png_end);
  a.knobShadow = chain(_binary_knob_shadow_png_start, _binary_knob_shadow_png_end);
  a.buttonShadow = chain(_binary_btn_shadow_png_start, _binary_btn_shadow_png_end);
  a.ledShadow = chain(_binary_led_shadow_png_start, _binary_led_shadow_png_end);
  a.plate = image(_binary_plate_png_start, _binary_plate_png_end);
  a.panelDust = image(_binary_dust_panel_png_start, _binary_dust_panel_png_end);
  a.glassDust = image(_binary_dust_glass_png_start, _binary_dust_glass_png_end);
  return a;
}

}  // namespace

const Artwork& artwork() {
  // Built once, so paint code can call this on each draw without decoding again.
  static const Artwork loaded = load();
  return loaded;
}

}  // namespace tkv::ui
