/*
 * Translates the English labels at the end of menu paths into the ids used by rulers, counters and
 * mix sections, and cuts that last label out of a path. The lookups are exact and case-sensitive,
 * so the tables must spell each label just as the paths do.
 */
#include "davud/ui/menus/menu_node.h"

#include <array>
#include <utility>

namespace davud_ui::menus {

namespace {

using Row = std::pair<std::string_view, std::string_view>;

constexpr std::array<Row, 7> kRulers{{
    {"Bars & Beats", "bars_beats"},
    {"Time", "min_secs"},
    {"Timecode", "timecode"},
    {"Samples", "samples"},
    {"BPM", "tempo"},
    {"Meter", "meter"},
    {"Markers", "markers"},
}};

constexpr std::array<Row, 14> kMixSections{{
    {"VU Meters", "vu"},
    {"Channel", "channel"},
    {"Preamps", "mic_preamps"},
    {"Instruments", "instruments"},
    {"Modules 1-5", "inserts_ae"},
    {"Modules 6-10", "inserts_fj"},
    {"Sends 1-5", "sends_ae"},
    {"Sends 6-10", "sends_fj"},
    {"EQ Curve", "eq_curve"},
    {"Routing", "io"},
    {"Meters and Faders", "meters"},
    {"Track Color", "color"},
    {"Full", "all"},
    {"Essential", "minimal"},
}};

// Returns an empty string for a label without a row, so callers get no error and have to compare
// the result themselves.
template <std::size_t N>
std::string look_up(const std::array<Row, N>& rows, std::string_view label) {
  for (const auto& [text, id] : rows) {
    if (text == label) return std::string(id);
  }
  return {};
}

}  // namespace

std::string ruler_id(std::string_view label) { return look_up(kRulers, label); }

std::string mix_section_id(std::string_view label) {
  return look_up(kMixSections, label);
}

// Built once, in table order. The views point at string literals, so they stay valid for the whole
// run.
const std::vector<std::string_view>& mix_section_labels() {
  static const std::vector<std::string_view> labels = [] {
    std::vector<std::string_view> out;
    for (const auto& row : kMixSections) out.push_back(row.first);
    return out;
  }();
  return labels;
}

std::string_view last_segment(std::string_view path) {
  // Searching from the right gives the innermost name: "View > Track Size > small" yields "small".
  // A path without a join is returned whole.
  const auto at = path.rfind(kPathJoin);
  return at == std::string_view::npos ? path : path.substr(at + kPathJoin.size());
}

}  // namespace davud_ui::menus
