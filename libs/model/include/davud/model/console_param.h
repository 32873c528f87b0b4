/*
 * Builds, at compile time, one flat table that describes the console settings of all three models,
 * so that code can handle a setting through its row instead of a named field. Two small helpers
 * fill the rows: one takes an explicit range, the other derives the range from a list of labels. A
 * row carries no current value; its conversions take a value or a knob travel as argument and are
 * const, so the table is shared without locking. A row's position counts as well as its name,
 * because the index constants at the end mark out one model's block by number.
 */
#pragma once
// The console parameters by name: one static row per setting of the three
// console models, with its range, default, display label and display form.
// Knobs, automation and the console emulations address settings through it.

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace davud_model::console {

// How a parameter is stored, shown and mapped to knob travel. LimitRatio,
// Ratio, Millis, Hertz and Q travel logarithmically, the others linearly.
enum class ParamKind : std::uint8_t { Switch, Choice, Db, Dbu, Number, LimitRatio, Percent, Ratio, Millis, Hertz, Q };

// A plain aggregate that owns no text: its views point at string literals and at the label arrays
// below, which live as long as the program. A row can therefore be copied freely, but one built
// over temporary strings would dangle.
struct ChannelParam {
  ParamKind kind = ParamKind::Number;
  // Empty for every other kind. The stored value is the index of a label, so "lf_freq" at 1 means
  // "60 Hz".
  std::span<const std::string_view> choices;  // the labels of a Choice
  // Unique across the whole table, since the models share one namespace: "ratio" is Kestra's,
  // "dyn_ratio" Zenk6's and "cl_ratio" Coriel's.
  std::string_view name;                      // "squeeze", "cl_hmf_q"
  std::string_view label;                     // "Squeeze"
  // Limits are in stored units, not displayed ones: a Percent row holds a fraction, so a width of
  // 0 to 2 spans 0% to 200%.
  float min = 0.0F;
  float max = 0.0F;
  // For Zenk6 and Coriel the defaults equal the member initialisers of their structs; change both
  // together, or a fresh struct and its row disagree.
  float default_value = 0.0F;

  // The logarithmic kinds need limits above zero, and their rows keep to that; the smallest min
  // among them is the 0.1 of "attack".
  bool is_log() const noexcept;
  // The display text of a value: "+3.0 dB", "35%", "1.20 s", "LIMIT", "in".
  std::string text(float value) const;
  // The value at a knob travel from 0 to 1, and back.
  float value_at(float travel) const noexcept;
  float travel_of(float value) const noexcept;
};

namespace console_param_detail {
inline constexpr std::array<std::string_view, 3> kCharacterChoices = {"EVEN", "AIR", "BODY"};
// Label order is the stored index, so reordering any of these arrays changes what existing values
// mean.
inline constexpr std::array<std::string_view, 3> kDeskChoices = {"Kestra", "Zenk6", "Coriel"};
inline constexpr std::array<std::string_view, 4> kLfFreqChoices = {"35 Hz", "60 Hz", "100 Hz", "220 Hz"};
inline constexpr std::array<std::string_view, 6> kMfFreqChoices = {"220 Hz",  "400 Hz",  "900 Hz",
                                                                   "1.8 kHz", "3.5 kHz", "7.5 kHz"};
// Two labels stand for the bool hf_16k: index 0 is false, index 1 true.
inline constexpr std::array<std::string_view, 2> kHfFreqChoices = {"8 kHz", "16 kHz"};
// Same order as the Sheen enumerators, so index and enumerator value agree.
inline constexpr std::array<std::string_view, 3> kSheenChoices = {"OFF", "LOW", "HIGH"};

constexpr ChannelParam row(ParamKind kind, std::string_view name, std::string_view label, float min, float max,
                           float default_value) {
  // Initialisation goes by position, so these arguments must follow the order of the members;
  // swapped floats would still compile.
  return ChannelParam{kind, {}, name, label, min, max, default_value};
}
constexpr ChannelParam choice(std::span<const std::string_view> choices, std::string_view name,
                              std::string_view label, float default_value) {
  // The last index is the maximum: six labels give 0 to 5. The list must not be empty, because
  // size() is unsigned and 0 - 1 would wrap to a huge maximum.
  return ChannelParam{ParamKind::Choice, choices, name, label, 0.0F, static_cast<float>(choices.size() - 1),
                      default_value};
}
}  // namespace console_param_detail

// Every console parameter in its fixed order, the order of the repair and of
// every listing: Kestra (0-17), the model choice "desk" (18), Zenk6 (19-41),
// Coriel (42-65).
inline constexpr std::array<ChannelParam, 66> CHANNEL_PARAMS = [] {
  using K = ParamKind;
  using namespace console_param_detail;
  // Too many rows for the stated size fail to compile, but too few leave blank rows at the end, so
  // adjust the 66 with each row added or removed.
  return std::array<ChannelParam, 66>{{
      row(K::Switch, "eq", "EQ In", 0, 1, 0),
      row(K::Db, "low", "Low", -15, 15, 0),
      row(K::Db, "mid", "Mid", -15, 15, 0),
      row(K::Db, "high", "High", -15, 15, 0),
      row(K::Switch, "comp", "Comp In", 0, 1, 0),
      row(K::Percent, "squeeze", "Squeeze", 0, 1, 0.35F),
      row(K::Ratio, "ratio", "Ratio", 1.5F, 20, 4),
      row(K::Millis, "attack", "Attack", 0.1F, 80, 8),
      row(K::Millis, "release", "Release", 40, 1200, 160),
      row(K::Db, "output", "Output", -12, 12, 0),
      row(K::Percent, "blend", "Blend", 0, 1, 1),
      row(K::Percent, "hiss", "Hiss", 0, 1, 0),
      row(K::Percent, "drive", "Drive", 0, 1, 0),
      choice(kCharacterChoices, "character", "Character", 0),
      row(K::Switch, "limit", "Limiter In", 0, 1, 0),
      row(K::Db, "ceiling", "Ceiling", -12, 0, -0.3F),
      row(K::Percent, "width", "Width", 0, 2, 1),
      row(K::Switch, "mono", "Mono", 0, 1, 0),
      choice(kDeskChoices, "desk", "Console", 0),
      row(K::Switch, "eq_in", "Equalizer In", 0, 1, 0),
      row(K::Db, "lf", "LF", -15, 15, 0),
      choice(kLfFreqChoices, "lf_freq", "LF Frequency", 1),
      row(K::Switch, "lf_peak", "LF Peak", 0, 1, 0),
      row(K::Db, "mf", "MID", -15, 15, 0),
      choice(kMfFreqChoices, "mf_freq", "MID Frequency", 2),
      row(K::Switch, "mf_q", "MID Hi Q", 0, 1, 0),
      row(K::Db, "hf", "HF", -15, 15, 0),
      choice(kHfFreqChoices, "hf_freq", "HF Frequency", 0),
      row(K::Switch, "hf_peak", "HF Peak", 0, 1, 0),
      row(K::Switch, "dyn_in", "Dynamics In", 0, 1, 0),
      row(K::Dbu, "threshold", "Threshold", -30, 20, 0),
      row(K::LimitRatio, "dyn_ratio", "Dynamics Ratio", 1.1F, 20, 3),
      row(K::Db, "dyn_gain", "Dynamics Gain", -6, 20, 0),
      row(K::Millis, "dyn_attack", "Dynamics Attack", 20, 75, 30),
      row(K::Millis, "dyn_release", "Dynamics Release", 100, 2200, 300),
      row(K::Percent, "dyn_blend", "Dynamics Blend", 0, 1, 1),
      row(K::Switch, "feedback", "Feedback Detector", 0, 1, 0),
      row(K::Switch, "fast", "Fast", 0, 1, 0),
      row(K::Switch, "link", "Link", 0, 1, 1),
      choice(kSheenChoices, "sheen", "Sheen", 0),
      row(K::Number, "amount", "Sheen Amount", 0, 10, 5),
      row(K::Db, "level", "Output Level", -24, 12, 0),
      row(K::Switch, "cl_eq", "Coriel EQ In", 0, 1, 0),
      row(K::Switch, "cl_black", "Coriel EQ Black", 0, 1, 0),
      row(K::Db, "cl_hf", "Coriel HF", -18, 18, 0),
      row(K::Hertz, "cl_hf_freq", "Coriel HF Frequency", 1500, 16000, 8000),
      row(K::Switch, "cl_hf_bell", "Coriel HF Bell", 0, 1, 0),
      row(K::Db, "cl_hmf", "Coriel HMF", -18, 18, 0),
      row(K::Hertz, "cl_hmf_freq", "Coriel HMF Frequency", 600, 7000, 2500),
      row(K::Q, "cl_hmf_q", "Coriel HMF Q", 0.5F, 4, 1),
      row(K::Db, "cl_lmf", "Coriel LMF", -18, 18, 0),
      row(K::Hertz, "cl_lmf_freq", "Coriel LMF Frequency", 200, 2500, 600),
      row(K::Q, "cl_lmf_q", "Coriel LMF Q", 0.5F, 4, 1),
      row(K::Db, "cl_lf", "Coriel LF", -18, 18, 0),
      row(K::Hertz, "cl_lf_freq", "Coriel LF Frequency", 30, 450, 100),
      row(K::Switch, "cl_lf_bell", "Coriel LF Bell", 0, 1, 0),
      row(K::Hertz, "cl_hpf", "Coriel High Pass", 16, 350, 16),
      row(K::Hertz, "cl_lpf", "Coriel Low Pass", 3000, 22000, 22000),
      row(K::Switch, "cl_pre_dyn", "Coriel EQ Pre Dynamics", 0, 1, 0),
      row(K::Switch, "cl_comp", "Coriel Compressor In", 0, 1, 0),
      row(K::LimitRatio, "cl_ratio", "Coriel Ratio", 1, 20, 4),
      row(K::Db, "cl_threshold", "Coriel Threshold", -20, 10, 0),
      row(K::Millis, "cl_release", "Coriel Release", 100, 4000, 300),
      row(K::Switch, "cl_fast", "Coriel Fast Attack", 0, 1, 0),
      row(K::Switch, "cl_link", "Coriel Link", 0, 1, 1),
      row(K::Db, "cl_output", "Coriel Output", -20, 20, 0),
  }};
}();

// Rows 19 to 41 are the Zenk6 model's.
inline constexpr std::size_t kFirstZenk6Param = 19;
// Inclusive, so the block has 41 - 19 + 1 = 23 rows and a loop over it needs <=. A row inserted
// before or inside the block moves these bounds.
inline constexpr std::size_t kLastZenk6Param = 41;

}  // namespace davud_model::console
