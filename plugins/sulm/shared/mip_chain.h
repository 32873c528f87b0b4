#pragma once
// Control images kept as chains of pre-shrunk copies, drawn from the smallest
// copy that still has a source pixel per device pixel: sharp at any editor
// scale without resampling a large image on every paint.

#include <juce_graphics/juce_graphics.h>

#include <vector>

namespace tkv::ui {

// Entry 0 is the decoded image, each next entry half its width and height.
using MipChain = std::vector<juce::Image>;

// Decodes PNG (or any JUCE-readable) bytes into an ARGB image; null on failure.
juce::Image load_argb(const void* data, std::size_t size);

// Halves while the last level is at least 25 x 13, each pixel the rounded
// average of its four source pixels (premultiplied bytes, edges clamped).
MipChain make_mip_chain(const juce::Image& image);

// Index of the smallest level at least `needed` pixels wide, or 0 when none is.
std::size_t choose_mip_level(const MipChain& chain, float needed);

// Draws the best level centred on `centre`, `size` units wide, rotated by
// `angle` radians clockwise. An empty chain draws nothing.
void draw_mip(juce::Graphics& g, const MipChain& chain, juce::Point<float> centre, float size, float angle);

}  // namespace tkv::ui
