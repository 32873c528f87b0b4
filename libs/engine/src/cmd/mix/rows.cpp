// The mixer commands, in table order: channel strip, inserts, sends and
// buses, then automation. Each row is plain data; the handlers live in the
// files of their areas. Rows whose handlers are not built yet stay pending.

#include "davud/engine/cmd/catalogue.h"

#include <nlohmann/json.hpp>

#include "../pending.h"
#include "davud/engine/cmd/mix/insert_apply.h"
#include "davud/engine/cmd/mix/inserts.h"
#include "davud/engine/cmd/mix/automation.h"
#include "davud/engine/cmd/mix/clip_level.h"
#include "davud/engine/cmd/mix/sends.h"
#include "davud/engine/cmd/mix/strip.h"
#include "davud/engine/cmd/predicates.h"

namespace davud_engine::cmd::mix {

namespace rows_detail {

constexpr std::string_view kAutomation[] = {"Edit", "Automation"};

constexpr CommandSpec kRows[] = {
    {std::nullopt, "mix.volume", "Set Volume", {}, "{tracks?, db: -144..12 | delta_db} | {levels: [[track, db], ...]}", &has_selection, &volume, true, true, false},
    {std::nullopt, "mix.pan", "Set Pan", {}, "{tracks?, pan: -1..1, index?: 0|1}", &has_selection, &pan, true, true, false},
    {std::nullopt, "mix.mute", "Mute", {}, "{tracks?, value?: bool}", &has_selection, &mute, true, true, false},
    {std::nullopt, "mix.solo", "Solo", {}, "{tracks?, value?: bool, exclusive?: bool}", &has_selection, &solo, true, true, false},
    {std::nullopt, "mix.solo_safe", "Solo Safe", {}, "{tracks?, value?: bool}", &has_selection, &solo_safe, true, true, false},
    {std::nullopt, "mix.clear_solos", "Clear All Solos", {}, "{}", &always, &clear_solos, true, true, false},
    {std::nullopt, "mix.clear_mutes", "Clear All Mutes", {}, "{}", &always, &clear_mutes, true, true, false},
    {std::nullopt, "mix.record_arm", "Record Enable", {}, "{tracks?, value?: bool}", &has_selection, &record_arm, true, false, false},
    {std::nullopt, "mix.input_monitor", "Input Monitoring", {}, "{tracks?, value?: bool}", &has_selection, &input_monitor, true, false, false},
    {std::nullopt, "mix.phase_invert", "Phase Invert", {}, "{tracks?, value?: bool}", &has_selection, &phase_invert, true, true, false},
    {std::nullopt, "mix.trim", "Input Trim", {}, "{tracks?, db}", &has_selection, &trim, true, true, false},
    {std::nullopt, "mix.channel", "Console Channel", {}, "{tracks?, param: eq|low|mid|high|comp|squeeze|hiss|drive|character, value}: a control of the track's console channel", &has_selection, &channel_param, true, true, false},
    {std::nullopt, "mix.automation_mode", "Automation Mode", {}, "{tracks?, mode: off|read|touch|latch|touch/latch|write|trim}", &has_selection, &automation_mode, true, true, false},
    {std::nullopt, "mix.insert", "Insert Plugin", {}, "{track?, slot?: 0..9 | a..j, plugin: id, params?: {id: value}}", &has_selection, &insert, true, true, false},
    {std::nullopt, "mix.insert_remove", "Remove Insert", {}, "{track?, slot}", &has_selection, &insert_remove, true, true, false},
    {std::nullopt, "mix.insert_apply", "Apply Effect", {}, "{track?, slot}: prints the insert into the selected audio of its track, then takes it off the track", &has_selection, &insert_apply, true, true, false},
    {std::nullopt, "mix.insert_bypass", "Bypass Insert", {}, "{track?, slot, value?: bool}", &has_selection, &insert_bypass, true, true, false},
    {std::nullopt, "mix.insert_key", "Key Input", {}, "{track?, slot, key: track | null}: the track a compressor or gate listens to in place of its own signal (null: its own)", &has_selection, &insert_key, true, true, false},
    {std::nullopt, "mix.insert_param", "Set Plugin Parameter", {}, "{track?, slot, param, value}", &has_selection, &insert_param, true, true, false},
    {std::nullopt, "mix.insert_params", "Set Plugin Parameters", {}, "{track?, slot, params: {id: value}, preset?: name} (unknown ids and non-numeric values are errors)", &has_selection, &insert_params, true, true, false},
    {std::nullopt, "mix.console", "Mixing Console", {}, "{console?: kestra | zenk6 | coriel}: the console the master fader is", &always, &console, true, true, false},
    {std::nullopt, "mix.insert_move", "Move Insert", {}, "{track?, from, to, to_track?, copy?: bool}", &has_selection, &insert_move, true, true, false},
    {std::nullopt, "mix.send", "Assign Send", {}, "{track?, slot?: 0..9|a..j, bus: name, level_db?: 0 (kept when re-targeting), pre_fader?: false}", &has_selection, &send, true, true, false},
    {std::nullopt, "mix.send_remove", "Remove Send", {}, "{track?, slot}", &has_selection, &send_remove, true, true, false},
    {std::nullopt, "mix.send_move", "Move Send", {}, "{track?, from, to, to_track?, copy?: bool}", &has_selection, &send_move, true, true, false},
    {std::nullopt, "mix.send_level", "Send Level", {}, "{track?, slot, db?, pan?, mute?, pre_fader?}", &has_selection, &send_level, true, true, false},
    {std::nullopt, "mix.new_bus", "New Bus", {}, "{name, format?: stereo}", &always, &new_bus, true, true, false},
    {std::nullopt, "automation.set_point", "Add Automation Breakpoint", {}, "{track?, param: volume|pan|mute|send_a_level|plugin:a:<id>, at, value, from?, curve?: -1..1 (the bend of the line from this point on)}", &has_selection, &set_point, true, true, false},
    {std::nullopt, "automation.bend", "Bend Automation Line", {}, "{track?, param, at, curve: -1 (slow start) .. 0 (straight) .. 1 (fast start)}: bends the line of automation that passes `at`", &has_selection, &bend, true, true, false},
    {std::nullopt, "automation.write_range", "Write Automation", {}, "{track?, param, start?, end?, value}", &has_selection, &write_range, true, true, false},
    {std::nullopt, "automation.clear", "Clear Automation", {}, "{track?, param?, start?, end?}", &has_selection, &clear_lane, true, true, false},
    {std::nullopt, "automation.thin", "Reduce Points", kAutomation, "{tracks?, tolerance?: 0.1}", &has_selection, &thin_selected, true, true, false},
    {std::nullopt, "automation.thin_all", "Reduce All Points", kAutomation, "{tolerance?: 0.1}", &has_tracks, &thin_all, true, true, false},
    {std::nullopt, "automation.write_to_current", "Write Shown Parameter", kAutomation, "{tracks?}", &has_range, &write_to_current, true, true, false},
    {std::nullopt, "automation.write_to_all", "Write All Enabled Parameters", kAutomation, "{tracks?}", &has_range, &write_to_all, true, true, false},
    {std::nullopt, "automation.volume_to_clip_level", "Convert Volume Automation to Clip Level", kAutomation, "{tracks?}", &has_range, &vol_to_clip_level, true, true, false},
    {std::nullopt, "automation.clip_level_to_volume", "Convert Clip Level to Volume Automation", kAutomation, "{tracks?}", &has_range, &clip_level_to_vol, true, true, false},
    {std::nullopt, "automation.copy_to_send", "Copy Fader to Send...", kAutomation, "{tracks?, send: slot}", &has_selection, &copy_to_send, true, true, false},
};

}  // namespace rows_detail

CommandTable specs() { return rows_detail::kRows; }

}  // namespace davud_engine::cmd::mix
