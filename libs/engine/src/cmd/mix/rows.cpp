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

namespace {

// The menu path of the last seven rows, outermost menu first. It sits at namespace scope so that
// it lasts as long as the rows that refer to it.
constexpr std::string_view kAutomation[] = {"Edit", "Automation"};

// The initializers must follow the order of CommandSpec's fields, and a field left out takes its
// default. Record arm and input monitoring leave out `.undoable`, so they are journaled without
// being marked undoable, unlike the other rows. `.params` only describes the request: handlers
// check the values themselves, as send() does through track_slot_if_given(), so a changed limit
// has to be changed in both places. The predicate should fit what the handler works on: clearing
// solos or making a bus needs no selection and uses `always`, while the write and clip level rows
// use `has_range`.
constexpr CommandSpec kRows[] = {
    {.id = "mix.volume", .label = "Set Volume",
     .params = "{tracks?, db: -144..12 | delta_db} | {levels: [[track, db], ...]}",
     .enabled = &has_selection, .run = &volume, .journaled = true, .undoable = true},
    {.id = "mix.pan", .label = "Set Pan", .params = "{tracks?, pan: -1..1, index?: 0|1}",
     .enabled = &has_selection, .run = &pan, .journaled = true, .undoable = true},
    {.id = "mix.mute", .label = "Mute", .params = "{tracks?, value?: bool}",
     .enabled = &has_selection, .run = &mute, .journaled = true, .undoable = true},
    {.id = "mix.solo", .label = "Solo", .params = "{tracks?, value?: bool, exclusive?: bool}",
     .enabled = &has_selection, .run = &solo, .journaled = true, .undoable = true},
    {.id = "mix.solo_safe", .label = "Solo Safe", .params = "{tracks?, value?: bool}",
     .enabled = &has_selection, .run = &solo_safe, .journaled = true, .undoable = true},
    {.id = "mix.clear_solos", .label = "Clear All Solos", .params = "{}",
     .enabled = &always, .run = &clear_solos, .journaled = true, .undoable = true},
    {.id = "mix.clear_mutes", .label = "Clear All Mutes", .params = "{}",
     .enabled = &always, .run = &clear_mutes, .journaled = true, .undoable = true},
    {.id = "mix.record_arm", .label = "Record Enable", .params = "{tracks?, value?: bool}",
     .enabled = &has_selection, .run = &record_arm, .journaled = true},
    {.id = "mix.input_monitor", .label = "Input Monitoring", .params = "{tracks?, value?: bool}",
     .enabled = &has_selection, .run = &input_monitor, .journaled = true},
    {.id = "mix.phase_invert", .label = "Phase Invert", .params = "{tracks?, value?: bool}",
     .enabled = &has_selection, .run = &phase_invert, .journaled = true, .undoable = true},
    {.id = "mix.trim", .label = "Input Trim", .params = "{tracks?, db}",
     .enabled = &has_selection, .run = &trim, .journaled = true, .undoable = true},
    {.id = "mix.channel", .label = "Console Channel",
     .params = "{tracks?, param: eq|low|mid|high|comp|squeeze|hiss|drive|character, value}: a control of the track's console channel",
     .enabled = &has_selection, .run = &channel_param, .journaled = true, .undoable = true},
    {.id = "mix.automation_mode", .label = "Automation Mode",
     .params = "{tracks?, mode: off|read|touch|latch|touch/latch|write|trim}",
     .enabled = &has_selection, .run = &automation_mode, .journaled = true, .undoable = true},
    {.id = "mix.insert", .label = "Insert Plugin",
     .params = "{track?, slot?: 0..9 | a..j, plugin: id, params?: {id: value}}",
     .enabled = &has_selection, .run = &insert, .journaled = true, .undoable = true},
    {.id = "mix.insert_remove", .label = "Remove Insert", .params = "{track?, slot}",
     .enabled = &has_selection, .run = &insert_remove, .journaled = true, .undoable = true},
    {.id = "mix.insert_apply", .label = "Apply Effect",
     .params = "{track?, slot}: prints the insert into the selected audio of its track, then takes it off the track",
     .enabled = &has_selection, .run = &insert_apply, .journaled = true, .undoable = true},
    {.id = "mix.insert_bypass", .label = "Bypass Insert", .params = "{track?, slot, value?: bool}",
     .enabled = &has_selection, .run = &insert_bypass, .journaled = true, .undoable = true},
    {.id = "mix.insert_key", .label = "Key Input",
     .params = "{track?, slot, key: track | null}: the track a compressor or gate listens to in place of its own signal (null: its own)",
     .enabled = &has_selection, .run = &insert_key, .journaled = true, .undoable = true},
    {.id = "mix.insert_param", .label = "Set Plugin Parameter", .params = "{track?, slot, param, value}",
     .enabled = &has_selection, .run = &insert_param, .journaled = true, .undoable = true},
    {.id = "mix.insert_params", .label = "Set Plugin Parameters",
     .params = "{track?, slot, params: {id: value}, preset?: name} (unknown ids and non-numeric values are errors)",
     .enabled = &has_selection, .run = &insert_params, .journaled = true, .undoable = true},
    {.id = "mix.console", .label = "Mixing Console",
     .params = "{console?: kestra | zenk6 | coriel}: the console the master fader is",
     .enabled = &always, .run = &console, .journaled = true, .undoable = true},
    {.id = "mix.insert_move", .label = "Move Insert", .params = "{track?, from, to, to_track?, copy?: bool}",
     .enabled = &has_selection, .run = &insert_move, .journaled = true, .undoable = true},
    {.id = "mix.send", .label = "Assign Send",
     .params = "{track?, slot?: 0..9|a..j, bus: name, level_db?: 0 (kept when re-targeting), pre_fader?: false}",
     .enabled = &has_selection, .run = &send, .journaled = true, .undoable = true},
    {.id = "mix.send_remove", .label = "Remove Send", .params = "{track?, slot}",
     .enabled = &has_selection, .run = &send_remove, .journaled = true, .undoable = true},
    {.id = "mix.send_move", .label = "Move Send", .params = "{track?, from, to, to_track?, copy?: bool}",
     .enabled = &has_selection, .run = &send_move, .journaled = true, .undoable = true},
    {.id = "mix.send_level", .label = "Send Level", .params = "{track?, slot, db?, pan?, mute?, pre_fader?}",
     .enabled = &has_selection, .run = &send_level, .journaled = true, .undoable = true},
    {.id = "mix.new_bus", .label = "New Bus", .params = "{name, format?: stereo}",
     .enabled = &always, .run = &new_bus, .journaled = true, .undoable = true},
    {.id = "automation.set_point", .label = "Add Automation Breakpoint",
     .params = "{track?, param: volume|pan|mute|send_a_level|plugin:a:<id>, at, value, from?, curve?: -1..1 (the bend of the line from this point on)}",
     .enabled = &has_selection, .run = &set_point, .journaled = true, .undoable = true},
    {.id = "automation.bend", .label = "Bend Automation Line",
     .params = "{track?, param, at, curve: -1 (slow start) .. 0 (straight) .. 1 (fast start)}: bends the line of automation that passes `at`",
     .enabled = &has_selection, .run = &bend, .journaled = true, .undoable = true},
    {.id = "automation.write_range", .label = "Write Automation", .params = "{track?, param, start?, end?, value}",
     .enabled = &has_selection, .run = &write_range, .journaled = true, .undoable = true},
    {.id = "automation.clear", .label = "Clear Automation", .params = "{track?, param?, start?, end?}",
     .enabled = &has_selection, .run = &clear_lane, .journaled = true, .undoable = true},
    {.id = "automation.thin", .label = "Reduce Points", .menu = kAutomation, .params = "{tracks?, tolerance?: 0.1}",
     .enabled = &has_selection, .run = &thin_selected, .journaled = true, .undoable = true},
    {.id = "automation.thin_all", .label = "Reduce All Points", .menu = kAutomation, .params = "{tolerance?: 0.1}",
     .enabled = &has_tracks, .run = &thin_all, .journaled = true, .undoable = true},
    {.id = "automation.write_to_current", .label = "Write Shown Parameter", .menu = kAutomation, .params = "{tracks?}",
     .enabled = &has_range, .run = &write_to_current, .journaled = true, .undoable = true},
    {.id = "automation.write_to_all", .label = "Write All Enabled Parameters", .menu = kAutomation,
     .params = "{tracks?}", .enabled = &has_range, .run = &write_to_all, .journaled = true, .undoable = true},
    {.id = "automation.volume_to_clip_level", .label = "Convert Volume Automation to Clip Level", .menu = kAutomation,
     .params = "{tracks?}", .enabled = &has_range, .run = &vol_to_clip_level, .journaled = true, .undoable = true},
    {.id = "automation.clip_level_to_volume", .label = "Convert Clip Level to Volume Automation", .menu = kAutomation,
     .params = "{tracks?}", .enabled = &has_range, .run = &clip_level_to_vol, .journaled = true, .undoable = true},
    {.id = "automation.copy_to_send", .label = "Copy Fader to Send...", .menu = kAutomation,
     .params = "{tracks?, send: slot}",
     .enabled = &has_selection, .run = &copy_to_send, .journaled = true, .undoable = true},
};

}  // namespace

// automation_rows() walks this table and takes `mix.automation_mode` and the ids that start with
// `automation.`, in the order found here. Moving a row therefore moves it there too, and a new
// automation command is picked up by its prefix alone. The rows are copied once, on the first
// call, which is enough because the table is constant.
CommandTable specs() { return kRows; }

}  // namespace davud_engine::cmd::mix
