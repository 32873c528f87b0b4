#pragma once
// The tempo rows of the second time and MIDI list, as a small table of their
// own, so that their handlers run through Engine::execute with the engine's
// undo and refusal handling whatever list they end up in.

#include <nlohmann/json.hpp>

#include "davud/engine/cmd/event/beats.h"
#include "davud/engine/cmd/event/tempo.h"
#include "davud/engine/cmd/event/tempo_shapes.h"
#include "davud/engine/cmd/predicates.h"
#include "davud/engine/engine.h"

namespace event_more_rows {

namespace cmd = davud_engine::cmd;

inline constexpr cmd::CommandSpec kRows[] = {
    {std::nullopt, "event.time_ops_window", "Timeline Edits Window", {}, "{}", &cmd::always, &cmd::event::time_state_command, false, false, false},
    {std::nullopt, "event.move_song_start", "Set Song Start...", {}, "{to}", &cmd::always, &cmd::event::move_song_start, true, true, false},
    {std::nullopt, "event.tempo_linear", "Linear...", {}, "{}", &cmd::always, &cmd::event::tempo_linear, true, true, false},
    {std::nullopt, "event.tempo_parabolic", "Parabolic...", {}, "{}", &cmd::always, &cmd::event::tempo_parabolic, true, true, false},
    {std::nullopt, "event.tempo_s_curve", "S-Curve...", {}, "{}", &cmd::always, &cmd::event::tempo_s_curve, true, true, false},
    {std::nullopt, "event.tempo_stretch", "Stretch...", {}, "{}", &cmd::always, &cmd::event::tempo_stretch, true, true, false},
    {std::nullopt, "event.beat_analysis", "Beat Analysis", {}, "{}", &cmd::has_range, &cmd::event::beat_analysis, true, true, false},
    {std::nullopt, "event.identify_beat", "Set Bar and Beat Here...", {}, "{}", &cmd::has_range, &cmd::event::identify_beat, true, true, false},
};

// An engine on the session running only these rows.
inline davud_engine::Engine engine_on(davud_model::session::Session session) {
  return davud_engine::Engine(std::move(session), kRows);
}

}  // namespace event_more_rows
