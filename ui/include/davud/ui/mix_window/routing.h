#pragma once
// Where a strip's signal comes from and goes to: the display texts of routes
// and inputs, the hardware input rows of an interface, and the routing popup
// that runs `track.output` or `track.input`.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "davud/model/ids.h"
#include "davud/model/route.h"
#include "davud/ui/mix_window/host.h"
#include "davud/ui/widgets/region.h"

namespace davud_model::session {
struct Session;
}
namespace davud_model::track {
struct Track;
}

namespace davud_ui::mix_window::routing {

// At most `max_chars` Unicode characters: a longer text keeps its first
// max_chars - 1 and ends in "…".
std::string short_text(std::string_view text, std::size_t max_chars);

// The display text of a route: "no output", the main output's name ("Out
// 1-2" without output paths), the bus's name ("bus?" for a lost bus) or the
// hardware name.
std::string route_name(const davud_model::session::Session& session, const davud_model::mixer::Route& route);

// The text of a track's input: a recording track without an input route is
// named after its format ("In 1", "In 1-2", "In 1-6"), any other track without
// one reads "no input", and a routed input by its route (the bus's name).
std::string input_name(const davud_model::session::Session& session, const davud_model::track::Track& track);

struct InputRow {
  std::string value;        // sent as "input": "In 3", "In 1-2"
  std::string number;       // "03", "01–02"
  std::string description;  // "Input 3", or the device prefix, " · " and "Input 3"
  friend bool operator==(const InputRow&, const InputRow&) = default;
};
// The single inputs (stereo false) or input pairs of an interface with
// `channels` inputs, described after `prefix` when it is not empty.
std::vector<InputRow> input_rows(std::string_view prefix, std::uint64_t channels, bool stereo);

// The name of the main output as its row shows it: the first output path's, else "Out 1-2".
std::string main_output_name(const davud_model::session::Session& session);

// Attaches the routing popup to a clicked box: a click toggles it; the menu
// routes the track's output (input false) or input.
void route_popup(const Host& host, widgets::Kit& kit, const davud_kit::ui::Response& box, davud_model::TrackId track,
                 bool input);
// The popup's rows, drawn inside an open popup.
void route_menu(const Host& host, widgets::Kit& kit, davud_model::TrackId track, bool input);

}  // namespace davud_ui::mix_window::routing
