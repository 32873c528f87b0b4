/*
 * Turns font files linked into the binary into JUCE fonts. Each of the three functions decodes its
 * typeface on the first call, keeps it in a static local and returns a font of the requested
 * height that shares it.
 */
#include "look.h"

// Symbols made by `ld -r -b binary` from the typeface files' names; hidden so
// that the plug-in exports nothing but its entry points.
#define SULM_EMBEDDED(name)                                                               \
  extern "C" __attribute__((visibility("hidden"))) const char _binary_##name##_start[]; \
  extern "C" __attribute__((visibility("hidden"))) const char _binary_##name##_end[];

// The linker replaces characters not allowed in a C identifier with underscores, so renaming a
// font file breaks the link until the name here and below follows.
SULM_EMBEDDED(BarlowSemiCondensed_Medium_ttf)
SULM_EMBEDDED(BarlowSemiCondensed_SemiBold_ttf)
SULM_EMBEDDED(BarlowSemiCondensed_Bold_ttf)

#undef SULM_EMBEDDED

namespace tkv::ui::fonts {

namespace {

// The end symbol lies one past the last byte, so the difference is the exact data size.
juce::Typeface::Ptr decode(const char* start, const char* end) {
  return juce::Typeface::createSystemTypefaceFor(start, static_cast<std::size_t>(end - start));
}

}  // namespace

juce::Font medium(float height) {
  static const juce::Typeface::Ptr face =
      decode(_binary_BarlowSemiCondensed_Medium_ttf_start, _binary_BarlowSemiCondensed_Medium_ttf_end);
  return juce::Font(face).withHeight(height);
}

juce::Font semiBold(float height) {
  static const juce::Typeface::Ptr face = decode(_binary_BarlowSemiCondensed_SemiBold_ttf_start,
                                                              _binary_BarlowSemiCondensed_SemiBold_ttf_end);
  return juce::Font(face).withHeight(height);
}

juce::Font bold(float height) {
  static const juce::Typeface::Ptr face =
      decode(_binary_BarlowSemiCondensed_Bold_ttf_start, _binary_BarlowSemiCondensed_Bold_ttf_end);
  return juce::Font(face).withHeight(height);
}

}  // namespace tkv::ui::fonts
