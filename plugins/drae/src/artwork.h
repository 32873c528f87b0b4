#pragma once
// The editor's pictures, compiled into the plug-in: the panel background at
// twice the design size, the product logo and the maker's wordmark. Each is
// kept as a chain of pre-shrunk copies so that it stays sharp at any editor
// scale without resampling the large original on every paint.

#include <juce_graphics/juce_graphics.h>

#include <vector>

namespace drae::ui {

// Entry 0 is the decoded image, each next entry half its width and height.
using MipChain = std::vector<juce::Image>;

struct Artwork {
  MipChain background;  // 2360 x 1160, the panel at twice 1180 x 580
  MipChain logo;        // the product name, light on transparency
  MipChain wordmark;    // the maker's name, light on transparency
};

// The one set of pictures of the process, decoded on the first call.
const Artwork& artwork();

// Decodes PNG bytes into an ARGB image; null when they do not decode.
juce::Image load_argb(const void* data, std::size_t size);

// Halves while the last level is at least 25 x 25 pixels. A null image gives
// an empty chain.
MipChain make_mip_chain(const juce::Image& image);

// Draws the smallest level with a source pixel per device pixel, stretched to
// fill `area` even when its proportions differ. An empty chain draws nothing.
void draw_mip(juce::Graphics& g, const MipChain& chain, juce::Rectangle<float> area);

}  // namespace drae::ui
