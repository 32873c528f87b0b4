#pragma once
// The LED meter: output PPM row, gain-reduction row and the SIG, CLIP and
// S-DET lamps, drawn from values the editor's timer writes; plus the
// ballistics that turn taken meter values into those values.

#include <juce_gui_basics/juce_gui_basics.h>

namespace tkv::ui {

struct LedState {
  float level = -60.0f;     // displayed output, dB on the PPM scale (0 = +6 dBu)
  float reduction = 0.0f;   // displayed gain reduction, dB
  float sigHold = 0.0f, clipHold = 0.0f, detHold = 0.0f;  // seconds left lit
  int ppmLit = 0;           // 0..10, from the left
  int grLit = 0;            // 0..10, from the right
  int indicators = 0;       // 1 SIG, 2 CLIP, 4 S-DET
};

// What one timer tick took from the processor.
struct MeterTake {
  float output_l = -100.0f, output_r = -100.0f;  // dBu
  float preamp = -100.0f;                         // dBu
  float gain_reduction = 0.0f;                    // dB
  bool de_ess = false, clipped = false;
  int channels = 2;
};

// Advances the display by one tick of `dt` seconds (limited to 0.001..0.1).
LedState advance_meters(const LedState& state, const MeterTake& take, double dt);

int ppm_segments(float level);
int gr_segments(float reduction);

class LedDisplay : public juce::Component {
 public:
  LedState state;
  void paint(juce::Graphics& g) override;
  static void drawSegment(juce::Graphics& g, juce::Rectangle<float> r, juce::Colour c, bool lit);
};

}  // namespace tkv::ui
