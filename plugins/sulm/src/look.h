#pragma once
// The SULM II editor's palette and its three embedded Barlow Semi Condensed
// typefaces (each decoded once per process).

#include <juce_graphics/juce_graphics.h>

namespace tkv::ui {

namespace colours {
inline const juce::Colour bgDeep{0xff08090b};
inline const juce::Colour plateTop{0xff30343a};
inline const juce::Colour plateBottom{0xff1d2024};
inline const juce::Colour panel{0xff17191c};
inline const juce::Colour text{0xffe6dfcf};
inline const juce::Colour textDim{0xff7d7769};
inline const juce::Colour accent{0xfff2a541};
inline const juce::Colour ledAmber{0xffffb54a};
inline const juce::Colour ledRed{0xffff4a3d};
inline const juce::Colour ledBlue{0xff42a8ff};
inline const juce::Colour ledGreen{0xff45e08c};
inline const juce::Colour ink{0xfff1efe9};
inline const juce::Colour inkSoft{0xbff1efe9};
inline const juce::Colour inkFaint{0x60f1efe9};
inline const juce::Colour meterGreen{0xff3fe06e};
inline const juce::Colour meterRed{0xffff3b2f};
inline const juce::Colour meterOrange{0xffff9a2e};
inline const juce::Colour meterYellow{0xffffd84a};
}  // namespace colours

namespace fonts {
juce::Font medium(float height);
juce::Font semiBold(float height);
juce::Font bold(float height);
}  // namespace fonts

}  // namespace tkv::ui
