#pragma once
// The engine side of the virtual band: the song a session's band plays, its
// musicians with their tracks and sounds, takes written into MIDI clips, and
// the band's whole state as one JSON value. Everything runs inside command
// handlers on the UI thread.

#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "davud/band/frame.h"
#include "davud/engine/error.h"
#include "davud/model/band.h"
#include "davud/model/insert.h"

namespace davud_model::session {
struct Session;
}
namespace davud_engine {
class Engine;
}

namespace davud_engine::band {

using davud_model::band::Musician;
using davud_model::session::Session;
using Notes = std::vector<davud_midi::sequence::Note>;
// First and last bar offsets from the song's first bar, both inclusive.
using Span = std::pair<std::uint32_t, std::uint32_t>;

// ---- the band record ----

// The first musician with this id, or none.
Musician* musician_mut(davud_model::band::Band& band, std::uint64_t id);
const Musician* find_musician(const davud_model::band::Band& band, std::uint64_t id);
// A range of the musician's rests (locked bars) holds the bar, both ends included.
bool rests_in(const Musician& musician, std::uint32_t bar);
bool is_locked(const Musician& musician, std::uint32_t bar);

// ---- the song ----

davud_band::Key key_of(const Session& session);
davud_band::theory::Bars progression_of(const Session& session);
// The chords the band plays written out in the key in use, as the band keeps
// them: cut to the characters of a song text.
std::string progression_text(const Session& session);
std::vector<davud_band::Bar> bars_of(const Session& session, std::int64_t first_bar, std::int64_t song_start,
                                     std::size_t count);
davud_band::Song song_of(const Session& session);
// Following is on and both the heard key and the heard chords are given.
bool following_in_use(const davud_model::band::Band& band);

// ---- takes ----

struct Played {
  std::vector<std::string> played;
  std::vector<std::string> kept;
};

// 64-bit FNV-1a over each note's pitch, velocity, start and length.
std::uint64_t fingerprint(std::span<const davud_midi::sequence::Note> notes);
// Spreadsheet-column letters: 1 A, 26 Z, 27 AA; 0 counts as 1.
std::string take_name(std::uint32_t take);
// The musician's clip notes with starts in ticks from `origin`, when its clip
// is a MIDI clip of an active clip set.
std::optional<Notes> part_of(const Session& session, const Musician& musician, std::int64_t origin);
// The clip was changed since the band wrote it.
bool edited(const Session& session, const Musician& musician);
// The bar span of session bars from..to clipped to the song, or none.
std::optional<Span> region(const davud_model::band::Band& band, std::optional<std::uint32_t> from,
                           std::optional<std::uint32_t> to);
// The index of the song bar a note starting at `tick` counts in.
std::size_t bar_index(std::span<const davud_band::Bar> bars, std::int64_t tick);

std::expected<Played, EngineError> play(Engine& engine, std::span<const std::uint64_t> ids,
                                        std::optional<Span> span, bool new_take, bool replace);
std::expected<void, EngineError> play_one(Engine& engine, Musician musician, std::optional<Span> span,
                                          bool new_take);

// ---- musicians and sounds ----

struct SoundPreset {
  std::string_view id;
  std::string_view name;
  std::string_view plugin;
  std::vector<std::pair<std::string_view, float>> params;
  davud_band::Role role;
};

std::span<const SoundPreset> sounds();
const SoundPreset* sound(davud_band::Role role, std::string_view id);
std::vector<const SoundPreset*> sounds_for(davud_band::Role role);
std::string_view role_name(davud_band::Role role);
std::string_view default_sound(davud_band::Role role, const davud_band::styles::Style& style,
                               std::string_view playing);
davud_model::mixer::Insert sound_insert(davud_band::Role role, std::string_view id);
// The role a stored role text stands for: keys when it names none.
davud_band::Role role_of(const Musician& musician);

struct AddRequest {
  std::optional<std::uint64_t> seed;
  std::optional<std::string> instrument;
  std::optional<std::string> sound;
  std::optional<std::string> playing;
};

std::expected<std::uint64_t, EngineError> add(Engine& engine, davud_band::Role role, const AddRequest& request);
std::expected<void, EngineError> set_sound(Engine& engine, std::uint64_t musician, std::string_view sound);
std::expected<void, EngineError> set_instrument(Engine& engine, std::uint64_t musician,
                                                std::string_view instrument);
nlohmann::ordered_json catalog();

// ---- the report ----

// The band's whole state; keys sorted, 32-bit floats widened.
nlohmann::json state(const Engine& engine);

}  // namespace davud_engine::band
