#pragma once
// The front-panel pictures, decoded once per process and shared by every
// editor: control images as mip chains, the panel-sized ones as single images.

#include "mip_chain.h"

#include <juce_graphics/juce_graphics.h>

namespace tkv::ui {

struct Artwork {
  MipChain knobSkirt;
  MipChain knobPointer;
  MipChain buttonCap;
  MipChain lampRed;
  MipChain knobShadow;
  MipChain buttonShadow;
  MipChain ledShadow;
  juce::Image plate;
  juce::Image panelDust;
  juce::Image glassDust;
};

// The one artwork, loaded on the first call (thread-safe). A picture that fails
// to decode is left empty (chain) or null (image), and drawing skips it.
const Artwork& artwork();

}  // namespace tkv::ui
