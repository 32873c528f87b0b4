#pragma once
// An effect printed into audio ("Apply Effect") becomes one undo step with
// the steps that brought that effect to its slot: inserting it, setting its
// parameters, loading a preset into it, bypassing it. Only steps of that very
// slot count: a step of another slot or track with the same label ends the
// walk, so that undoing the applied effect never takes back unrelated work.

#include <cstddef>

#include "davud/engine/engine.h"
#include "davud/model/ids.h"

namespace davud_ui::app::plugins {

// Joins the undo steps that led to the effect just applied from (track,
// slot); the last undo step must be the apply itself. Nothing happens when
// the steps before it are not that slot's.
void applied_effect_is_one_undo(davud_engine::Engine& engine, davud_model::TrackId track, std::size_t slot);

}  // namespace davud_ui::app::plugins
