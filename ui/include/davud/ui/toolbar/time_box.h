#pragma once
// The count-in, meter, tempo and click box, its three menus (count-in
// length, click options, meter), and the clickable readout it shows values with.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "davud/kit/ui/kit.h"
#include "davud/model/session.h"
#include "davud/ui/toolbar/grid_menus.h"
#include "davud/ui/toolbar/strip.h"

namespace davud_ui::toolbar {

// What governs musical time at a position.
struct TimeAt {
  std::int64_t tick = 0;
  double bpm = 120.0;
  std::uint32_t numerator = 4;
  std::uint32_t denominator = 4;
  friend bool operator==(const TimeAt&, const TimeAt&) = default;
};
TimeAt time_at(const davud_model::session::Session& session, std::int64_t position);
// "4/4".
std::string meter_text(const TimeAt& time);
// "120.0000".
std::string tempo_text(double bpm);
// "1 bar", "2 bars".
std::string countoff_text(std::uint64_t bars);

// One command a menu pick runs.
struct Run {
  std::string id;
  nlohmann::ordered_json params;
  friend bool operator==(const Run&, const Run&) = default;
};

// The count-in menu: 1, 2, 3, 4 and 8 bars.
std::vector<MenuEntry> countoff_menu_entries(std::uint64_t current);
// The twelve meters, highlighted by the meter shown unless the constant click is on.
std::vector<MenuEntry> meter_menu_entries(std::string_view shown, bool constant_click);
// What picking the meter n/d runs with the position at `position`: the
// click made to follow the meter again when it was constant, then the meter
// set at the start of the meter region the position lies in.
std::vector<Run> meter_pick(const davud_model::session::Session& session, std::int64_t position, bool constant_click,
                            std::uint32_t numerator, std::uint32_t denominator);

// The "at" of the tempo changes of one merged drag: taken at the first
// change and kept while the merge stays open.
std::int64_t gesture_at(std::optional<std::int64_t>& held, bool merge_open, std::int64_t at_now);
// The parameters of one tempo change: bpm (null when not finite) and "at".
nlohmann::ordered_json tempo_params(double bpm, std::int64_t at);

// A mouse drag on the BPM field: the value so far and where the pointer was last.
struct BpmDrag {
  double value = 120.0;
  float x = 0.0F;
  float y = 0.0F;
};
// The tempo after the pointer moved (dx, dy) points: 0.1 BPM per point (0.01 with
// Shift), right and up raising it, kept within 5 to 1000.
double bpm_dragged(double bpm, float dx, float dy, bool fine);

// A readout's clickable rectangle for a text `text_width` wide.
Rect readout_rect(float right, float centre_y, float text_width);
// One clickable value, right-aligned at `right` and centred on `centre_y`;
// highlighted while hovered or while its popup ("popup" under its id) is open.
davud_kit::ui::Response readout(davud_kit::ui::Context& kit, float right, float centre_y, std::string_view text,
                                std::string_view id_salt, std::string_view label, std::string_view hover);

// The box itself, 150 x 64 at `box`.
void time_box(AppCore& core, davud_kit::ui::Context& kit, const Rect& box);

}  // namespace davud_ui::toolbar
