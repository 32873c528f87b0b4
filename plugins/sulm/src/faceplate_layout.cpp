#include "faceplate_layout.h"

namespace tkv::ui {

namespace faceplate_layout_detail {

void add_knob(FaceplateLayout& l, const char* id, float x, float size, const char* caption, const char* unit) {
  ControlSpec spec;
  spec.paramId = id;
  spec.kind = ControlKind::knob;
  spec.centre = {x, 190.0f};
  spec.size = size;
  spec.caption = juce::String(juce::CharPointer_UTF8(caption));
  spec.unit = unit;
  l.controls.push_back(spec);
}

void add_button(FaceplateLayout& l, const char* id, float x, float y, const char* text, const char* colour) {
  ControlSpec spec;
  spec.paramId = id;
  spec.kind = ControlKind::button;
  spec.centre = {x, y};
  spec.size = 48.0f;
  spec.text = text;
  spec.colour = colour;
  l.controls.push_back(spec);
}

FaceplateLayout build() {
  FaceplateLayout l;
  const char* gain_pair = "\xe2\x80\x93    +";  // en dash, four spaces, plus
  add_knob(l, "gain", 136, 60, "GAIN", "dB | MIC");
  add_button(l, "lineInst", 236, 163, "LINE/INST", "amber");
  add_button(l, "hpf", 236, 217, "HPF", "blue");
  add_knob(l, "sReduction", 340, 48, "S-REDUCTION", "dB");
  add_button(l, "dsOn", 420, 190, "ON", "amber");
  add_knob(l, "compression", 530, 48, "COMPRESSION", "dB");
  add_knob(l, "makeup", 632, 48, "MAKE-UP GAIN", "dB");
  add_button(l, "limit", 712, 190, "LIMIT", "blue");
  add_button(l, "compOn", 768, 190, "ON", "amber");
  add_button(l, "eqOn", 856, 190, "ON", "amber");
  add_knob(l, "lmfFreq", 938, 48, "LMF", "Hz");
  add_knob(l, "lmfGain", 1040, 48, gain_pair, "dB");
  add_knob(l, "mhfFreq", 1142, 48, "MHF", "Hz");
  add_knob(l, "mhfGain", 1244, 48, gain_pair, "dB");
  add_knob(l, "air", 1342, 48, "AIR", "dB");
  add_knob(l, "output", 1466, 48, "GAIN", "dB");
  return l;
}

}  // namespace faceplate_layout_detail

const FaceplateLayout& layout() {
  static const FaceplateLayout built = faceplate_layout_detail::build();
  return built;
}

juce::Rectangle<int> control_bounds(const ControlSpec& spec) {
  const float cx = spec.centre.x;
  const float cy = spec.centre.y;
  if (spec.kind == ControlKind::button) {
    const float w = spec.size * 2.8f / 2.2f;
    const float h = w * 0.5f;
    return {juce::roundToInt(cx - w * 0.5f), juce::roundToInt(cy - h * 0.5f), juce::roundToInt(w),
            juce::roundToInt(h)};
  }
  const float r = spec.size * 0.5f * 1.45f;
  return {juce::roundToInt(cx - r), juce::roundToInt(cy - r), juce::roundToInt(r + r), juce::roundToInt(r + r)};
}

}  // namespace tkv::ui
