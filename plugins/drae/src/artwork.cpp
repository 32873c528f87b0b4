#include "artwork.h"

#include "mip_chain.h"

// Symbols made by `ld -r -b binary` from the generated files' names (every
// character that is not a letter or digit becomes '_'). Hidden so that the
// plug-in exports nothing but its entry points.
#define DRAE_EMBEDDED(name)                                                                   \
  extern "C" __attribute__((visibility("hidden"))) const char _binary_##name##_start[]; \
  extern "C" __attribute__((visibility("hidden"))) const char _binary_##name##_end[];

DRAE_EMBEDDED(bg_2x_png)
DRAE_EMBEDDED(logo_png)
DRAE_EMBEDDED(brask_audio_png)

#undef DRAE_EMBEDDED

namespace drae::ui {

namespace {

MipChain chain_of(const char* start, const char* end) {
  return make_mip_chain(load_argb(start, static_cast<std::size_t>(end - start)));
}

}  // namespace

const Artwork& artwork() {
  static const Artwork pictures{
      chain_of(_binary_bg_2x_png_start, _binary_bg_2x_png_end),
      chain_of(_binary_logo_png_start, _binary_logo_png_end),
      chain_of(_binary_brask_audio_png_start, _binary_brask_audio_png_end),
  };
  return pictures;
}

juce::Image load_argb(const void* data, std::size_t size) { return tkv::ui::load_argb(data, size); }

MipChain make_mip_chain(const juce::Image& image) {
  // The shared chain halves down to 25 x 13; these pictures stop earlier, at
  // the first level under 25 pixels in either direction. The shared rule
  // always goes at least as far, so its chain only needs cutting short.
  MipChain chain = tkv::ui::make_mip_chain(image);
  for (std::size_t i = 1; i < chain.size(); ++i)
    if (chain[i - 1].getWidth() < 25 || chain[i - 1].getHeight() < 25) {
      chain.resize(i);
      break;
    }
  return chain;
}

void draw_mip(juce::Graphics& g, const MipChain& chain, juce::Rectangle<float> area) {
  if (chain.empty() || chain.front().isNull()) return;
  const float needed = g.getInternalContext().getPhysicalPixelScaleFactor() * area.getWidth() * 0.999f;
  const juce::Image& level = chain[tkv::ui::choose_mip_level(chain, needed)];
  g.setOpacity(1.0f);
  if (!g.isClipEmpty())
    g.drawImageTransformed(level, juce::AffineTransform::scale(area.getWidth() / static_cast<float>(level.getWidth()),
                                                               area.getHeight() / static_cast<float>(level.getHeight()))
                                      .translated(area.getX(), area.getY()));
  g.setOpacity(1.0f);
}

}  // namespace drae::ui
