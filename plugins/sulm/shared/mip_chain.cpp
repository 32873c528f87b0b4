/*
 * Decodes images, shrinks them step by step into a chain and draws the level that suits the device
 * scale. make_mip_chain builds the chain once, and draw_mip then picks from it on each paint
 * through choose_mip_level.
 */
#include "mip_chain.h"

#include <algorithm>

namespace tkv::ui {

juce::Image load_argb(const void* data, std::size_t size) {
  juce::Image image = juce::ImageFileFormat::loadFrom(data, size);
  if (image.isValid() && image.getFormat() != juce::Image::ARGB) image = image.convertedToFormat(juce::Image::ARGB);
  return image;
}

namespace {

juce::Image halve(const juce::Image& source) {
  const int w = source.getWidth();
  const int h = source.getHeight();
  // Left uncleared, since the loops write each pixel; an odd size rounds down, 25 to 12.
  juce::Image result(juce::Image::ARGB, w / 2, h / 2, false);
  const juce::Image::BitmapData in(source, juce::Image::BitmapData::readOnly);
  const juce::Image::BitmapData out(result, juce::Image::BitmapData::writeOnly);
  for (int y = 0; y < h / 2; ++y)
    for (int x = 0; x < w / 2; ++x) {
      const int x0 = std::min(2 * x, w - 1), x1 = std::min(2 * x + 1, w - 1);
      const int y0 = std::min(2 * y, h - 1), y1 = std::min(2 * y + 1, h - 1);
      const juce::uint8* a = in.getPixelPointer(x0, y0);
      const juce::uint8* b = in.getPixelPointer(x1, y0);
      const juce::uint8* c = in.getPixelPointer(x0, y1);
      const juce::uint8* d = in.getPixelPointer(x1, y1);
      juce::uint8* dest = out.getPixelPointer(x, y);
      // Adding 2 before dividing by 4 rounds to nearest: 1, 2, 2, 2 sum to 7 and give 2, not 1.
      for (int byte = 0; byte < 4; ++byte)
        dest[byte] = static_cast<juce::uint8>((a[byte] + b[byte] + c[byte] + d[byte] + 2) / 4);
    }
  return result;
}

}  // namespace

MipChain make_mip_chain(const juce::Image& image) {
  MipChain chain;
  if (image.isNull()) return chain;
  juce::Image level = image.getFormat() == juce::Image::ARGB ? image : image.convertedToFormat(juce::Image::ARGB);
  chain.push_back(level);
  // Both sides must be large enough: 100 x 100 gives 50, 25 and 12, then stops.
  while (chain.back().getWidth() >= 25 && chain.back().getHeight() >= 13)
    chain.push_back(halve(chain.back()));
  return chain;
}

std::size_t choose_mip_level(const MipChain& chain, float needed) {
  // Searches from the smallest level up. With widths 100, 50, 25 and 12, a need of 40 gives index
  // 1.
  for (std::size_t i = chain.size(); i-- > 0;)
    if (static_cast<float>(chain[i].getWidth()) >= needed) return i;
  return 0;
}

void draw_mip(juce::Graphics& g, const MipChain& chain, juce::Point<float> centre, float size, float angle) {
  if (chain.empty() || chain.front().isNull()) return;
  // The factor 0.999 keeps rounding errors from choosing a larger level when the width fits
  // exactly.
  const float needed = g.getInternalContext().getPhysicalPixelScaleFactor() * size * 0.999f;
  const juce::Image& level = chain[choose_mip_level(chain, needed)];
  const float k = size / static_cast<float>(level.getWidth());
  // Images are drawn with the context's current opacity, so an earlier translucent colour would
  // fade them.
  g.setOpacity(1.0f);
  // The image's middle moves to the origin first, so scaling and rotation turn about it.
  const auto transform = juce::AffineTransform::translation(-static_cast<float>(level.getWidth()) / 2.0f,
                                                            -static_cast<float>(level.getHeight()) / 2.0f)
                             .scaled(k)
                             .rotated(angle)
                             .translated(centre);
  if (!g.isClipEmpty()) g.drawImageTransformed(level, transform);
}

}  // namespace tkv::ui
