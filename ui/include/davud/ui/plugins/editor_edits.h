#pragma once
// What hosted plug-in editors do to the session each frame: parameter edits
// become merged engine commands and automation touches, changed states are
// captured once the editor rests, requested editors open, and every open
// editor's preset bar is rebuilt and its clicks carried out.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "davud/engine/engine.h"
#include "davud/mix/slot_failure.h"
#include "davud/ui/plugins/preset_bar.h"

namespace davud_ui::app::plugins {

using preset_bar::EditorHost;
using preset_bar::SlotKey;
using WindowKey = std::pair<std::uint64_t, std::uint64_t>;

// Decides which slots' states are captured now: slots due this frame (the
// instrument of every instrument edit, then every changed state) join
// `editor_states`; a slot not due this frame, or whose editor closed, is
// captured and leaves the list. Answers the captured states.
std::vector<EditorHost::Captured> editor_changes(std::vector<SlotKey>& editor_states,
                                                 const std::vector<EditorHost::Edit>& edits,
                                                 const std::vector<SlotKey>& changed,
                                                 const std::function<bool(const SlotKey&)>& is_open,
                                                 const std::function<std::vector<EditorHost::Captured>(
                                                     const std::vector<SlotKey>&)>& capture);

// "<plug-in> on <track> put out invalid audio, so it is bypassed until
// playback stops or starts again." (for a processing call that threw: "...
// stopped with an error while processing audio, so ..."); none when the
// track or slot is missing.
std::optional<std::string> failed_plugin_status(const davud_engine::Session& session, davud_model::TrackId track,
                                                std::size_t slot,
                                                davud_mix::SlotFailure failure = davud_mix::SlotFailure::InvalidOutput);

// The merge key of one parameter's edits: "param:<track>:<slot>:<id>".
std::string param_merge_key(davud_model::TrackId track, std::size_t slot, std::string_view param);

// Once per frame: editor edits into the session. Without a host the pending
// list is emptied. `touch` reports each edit to the automation writer;
// `store` keeps the captured states in the session.
void apply_editor_edits(davud_engine::Engine& engine, EditorHost* host, std::vector<SlotKey>& editor_states,
                        const std::function<void(const EditorHost::Edit&)>& touch,
                        const std::function<void(const std::vector<EditorHost::Captured>&)>& store);

// Once per logic call: the pending editor request, the Apply offers kept to
// slots that still hold an effect, reopened editors, and the bars of every
// open hosted editor with their clicks carried out.
void service_editor_bars(preset_bar::BarContext& context, std::optional<SlotKey>& pending_request,
                         std::vector<WindowKey>& plugin_windows, std::vector<WindowKey>& apply_offers);

}  // namespace davud_ui::app::plugins
