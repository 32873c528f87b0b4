#pragma once
// Steps of a block that both the block renderer and the run over several
// blocks take, so that both give the same bits.

#include <cstddef>
#include <optional>

#include "davud/mix/strip.h"
#include "davud/model/insert.h"

namespace davud_model::track {
struct Track;
}
namespace davud_model::session {
struct Session;
}

namespace davud_mix::render_steps_detail {

// Strips of tracks that no bus feeds, which run side by side.
bool first_stage(const davud_model::track::Track& track);
// Strips that read a bus, run one after another once the buses are complete.
bool bus_fed_stage(const davud_model::track::Track& track);
void clear_first(strip::Buffers& buffers, std::size_t frames) noexcept;
// Silences a strip's block that carries a sample no bus may receive.
void silence_broken(strip::Strip& s, std::size_t frames) noexcept;
void grow_scratch(strip::Strip& s, std::size_t max_block);
bool slot_runs(const std::optional<davud_model::mixer::Insert>& insert,
               const std::optional<strip::PluginSlot>& slot) noexcept;

}  // namespace davud_mix::render_steps_detail
