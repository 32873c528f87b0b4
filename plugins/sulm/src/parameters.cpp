/*
 * Turns knob legends into host parameters and hands their live values to the strip. Each legend
 * table feeds a range whose two conversion functions interpolate between neighbouring points,
 * while the text helpers format and parse what the user sees. create_parameter_layout gathers
 * these pieces into groups for the value tree state. StripParams looks up the raw value pointers
 * once, at construction, and read copies the values into a plain StripSettings on each call, so
 * the state and its layout must exist before StripParams does.
 */
#include "parameters.h"

#include "on_off_text.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace tkv {

namespace {

// The points must rise from left to right, because the reverse mapping clamps between the first
// and the last and takes the first interval whose upper end reaches the value. With eleven points,
// the default gain of 28 is index 5 and so sits at 0.5 of the travel.
constexpr std::array<float, 11> gain_legend{8, 10, 12, 16, 22, 28, 32, 36, 40, 47, 63};
constexpr std::array<float, 11> s_reduction_legend{0, 1, 2, 4, 6, 8, 9, 10, 11, 12, 13};
constexpr std::array<float, 11> compression_legend{0, 0.5f, 1.5f, 6, 9, 12, 14, 16, 18, 19, 20};
constexpr std::array<float, 11> makeup_legend{0, 1, 3, 5, 7, 9, 11, 13, 15, 17, 20};
// The two frequency legends are mapped geometrically, which divides by a point and takes
// logarithms, so their points must stay above zero.
constexpr std::array<float, 11> lmf_freq_legend{30, 40, 50, 80, 125, 160, 200, 300, 500, 640, 700};
constexpr std::array<float, 11> mhf_freq_legend{680, 820, 1000, 1500, 2700, 3400, 4500, 6500, 10000, 13000, 15000};
constexpr std::array<float, 11> eq_gain_legend{-12, -10, -7.5f, -5, -2.5f, 0, 2.5f, 5, 7.5f, 10, 12};
constexpr std::array<float, 11> air_legend{-10, -8, -6, -4, -2, 0, 2, 4, 6, 8, 10};
constexpr std::array<float, 11> output_legend{-20, -13, -7.5f, -4.5f, -2, 0, 1.5f, 3, 4, 5, 6};

// Dropping all other characters first lets the unit stay in the typed text: "+3.5 dB" is read as
// 3.5. A text without digits gives 0.
float read_number(const juce::String& text, const char* allowed) {
  return text.retainCharacters(allowed).getFloatValue();
}

std::unique_ptr<juce::AudioParameterBool> make_bool(const char* id, const char* name, bool default_value,
                                                    juce::AudioParameterBoolAttributes attributes = {}) {
  return std::make_unique<juce::AudioParameterBool>(juce::ParameterID{id, 1}, name, default_value, attributes);
}

std::unique_ptr<juce::AudioParameterFloat> make_float(const char* id, const char* name,
                                                      std::span<const float> legend, bool geometric,
                                                      float default_value,
                                                      juce::AudioParameterFloatAttributes attributes) {
  // The 1 is JUCE's version hint for the parameter. The range comes from the legend, so the
  // default is given in real units, not as a position.
  return std::make_unique<juce::AudioParameterFloat>(juce::ParameterID{id, 1}, name, legend_range(legend, geometric),
                                                     default_value, attributes);
}

std::unique_ptr<juce::AudioProcessorParameterGroup> make_group(const char* id, const char* name) {
  return std::make_unique<juce::AudioProcessorParameterGroup>(id, name, " | ");
}

}  // namespace

// Stretches the position over the n - 1 intervals and interpolates inside the one it lands in. For
// the gain legend, 0.25 becomes 2.5, which is halfway between 12 and 16 and gives 14.
float legend_to_value(std::span<const float> legend, bool geometric, float normalised) {
  const int n = static_cast<int>(legend.size());
  if (n == 0) return 0.0f;
  if (n == 1) return legend[0];
  const float a = std::clamp(normalised, 0.0f, 1.0f) * static_cast<float>(n - 1);
  // The upper bound n - 2 keeps i + 1 inside the legend. At position 1.0 the scaled value is 10,
  // so the last interval is used with a fraction of 1 and yields the last point.
  const int i = std::clamp(static_cast<int>(std::floor(a)), 0, n - 2);
  const float f = a - static_cast<float>(i);
  const float lo = legend[static_cast<std::size_t>(i)];
  const float hi = legend[static_cast<std::size_t>(i + 1)];
  // The geometric form moves by equal ratios: halfway between 50 and 80 Hz is about 63.2 Hz, not
  // 65.
  return geometric ? lo * std::pow(hi / lo, f) : lo + f * (hi - lo);
}

