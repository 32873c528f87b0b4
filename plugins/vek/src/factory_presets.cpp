/*
 * Holds the factory preset table and converts between two forms of the same settings: the named
 * fields the signal chain works with, and a flat array of 25 floats in parameter order. values_of
 * and settings_of mirror each other except for bypass, which exists just in the array.
 * preset_differs flattens a table row with values_of and compares it with live values entry by
 * entry. The table, both converters and the ParamIndex order therefore have to change together
 * when a parameter is added.
 */
#include "factory_presets.h"

#include <algorithm>
#include <cmath>

namespace vek {

namespace {

// Every preset keeps inputTrim 0, lowFreq 110 and the four section switches on.
constexpr ChainSettings preset(float hpf_freq, bool hpf_on, float low_gain, float high_freq, float high_gain,
                               float threshold, float sc_hpf, float release, int ratio, float blend,
                               float makeup, float width_hpf, float width, float weight, float sheen,
                               float density, bool edge_on, float output_trim) {
  // The arguments are positional and nearly all numeric, so two swapped columns in the table still
  // compile; check a new row against the column header above it.
  ChainSettings s;
  s.input_trim = 0.0f;
  s.hpf_freq = hpf_freq;
  s.hpf_on = hpf_on;
  s.low_freq = 110.0f;
  s.low_gain = low_gain;
  s.high_freq = high_freq;
  s.high_gain = high_gain;
  s.eq_on = true;
  s.threshold = threshold;
  s.sc_hpf = sc_hpf;
  s.release = release;
  s.ratio = ratio;
  s.comp_blend = blend;
  s.makeup = makeup;
  s.comp_on = true;
  s.width_hpf = width_hpf;
  s.width = width;
  s.width_on = true;
  s.weight = weight;
  s.sheen = sheen;
  s.density = density;
  s.flux_on = true;
  s.edge_on = edge_on;
  s.output_trim = output_trim;
  return s;
}

}  // namespace

// clang-format off
const std::array<FactoryPreset, factory_preset_count> factory_presets{{
  //                                  hpf  on     low   highF  highG thr  sc   rel  ratio blend mkup wHpf width weight sheen dens  edge   out
  {"Neutral Foundation",       preset(25, false,  0.0f, 11000, 0.0f, 12, 100, 400, 0, 1.0f,  0.0f, 150, 0.0f,  0.0f, 0.0f,  0.0f,  false, 0.0f)},
  {"Mix - Quiet Glue",         preset(25, false,  0.3f, 11000, 0.4f,  8, 100, 600, 0, 0.35f, 0.4f, 150, 0.0f,  0.08f, 0.0f, 0.08f, false, -0.2f)},
  {"Mix - Open Horizon",       preset(25, false, -0.3f, 11000, 0.7f, 12, 100, 400, 0, 0.3f,  0.2f, 180, 0.17f, 0.0f, 0.06f, 0.06f, false, -0.2f)},
  {"Master - Velvet Lift",     preset(22, true,   0.5f, 11000, 0.6f, 10, 100, 400, 0, 0.3f,  0.0f, 150, 0.0f,  0.0f, 0.08f, 0.12f, false, -0.3f)},
  {"Master - Focused Center",  preset(25, false,  0.0f, 11000, 0.0f,  8, 180, 700, 0, 0.25f, 0.3f, 250, 0.08f, 0.15f, 0.0f, 0.12f, false, -0.25f)},
  {"Master - Warm Detail",     preset(25, false,  0.25f, 11000, -0.2f, 12, 100, 400, 0, 0.2f, 0.0f, 150, 0.0f, 0.25f, 0.1f, 0.2f, false, -0.6f)},
  {"Drums - Compact Punch",    preset(25, true,   0.0f, 11000, 0.0f,  3, 100, 140, 1, 0.5f,  1.2f, 150, 0.1f,  0.2f, 0.0f,  0.22f, false, -0.5f)},
  {"Drums - Parallel Room",    preset(25, false,  0.0f, 11000, 0.6f,  0, 100, 350, 1, 0.35f, 2.0f, 220, 0.2f,  0.0f, 0.0f,  0.14f, false, -0.5f)},
  {"Vocals - Smooth Stack",    preset(75, true,  -0.8f, 11000, 1.0f,  4, 100, 240, 0, 0.65f, 0.7f, 150, 0.0f,  0.1f, 0.12f, 0.12f, false, -0.3f)},
  {"Vocals - Air and Body",    preset(60, true,   0.8f, 16000, 1.2f,  8, 100, 400, 0, 0.3f,  0.4f, 150, 0.0f,  0.0f, 0.1f,  0.1f,  false, -0.5f)},
  {"Music - Soft Focus",       preset(30, true,   0.3f, 11000, -0.3f, 12, 100, 400, 0, 0.35f, 0.0f, 150, 0.1f, 0.15f, 0.0f, 0.16f, false, -0.3f)},
  {"Music - Wide Canopy",      preset(40, true,   0.0f, 14000, 0.6f, 12, 100, 400, 0, 0.2f,  0.0f, 300, 0.3f,  0.0f, 0.12f, 0.08f, false, -0.5f)},
  {"Color - Copper Contour",   preset(25, false,  0.5f, 11000, -0.5f, 12, 100, 400, 0, 0.3f, 0.0f, 150, 0.0f,  0.4f, 0.18f, 0.35f, false, -0.8f)},
  {"Color - Amber Edge",       preset(25, false,  0.0f, 11000, 0.4f, 12, 100, 400, 0, 0.2f,  0.0f, 150, 0.0f,  0.2f, 0.3f,  0.32f, true,  -1.0f)},
}};
// clang-format on

ParamValues values_of(const ChainSettings& s, bool bypass) {
  auto b = [](bool on) { return on ? 1.0f : 0.0f; };
  // The order has to follow ParamIndex exactly, because the entries carry no names. An entry
  // dropped from the middle would still compile, shift the later values by one and leave 0 in the
  // last place.
  return {s.input_trim, s.hpf_freq,  b(s.hpf_on),  s.low_freq,   s.low_gain,   s.high_freq,   s.high_gain,
          b(s.eq_on),   s.threshold, s.sc_hpf,     s.release,    static_cast<float>(s.ratio), s.comp_blend,
          s.makeup,     b(s.comp_on), s.width_hpf, s.width,      b(s.width_on), s.weight,     s.sheen,
          s.density,    b(s.flux_on), b(s.edge_on), s.output_trim, b(bypass)};
}

// Bypass is not carried over; VEKProcessor::render reads it from the array itself.
ChainSettings settings_of(const ParamValues& v) {
  // Exactly 0.5 reads as off, and so does NaN, since that comparison is false.
  auto on = [&](int i) { return v[static_cast<std::size_t>(i)] > 0.5f; };
  auto f = [&](int i) { return v[static_cast<std::size_t>(i)]; };
  ChainSettings s;
  s.input_trim = f(p_input_trim);
  s.hpf_freq = f(p_hpf_freq);
  s.hpf_on = on(p_hpf_on);
  s.low_freq = f(p_low_freq);
  s.low_gain = f(p_low_gain);
  s.high_freq = f(p_high_freq);
  s.high_gain = f(p_high_gain);
  s.eq_on = on(p_eq_on);
  s.threshold = f(p_threshold);
  s.sc_hpf = f(p_sc_hpf);
  s.release = f(p_release);
  // Collapses to one of the two indexes of ratio_choices, whatever the float held.
  s.ratio = on(p_ratio) ? 1 : 0;
  s.comp_blend = f(p_comp_blend);
  s.makeup = f(p_makeup);
  s.comp_on = on(p_comp_on);
  s.width_hpf = f(p_width_hpf);
  s.width = f(p_width);
  s.width_on = on(p_width_on);
  s.weight = f(p_weight);
  s.sheen = f(p_sheen);
  s.density = f(p_density);
  s.flux_on = on(p_flux_on);
  s.edge_on = on(p_edge_on);
  s.output_trim = f(p_output_trim);
  return s;
}

bool preset_differs(const ParamValues& values, int preset_index) {
  // Without a valid preset there is nothing to equal, so the answer is true; the test also guards
  // the array access below.
  if (preset_index < 0 || preset_index >= factory_preset_count) return true;
  const ParamValues reference = values_of(factory_presets[static_cast<std::size_t>(preset_index)].values, false);
  for (int i = 0; i < param_count; ++i) {
    // Toggling bypass must not mark a preset as changed, so the false passed to values_of above
    // has no effect on the result.
    if (i == p_bypass) continue;
    const auto k = static_cast<std::size_t>(i);
    // Just over half a step absorbs rounding from the host's 0..1 scale. For hpfFreq with step 0.1
    // the limit is 0.051: 25.05 still matches 25, while 25.1 differs. Switches have step 1 and
    // limit 0.51, so a flip from 0 to 1 counts. The 0.0001 floor would matter for steps below
    // about 0.0002.
    const float tolerance = std::max(0.51f * param_specs[k].step, 0.0001f);
    if (std::abs(values[k] - reference[k]) > tolerance) return true;
  }
  return false;
}

}  // namespace vek
