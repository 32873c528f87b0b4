// The mix family's automation rows: `mix.automation_mode` and the
// `automation.` commands, in the family's table order.

#include <nlohmann/json.hpp>

#include "davud/engine/cmd/mix_automation/automation.h"
#include "davud/engine/cmd/mix_automation/clip_level.h"
#include "davud/engine/cmd/predicates.h"

namespace davud_engine::cmd::mix {

namespace automation_rows_detail {

// The fourth field of the rows that convert, thin, copy or write the shown parameters; the rows
// before them leave that field empty with {}.
constexpr std::string_view kEditAutomation[] = {"Edit", "Automation"};

// The fields are filled by position, so a row must keep the order that `CommandSpec` declares. The
// usage text in braces is a plain string beside the handler pointer: changing it changes nothing
// in what the handler reads, so the two have to be edited together. A question mark there marks an
// optional parameter. The predicate goes with what a row works on: `has_selection` for rows that
// address tracks, `has_tracks` for `automation.thin_all`, which takes no tracks, and `has_range`
// for the rows that write or convert and have no start or end of their own.
const CommandSpec kRows[] = {
    {std::nullopt, "mix.automation_mode", "Automation Mode", {},
     "{tracks?, mode: off|read|touch|latch|touch/latch|write|trim}", &has_selection, &automation_mode, true, true, false},
    {std::nullopt, "automation.set_point", "Add Automation Breakpoint", {},
     "{track?, param: volume|pan|mute|send_a_level|plugin:a:<id>, at, value, from?, curve?: -1..1 (the bend of the line from this point on)}",
     &has_selection, &set_point, true, true, false},
    {std::nullopt, "automation.bend", "Bend Automation Line", {},
     "{track?, param, at, curve: -1 (slow start) .. 0 (straight) .. 1 (fast start)}: bends the line of automation that passes `at`",
     &has_selection, &bend, true, true, false},
    {std::nullopt, "automation.write_range", "Write Automation", {}, "{track?, param, start?, end?, value}",
     &has_selection, &write_range, true, true, false},
    {std::nullopt, "automation.clear", "Clear Automation", {}, "{track?, param?, start?, end?}", &has_selection,
     &clear_lane, true, true, false},
    {std::nullopt, "automation.thin", "Reduce Points", kEditAutomation, "{tracks?, tolerance?: 0.1}", &has_selection,
     &thin_selected, true, true, false},
    {std::nullopt, "automation.thin_all", "Reduce All Points", kEditAutomation, "{tolerance?: 0.1}", &has_tracks,
     &thin_all, true, true, false},
    {std::nullopt, "automation.write_to_current", "Write Shown Parameter", kEditAutomation, "{tracks?}", &has_range,
     &write_to_current, true, true, false},
    {std::nullopt, "automation.write_to_all", "Write All Enabled Parameters", kEditAutomation, "{tracks?}",
     &has_range, &write_to_all, true, true, false},
    {std::nullopt, "automation.volume_to_clip_level", "Convert Volume Automation to Clip Level", kEditAutomation,
     "{tracks?}", &has_range, &vol_to_clip_level, true, true, false},
    {std::nullopt, "automation.clip_level_to_volume", "Convert Clip Level to Volume Automation", kEditAutomation,
     "{tracks?}", &has_range, &clip_level_to_vol, true, true, false},
    {std::nullopt, "automation.copy_to_send", "Copy Fader to Send...", kEditAutomation, "{tracks?, send: slot}",
     &has_selection, &copy_to_send, true, true, false},
};

}  // namespace automation_rows_detail

// Hands out the rows in the order they are written above. The array has static storage, so it
// stays valid for the life of the program.
CommandTable automation_rows() { return automation_rows_detail::kRows; }

}  // namespace davud_engine::cmd::mix