// Inverse of legend_to_value, and it must change together with it or the knob will jump when a
// value is read back. For the gain legend, 14 falls in interval 2 with t = 0.5, so the result is
// 2.5 / 10 = 0.25.
float legend_to_normalised(std::span<const float> legend, bool geometric, float value) {
  const int n = static_cast<int>(legend.size());
  if (n < 2) return 1.0f;
  const float v = std::clamp(value, legend.front(), legend.back());
  int i = n - 2;
  // A value that equals an inner point ends the search in the interval below it with t = 1, which
  // is the same position as t = 0 in the next one.
  for (int k = 0; k <= n - 2; ++k)
    if (v <= legend[static_cast<std::size_t>(k + 1)]) {
      i = k;
      break;
    }
  const float lo = legend[static_cast<std::size_t>(i)];
  const float hi = legend[static_cast<std::size_t>(i + 1)];
  float t = 0.0f;
  // Two equal neighbours leave t at 0, which avoids a division by zero.
  if (hi != lo) t = geometric ? std::log(v / lo) / std::log(hi / lo) : (v - lo) / (hi - lo);
  t = std::clamp(t, 0.0f, 1.0f);
  return (static_cast<float>(i) + t) / static_cast<float>(n - 1);
}

// Needs at least one point, since the first and last become the ends of the range. The conversion
// functions ignore the start and end that JUCE passes, because the points already hold them.
juce::NormalisableRange<float> legend_range(std::span<const float> legend, bool geometric) {
  // Each conversion function keeps its own copy of the points.
  std::vector<float> points(legend.begin(), legend.end());
  return juce::NormalisableRange<float>(
      points.front(), points.back(),
      [points, geometric](float, float, float normalised) { return legend_to_value(points, geometric, normalised); },
      [points, geometric](float, float, float value) { return legend_to_normalised(points, geometric, value); });
}

juce::String db_text(float value, int decimals, bool negated) {
  double s = negated ? -static_cast<double>(value) : static_cast<double>(value);
  // Small values are shown as a plain zero. Without this a negated 0 would print as "-0.0", and
  // 0.04 as "+0.0".
  if (std::abs(value) < 0.05f) s = 0.0;
  return (s > 0.0 ? "+" : "") + juce::String(s, decimals) + " dB";
}

// A negated parameter stores a positive amount but shows it with a minus sign, so "-4" and "4"
// both give 4.
float db_value(const juce::String& text, bool negated) {
  const float v = read_number(text, "-+.0123456789");
  return negated ? std::abs(v) : v;
}

juce::String hz_text(float value) {
  const double v = value;
  if (v >= 1000.0) {
    const double k = v / 1000.0;
    return juce::String(k, k < 10.0 ? 2 : 1) + " kHz";
  }
  return juce::String(v, v < 100.0 ? 1 : 0) + " Hz";
}

float hz_value(const juce::String& text) {
  const float v = read_number(text, ".0123456789");
  // A k anywhere in the text scales the number, so "1.5k" and "1.50 kHz" both give 1500.
  return text.containsAnyOf("kK") ? v * 1000.0f : v;
}

// The text names the scale because preamp_gain_db turns the same knob value into another gain for
// each input: 28 means 28 dB for mic but 0 dB for line.
juce::String mic_scale_text(float value) { return juce::String(static_cast<double>(value), 1) + " dB (mic scale)"; }

juce::AudioParameterFloatAttributes db_attr(int decimals, bool negated) {
  return juce::AudioParameterFloatAttributes()
      .withLabel("dB")
      .withStringFromValueFunction([decimals, negated](float v, int) { return db_text(v, decimals, negated); })
      .withValueFromStringFunction([negated](const juce::String& text) { return db_value(text, negated); });
}

juce::AudioParameterFloatAttributes hz_attr() {
  return juce::AudioParameterFloatAttributes()
      .withLabel("Hz")
      .withStringFromValueFunction([](float v, int) { return hz_text(v); })
      .withValueFromStringFunction([](const juce::String& text) { return hz_value(text); });
}

