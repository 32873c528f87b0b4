// The parameter layout: host order, names, groups, labels, legend mapping and
// the texts shown and typed.

#include "strip_fixture.h"

#include <array>
#include <span>
#include <string>

namespace sulm_parameters_test {

using sulm_testing::TreeProcessor;

// The conversion goes through the parameter's own range, so its legend table and clamping take
// part. The id must be in the layout, because the pointer from getParameter is used unchecked.
float normalised_to_plain(TreeProcessor& p, const char* id, float normalised) {
  return p.apvts.getParameter(id)->convertFrom0to1(normalised);
}

// Position in the list is tested as well as the texts. Adding, moving or renaming a parameter
// means changing these rows, the layout and tkv::parameter_ids together; the row index printed
// with a failure shows where they part.
TEST(SulmParameters, HostSeesTwentyFourInOrderWithNamesAndLabels) {
  TreeProcessor p;
  struct Row {
    const char* id;
    const char* name;
    const char* label;
  };
  const std::array<Row, 24> rows{{{"lineInst", "Line/Inst", ""},
                                  {"instrument", "Instrument/Line", ""},
                                  {"premium", "Premium Input Transformer", ""},
                                  {"gain", "Gain", "dB"},
                                  {"hpf", "High-Pass 80 Hz", ""},
                                  {"dsOn", "De-Esser On", ""},
                                  {"sReduction", "S-Reduction", "dB"},
                                  {"compOn", "Compressor On", ""},
                                  {"compression", "Compression", "dB"},
                                  {"makeup", "Make-Up Gain", "dB"},
                                  {"limit", "Limit", ""},
                                  {"link", "Stereo Link", ""},
                                  {"eqOn", "EQ On", ""},
                                  {"lmfFreq", "LMF", "Hz"},
                                  {"lmfGain", "LMF Gain", "dB"},
                                  {"mhfFreq", "MHF", "Hz"},
                                  {"mhfGain", "MHF Gain", "dB"},
                                  {"air", "Air", "dB"},
                                  {"output", "Output Gain", "dB"},
                                  {"bypass", "Bypass", ""},
                                  {"quality", "Oversampling", ""},
                                  {"linPhase", "Linear Phase OS", ""},
                                  {"opLevel", "Operating Level", ""},
                                  {"noise", "Analog Noise", ""}}};
  const auto& params = p.getParameters();
  // Stops the test here on a wrong count, since the loop below indexes the list with the positions
  // of the 24 rows.
  ASSERT_EQ(params.size(), 24);
  for (std::size_t i = 0; i < rows.size(); ++i) {
    const auto* ranged = dynamic_cast<juce::RangedAudioParameter*>(params[static_cast<int>(i)]);
    ASSERT_NE(ranged, nullptr);
    EXPECT_EQ(ranged->paramID, rows[i].id) << i;
    EXPECT_EQ(ranged->getName(100), rows[i].name) << i;
    EXPECT_EQ(ranged->getLabel(), rows[i].label) << i;
    // tkv::parameter_ids has to run in the same order as the layout;
    // SaveAndLoadRestoresExactValues walks that array instead of asking the processor for its
    // list.
    EXPECT_EQ(juce::String(tkv::parameter_ids[i]), rows[i].id);
  }
  // False asks for the direct subgroups alone, so a group nested inside one of these would not be
  // counted.
  const auto groups = p.getParameterTree().getSubgroups(false);
  ASSERT_EQ(groups.size(), 6);
  const std::array<const char*, 6> names{"Preamplifiers", "De-Esser", "Compressor/Limiter", "Equalizer", "Output",
                                         "Engine"};
  for (int i = 0; i < 6; ++i) {
    EXPECT_EQ(groups[i]->getName(), names[static_cast<std::size_t>(i)]);
    EXPECT_EQ(groups[i]->getSeparator(), " | ");
  }
}

TEST(SulmParameters, LegendMappingHitsPointsAndInterpolates) {
  TreeProcessor p;
  struct Case {
    const char* id;
    float normalised;
    float plain;
  };
  // Between two points the gain scales interpolate linearly and the frequency scales
  // geometrically. Output at 0.05 is halfway from -20 to -13, so (-20 - 13) / 2 = -16.5. LMF at
  // 0.05 is halfway from 30 to 40 Hz by ratio, so sqrt(30 * 40) = 34.641. Positions outside 0..1
  // clamp to the end points, as gain shows with -0.5 and 1.5.
  const Case cases[]{{"gain", 0.0f, 8.0f},          {"gain", 1.0f, 63.0f},        {"gain", 0.25f, 14.0f},
                     {"gain", -0.5f, 8.0f},         {"gain", 1.5f, 63.0f},        {"output", 0.05f, -16.5f},
                     {"lmfFreq", 0.05f, 34.641016f}, {"lmfFreq", 0.25f, 63.245553f}, {"mhfFreq", 1.0f, 15000.0f},
                     {"compression", 0.15f, 1.0f},  {"sReduction", 0.3f, 4.0f}};
  // The tolerance is relative for large values and absolute for small ones: 15 Hz at 15000 Hz, but
  // 0.001 dB at 1 dB.
  for (const Case& c : cases)
    EXPECT_NEAR(normalised_to_plain(p, c.id, c.normalised), c.plain, 1e-3f * std::max(1.0f, std::abs(c.plain)))
        << c.id << " at " << c.normalised;

  struct Position {
    const char* id;
    float plain;
    float normalised;
  };
  // The way back, from plain value to knob position. Values beyond the scale land on its ends:
  // gain 5 lies under the lowest point, 8, and gives 0, while 80 lies over the highest, 63, and
  // gives 1.
  const Position positions[]{{"gain", 28, 0.5f},     {"lmfFreq", 160, 0.5f}, {"mhfFreq", 3400, 0.5f},
                             {"lmfGain", 0, 0.5f},   {"mhfGain", 0, 0.5f},   {"air", 0, 0.5f},
                             {"output", 0, 0.5f},    {"sReduction", 4, 0.3f}, {"compression", 0, 0.0f},
                             {"makeup", 0, 0.0f},    {"gain", 5, 0.0f},      {"gain", 80, 1.0f},
                             {"mhfFreq", 10000, 0.8f}, {"lmfFreq", 30, 0.0f}};
  for (const Position& c : positions)
    EXPECT_FLOAT_EQ(p.apvts.getParameter(c.id)->convertTo0to1(c.plain), c.normalised) << c.id << " " << c.plain;
  // These seven start at mid-travel, so their defaults must be the values that sit at 0.5 above,
  // such as 28 for gain or 3400 Hz for MHF.
  for (const char* id : {"gain", "lmfFreq", "mhfFreq", "lmfGain", "mhfGain", "air", "output"})
    EXPECT_FLOAT_EQ(p.apvts.getParameter(id)->getDefaultValue(), 0.5f) << id;
}

TEST(SulmParameters, EveryInnerPointSitsOnItsTenth) {
  const std::array<float, 11> geometric{680, 820, 1000, 1500, 2700, 3400, 4500, 6500, 10000, 13000, 15000};
  const std::array<float, 11> linear{-20, -13, -7.5f, -4.5f, -2, 0, 1.5f, 3, 4, 5, 6};
  // Eleven points bound ten equal stretches of travel, so point k belongs at k / 10 however uneven
  // the values are. For example 10000 is point 8 of the geometric table and must give 0.8. Hitting
  // the points exactly must hold for both kinds of interpolation.
  for (int k = 0; k <= 10; ++k) {
    EXPECT_FLOAT_EQ(tkv::legend_to_normalised(geometric, true, geometric[static_cast<std::size_t>(k)]), k / 10.0f);
    EXPECT_FLOAT_EQ(tkv::legend_to_normalised(linear, false, linear[static_cast<std::size_t>(k)]), k / 10.0f);
    EXPECT_NEAR(tkv::legend_to_value(geometric, true, k / 10.0f), geometric[static_cast<std::size_t>(k)],
                geometric[static_cast<std::size_t>(k)] * 1e-5f);
  }
  // A table of one point has no stretch to interpolate in. The value 3 lies above its single
  // point, -20, and the answer is the top of the travel.
  EXPECT_EQ(tkv::legend_to_normalised(std::span<const float>(linear.data(), 1), false, 3.0f), 1.0f);
}

TEST(SulmParameters, ValueTexts) {
  TreeProcessor p;
  struct Case {
    const char* id;
    float plain;
    const char* text;
  };
  // Rounding comes before the choice of sign, so 0.04 and -0.04 both read "0.0 dB" without plus or
  // minus. S-Reduction stores a positive amount but shows it as a cut: 4 becomes "-4.0 dB".
  // Frequencies switch to kHz for the larger values, with three significant digits: 3400 gives
  // "3.40 kHz" and 12000 gives "12.0 kHz".
  const Case cases[]{{"lmfGain", 2.5f, "+2.5 dB"},         {"lmfGain", -2.5f, "-2.5 dB"},
                     {"lmfGain", 0.04f, "0.0 dB"},         {"lmfGain", -0.04f, "0.0 dB"},
                     {"sReduction", 4, "-4.0 dB"},         {"compression", 0, "0.0 dB"},
                     {"makeup", 7, "+7.0 dB"},             {"mhfFreq", 3400, "3.40 kHz"},
                     {"mhfFreq", 12000, "12.0 kHz"},       {"lmfFreq", 160, "160 Hz"},
                     {"lmfFreq", 45, "45.0 Hz"},           {"gain", 28, "28.0 dB (mic scale)"},
                     {"link", 1, "Linked"},                {"link", 0, "Dual Mono"},
                     {"lineInst", 0, "Mic"},               {"limit", 1, "Limiter"},
                     {"bypass", 0, "Active"},              {"premium", 1, "Premium"},
                     {"instrument", 0, "Line"},            {"quality", 1, "High"},
                     {"opLevel", 2, "0 dBFS = +22 dBu"},   {"noise", 1, "On"},
                     {"linPhase", 0, "Off"}};
  for (const Case& c : cases) {
    juce::RangedAudioParameter* parameter = p.apvts.getParameter(c.id);
    // The 3 is the maximum length a host may pass. The expected texts are longer, so the formatter
    // must not cut them to it.
    EXPECT_EQ(parameter->getText(parameter->convertTo0to1(c.plain), 3), c.text) << c.id << " " << c.plain;
  }
  // A fraction is kept even above 100 Hz, where the whole number 160 is shown without decimals.
  EXPECT_EQ(tkv::hz_text(162.5f), "162.5 Hz");
}

TEST(SulmParameters, TypedTexts) {
  TreeProcessor p;
  struct Case {
    const char* id;
    const char* text;
    float plain;
  };
  // Whether a minus sign counts depends on the parameter: "-6" is 6 for S-Reduction and "-80" is
  // 80 Hz for LMF, but Output keeps -6. A number is found behind leading words, as in "gain
  // +3.5dB", a "k" multiplies by 1000, and text without a number gives 0 for Air.
  const Case cases[]{{"sReduction", "-6", 6},        {"sReduction", "6 dB", 6},      {"output", "-6", -6},
                     {"mhfFreq", "2.7k", 2700},      {"mhfFreq", "2700", 2700},      {"lmfFreq", "-80", 80},
                     {"gain", "28.0 dB (mic scale)", 28}, {"link", "Linked", 0},    {"link", "on", 1},
                     {"air", "gain +3.5dB", 3.5f},   {"air", "nothing", 0},          {"quality", "Ultra", 2}};
  for (const Case& c : cases) {
    juce::RangedAudioParameter* parameter = p.apvts.getParameter(c.id);
    EXPECT_NEAR(parameter->convertFrom0to1(parameter->getValueForText(c.text)), c.plain, 1e-3f)
        << c.id << " '" << c.text << "'";
  }
}

TEST(SulmParameters, SnapshotReadsLiveValues) {
  const tkv::StripSettings defaults;
  EXPECT_EQ(defaults.op_level_dbu, 18.0);
  TreeProcessor p;
  // One StripParams serves both reads below. The second must see the new values without building
  // it again, so read() has to fetch them at the time of the call.
  const tkv::StripParams params(p.apvts);
  const tkv::StripSettings fresh = params.read();
  EXPECT_EQ(fresh.line_inst, defaults.line_inst);
  EXPECT_EQ(fresh.link, defaults.link);
  EXPECT_EQ(fresh.noise, defaults.noise);
  EXPECT_DOUBLE_EQ(fresh.gain, defaults.gain);
  EXPECT_DOUBLE_EQ(fresh.mhf_freq, defaults.mhf_freq);
  EXPECT_DOUBLE_EQ(fresh.op_level_dbu, 18.0);
  p.set_plain("opLevel", 2);
  p.set_plain("hpf", 1);
  p.set_plain("mhfGain", -7.5f);
  const tkv::StripSettings changed = params.read();
  // The setting stores a choice index, and the snapshot holds the level it stands for: index 2
  // gives 18 + 2 * 2 = 22 dBu.
  EXPECT_EQ(changed.op_level_dbu, 22.0);
  EXPECT_TRUE(changed.hpf);
  EXPECT_DOUBLE_EQ(changed.mhf_gain, -7.5);
  struct Level {
    float value;
    double dbu;
  };
  // The raw float is rounded to the nearest index and clamped to 0..3: 0.49 stays at 18, 0.5 goes
  // up to 20, 2.5 goes up to 24, and -3 and 9 end at 18 and 24. NaN falls back to 18, as it cannot
  // be turned into an index.
  for (const Level& l : {Level{0.49f, 18}, Level{0.5f, 20}, Level{2.5f, 24}, Level{-3, 18}, Level{9, 24},
                         Level{std::numeric_limits<float>::quiet_NaN(), 18}})
    EXPECT_EQ(tkv::op_level_dbu(l.value), l.dbu) << l.value;
}

}  // namespace sulm_parameters_test
