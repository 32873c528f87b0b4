#pragma once
// Commands on the tempo and meter map: one BPM change written or removed, a
// batch of changes in one step, a meter, every tempo scaled, one tempo held
// over a stretch, and the map described for the timeline windows. Only the
// map changes: material placed in samples stays where it is in time.
//
// Also the conventions the other tempo commands share: how positions become
// ticks, which tempo is in force, and how a rewritten stretch keeps the tempo
// that followed it.

#include <cstdint>
#include <expected>
#include <string_view>
#include <utility>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "davud/engine/cmd/command.h"
#include "davud/engine/error.h"
#include "davud/time/tempo.h"

namespace davud_model::session {
struct Session;
}

namespace davud_engine::cmd::event {

// At most this many BPM changes are written by one `event.tempo_edit`.
inline constexpr std::size_t kMaxTempoEditPairs = 20'000;

// A JSON number as a tick: integers as they are (saturating), fractions
// rounded half away from zero; none for anything else.
std::optional<std::int64_t> tick_number(const nlohmann::ordered_json& value);
// A finite JSON number, else not-a-number.
double real_number(const nlohmann::ordered_json& value);

// The session's tick at a sample position (nearest, halves away from zero, saturating).
std::int64_t tick_at(const davud_model::session::Session& session, std::int64_t samples);
// The bpm of the last tempo event at or before the tick; the first event's
// before them all; 120 without events.
double tempo_in_force(const davud_time::tempo::TempoMap& map, std::int64_t tick);
// Removes the tempo events at the tick (never at or below 0); true when one went.
bool remove_tempo_at(davud_time::tempo::TempoMap& map, std::int64_t tick);

// Writes the tempos as set_tempo would one after another (a later change at a
// tick wins, ticks below 0 count as 0) but rebuilds the map's index once;
// the first bpm out of range fails before anything is written.
std::expected<void, davud_time::TimeError> set_tempos(davud_time::tempo::TempoMap& map,
                                                      std::vector<std::pair<std::int64_t, double>> changes);
// Removes the tempo events at these ticks (never at or below 0), rebuilding
// the index once; answers how many distinct ticks lost an event.
std::size_t remove_tempos_at(davud_time::tempo::TempoMap& map, const std::vector<std::int64_t>& ticks);

// A map error as the bad-parameters error of command `id`.
EngineError tempo_error(std::string_view id, const davud_time::TimeError& error);

// What a stretch ending at a tick must keep: whether an event lay exactly at
// the end and the tempo in force there before the stretch was rewritten.
struct EndKeeping {
  std::int64_t end = 0;
  bool had_event = false;
  double bpm = davud_time::tempo::kDefaultBpm;

  static EndKeeping note(const davud_time::tempo::TempoMap& map, std::int64_t end);
  // Writes the noted tempo back at the end when no event lay there.
  std::expected<void, davud_time::TimeError> restore(davud_time::tempo::TempoMap& map) const;
};

// {bpm, at?|start?}: answers {"tick", "bpm"}.
CommandResult tempo(Engine& engine, const nlohmann::ordered_json& params);
// {at}: answers {"removed": bool}; the initial tempo is never removed.
CommandResult tempo_remove(Engine& engine, const nlohmann::ordered_json& params);
// {clear?, remove?, set?} in ticks, checked in full before any change.
// Answers {"changes", "removed", "set"}.
CommandResult tempo_edit(Engine& engine, const nlohmann::ordered_json& params);
// {numerator, denominator, at?}: answers {"meter": "n/d"}.
CommandResult meter(Engine& engine, const nlohmann::ordered_json& params);
// {factor}: every bpm times the factor, all or nothing. Answers {}.
CommandResult tempo_scale(Engine& engine, const nlohmann::ordered_json& params);
// {bpm, start?, end?}: answers {"bpm", "end_tick", "tick"} ("end_tick" only for a non-empty range).
CommandResult tempo_constant(Engine& engine, const nlohmann::ordered_json& params);

// The map, the song start, the edit selection and the rate; never fails.
nlohmann::ordered_json time_state(const davud_model::session::Session& session);
// time_state as a command handler (the timeline windows' rows).
CommandResult time_state_command(Engine& engine, const nlohmann::ordered_json& params);

}  // namespace davud_engine::cmd::event