// The defaults here match those of StripSettings, which the engine runs on until it gets its first
// live values; change both together.
juce::AudioProcessorValueTreeState::ParameterLayout create_parameter_layout() {
  const auto mic_scale = juce::AudioParameterFloatAttributes().withLabel("dB").withStringFromValueFunction(
      [](float v, int) { return mic_scale_text(v); });

  auto pre = make_group("pre", "Preamplifiers");
  pre->addChild(make_bool("lineInst", "Line/Inst", true, on_off("Line/Inst", "Mic")));
  pre->addChild(make_bool("instrument", "Instrument/Line", false, on_off("Instrument", "Line")));
  pre->addChild(make_bool("premium", "Premium Input Transformer", false, on_off("Premium", "Standard")));
  pre->addChild(make_float("gain", "Gain", gain_legend, false, 28.0f, mic_scale));
  pre->addChild(make_bool("hpf", "High-Pass 80 Hz", false, on_off("On", "Off")));

  auto ds = make_group("ds", "De-Esser");
  ds->addChild(make_bool("dsOn", "De-Esser On", false, on_off("On", "Off")));
  ds->addChild(make_float("sReduction", "S-Reduction", s_reduction_legend, false, 4.0f, db_attr(1, true)));

  auto comp = make_group("comp", "Compressor/Limiter");
  comp->addChild(make_bool("compOn", "Compressor On", false, on_off("On", "Off")));
  comp->addChild(make_float("compression", "Compression", compression_legend, false, 0.0f, db_attr(1, true)));
  comp->addChild(make_float("makeup", "Make-Up Gain", makeup_legend, false, 0.0f, db_attr(1, false)));
  comp->addChild(make_bool("limit", "Limit", false, on_off("Limiter", "Compressor")));
  comp->addChild(make_bool("link", "Stereo Link", true, on_off("Linked", "Dual Mono")));

  auto eq = make_group("eq", "Equalizer");
  eq->addChild(make_bool("eqOn", "EQ On", true, on_off("On", "Off")));
  eq->addChild(make_float("lmfFreq", "LMF", lmf_freq_legend, true, 160.0f, hz_attr()));
  eq->addChild(make_float("lmfGain", "LMF Gain", eq_gain_legend, false, 0.0f, db_attr(1, false)));
  eq->addChild(make_float("mhfFreq", "MHF", mhf_freq_legend, true, 3400.0f, hz_attr()));
  eq->addChild(make_float("mhfGain", "MHF Gain", eq_gain_legend, false, 0.0f, db_attr(1, false)));
  eq->addChild(make_float("air", "Air", air_legend, false, 0.0f, db_attr(1, false)));

  auto out = make_group("out", "Output");
  out->addChild(make_float("output", "Output Gain", output_legend, false, 0.0f, db_attr(1, false)));
  out->addChild(make_bool("bypass", "Bypass", false, on_off("Bypassed", "Active")));

  auto engine = make_group("engine", "Engine");
  // The order of the choices is the index that update_oversampling uses for its table of rates;
  // the default 1 is "High".
  engine->addChild(std::make_unique<juce::AudioParameterChoice>(juce::ParameterID{"quality", 1}, "Oversampling",
                                                                juce::StringArray{"Eco", "High", "Ultra"}, 1));
  engine->addChild(make_bool("linPhase", "Linear Phase OS", false));
  engine->addChild(std::make_unique<juce::AudioParameterChoice>(
      juce::ParameterID{"opLevel", 1}, "Operating Level",
      juce::StringArray{"0 dBFS = +18 dBu", "0 dBFS = +20 dBu", "0 dBFS = +22 dBu", "0 dBFS = +24 dBu"}, 0));
  engine->addChild(make_bool("noise", "Analog Noise", true));

  juce::AudioProcessorValueTreeState::ParameterLayout layout;
  layout.add(std::move(pre), std::move(ds), std::move(comp), std::move(eq), std::move(out), std::move(engine));
  return layout;
}

// Relies on the order of the opLevel choices, which rise by 2 dBu from 18: index 3 gives 24. A
// non-finite value falls back to 18 before it can reach the integer conversion.
double op_level_dbu(float choice_value) {
  if (!std::isfinite(choice_value)) return 18.0;
  const int index = static_cast<int>(std::clamp(std::round(choice_value), 0.0f, 3.0f));
  return 18.0 + 2.0 * index;
}

namespace {
// The live table's order (differs from the host order).
constexpr std::array<const char*, 21> strip_ids{
    "lineInst", "instrument", "premium", "gain", "hpf", "dsOn", "sReduction", "compOn", "compression", "makeup",
    "limit", "link", "eqOn", "lmfFreq", "lmfGain", "mhfFreq", "mhfGain", "air", "output", "opLevel", "noise"};
}  // namespace

// Each id in strip_ids must exist in the layout, since read follows the stored pointers without a
// check. The state owns the values and must outlive this object.
StripParams::StripParams(juce::AudioProcessorValueTreeState& state) {
  for (std::size_t i = 0; i < values_.size(); ++i)
    values_[i] = state.getRawParameterValue(strip_ids[i]);
}

// The index numbers below are positions in strip_ids, so an id inserted in the middle shifts all
// that follow. The loads are separate, so a snapshot taken during a preset change can mix old and
// new values.
StripSettings StripParams::read() const {
  std::array<float, 21> v{};
  for (std::size_t i = 0; i < v.size(); ++i) v[i] = values_[i]->load(std::memory_order_relaxed);
  const auto on = [&v](std::size_t i) { return v[i] > 0.5f; };
  const auto real = [&v](std::size_t i) { return static_cast<double>(v[i]); };
  StripSettings s;
  s.line_inst = on(0);
  s.instrument = on(1);
  s.premium = on(2);
  s.gain = real(3);
  s.hpf = on(4);
  s.ds_on = on(5);
  s.s_reduction = real(6);
  s.comp_on = on(7);
  s.compression = real(8);
  s.makeup = real(9);
  s.limit = on(10);
  s.link = on(11);
  s.eq_on = on(12);
  s.lmf_freq = real(13);
  s.lmf_gain = real(14);
  s.mhf_freq = real(15);
  s.mhf_gain = real(16);
  s.air = real(17);
  s.output = real(18);
  // The stored value is a choice index from 0 to 3, not a level, and has to be converted.
  s.op_level_dbu = op_level_dbu(v[19]);
  s.noise = on(20);
  return s;
}

}  // namespace tkv
