#pragma once
// Handlers of the studio setup and option rows kept in the session.
//
// Most of them store requests and settings in the edit state (flags, values
// and "key=text" entries of the flags), so a project carries its studio setup
// with it; the others edit the session's buses, hardware outputs, timecode
// origin and project info. None of them opens a device or writes a file.
// Parameters of the wrong JSON type are ignored and numbers are clamped into
// their ranges unless a handler names an error; every reply is an object with
// its keys in ascending order, holding the whole state of what it touched.

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "davud/engine/cmd/command.h"
#include "davud/model/ids.h"

namespace davud_model::session {
struct Session;
}
namespace davud_model::track {
struct Track;
}
namespace davud_model {
template <class T>
class CowList;
}

namespace davud_engine::cmd::setup_more {

using Params = nlohmann::ordered_json;

// ---- option switches ----

// Sets the edit-state flag to the parameters' boolean "value", or flips it.
// Replies {"flag", "value"}.
CommandResult option_switch(Engine& engine, const Params& params, std::string_view flag);

CommandResult overwrite_punch(Engine& engine, const Params& params);
CommandResult transport_online(Engine& engine, const Params& params);
CommandResult dynamic_transport(Engine& engine, const Params& params);
CommandResult marker_target_follows_selection(Engine& engine, const Params& params);
CommandResult midi_thru(Engine& engine, const Params& params);
CommandResult auto_place_at_clips(Engine& engine, const Params& params);
CommandResult keyboard_lock(Engine& engine, const Params& params);
CommandResult calibration_mode(Engine& engine, const Params& params);
CommandResult midi_live_mode(Engine& engine, const Params& params);
CommandResult low_latency_monitoring(Engine& engine, const Params& params);

// Every row of the command table with a default shortcut, in table order,
// optionally only those whose id or lower-cased label holds the lower-cased
// "filter". Reads the table only.
CommandResult keyboard_shortcuts(Engine& engine, const Params& params);

// "enabled" and "language" (default "en") of transcription.
CommandResult transcription_settings(Engine& engine, const Params& params);

// ---- buses and hardware outputs ----

// {"busses", "outputs"} in list order, each in its session form.
nlohmann::ordered_json io_state(const davud_model::session::Session& session);
// Every track input or output route to the bus becomes none; every send to it is emptied.
void unroute_bus(davud_model::CowList<davud_model::track::Track>& tracks, davud_model::BusId bus);
// Lists, creates, renames and deletes buses and hardware outputs.
CommandResult io_setup(Engine& engine, const Params& params);

// ---- timecode origin and sync offsets ----

// Moves the timecode origin so the insertion point reads "timecode".
CommandResult current_timecode(Engine& engine, const Params& params);
// Moves the film-feet origin so the insertion point reads "feet_frames" (F+FF).
CommandResult current_feet_frames(Engine& engine, const Params& params);
// Stores a signed offset in whole samples under `key`, given in "frames" or "samples".
CommandResult offset_setting(Engine& engine, const Params& params, std::string_view key);
CommandResult external_timecode_offset(Engine& engine, const Params& params);
CommandResult video_sync_offset(Engine& engine, const Params& params);

// ---- click, audio interface and record folders ----

CommandResult click_countoff(Engine& engine, const Params& params);
// The requested output device and buffer size; `id` tells the two rows apart
// (only setup.playback_engine sets delay compensation). Never applied here.
CommandResult engine_settings(Engine& engine, const Params& params, std::string_view id);
CommandResult hardware(Engine& engine, const Params& params);
CommandResult playback_engine(Engine& engine, const Params& params);
// The record folder of the project or of one track, and those of all audio tracks.
CommandResult disk_allocation(Engine& engine, const Params& params);

// ---- MIDI studio and devices ----

// Kinds of incoming MIDI, in their fixed order.
enum class MidiKind : std::uint8_t { Notes, PitchBend, MonoAftertouch, PolyAftertouch, Program, Cc, Sysex, Realtime };
inline constexpr std::array<std::string_view, 8> kMidiKindNames = {
    "notes", "pitch_bend", "mono_aftertouch", "poly_aftertouch", "program", "cc", "sysex", "realtime"};

// The kinds named by the strings of a JSON array, in array order; other
// strings (names are case-sensitive) and other elements are dropped.
std::vector<MidiKind> kinds(const nlohmann::ordered_json& array);
// A device name as it stands in a flag: without "=" and control characters,
// at most 64 characters, trimmed.
std::string device_key(std::string_view name);

CommandResult midi_studio(Engine& engine, const Params& params);
CommandResult midi_beat_clock(Engine& engine, const Params& params);
CommandResult midi_filter(Engine& engine, const Params& params);
CommandResult midi_inputs(Engine& engine, const Params& params);
CommandResult peripherals(Engine& engine, const Params& params);

// ---- project info ----

struct InfoField {
  std::string_view group;
  std::string_view key;
  std::string_view label;
};

// The fields a project's info may hold, in display order.
inline constexpr std::array<InfoField, 36> kProjectInfoFields = {{
    {"credits", "title", "Title"},
    {"credits", "artist", "Artist"},
    {"credits", "featuring", "Featuring"},
    {"credits", "album", "Album"},
    {"credits", "producer", "Producer"},
    {"credits", "recording_engineer", "Recording Engineer"},
    {"credits", "mix_engineer", "Mix Engineer"},
    {"credits", "mastering_engineer", "Mastering Engineer"},
    {"credits", "songwriters", "Songwriters"},
    {"credits", "publisher", "Publisher"},
    {"credits", "label", "Label"},
    {"credits", "copyright", "Copyright (\u2117)"},
    {"song", "key", "Key"},
    {"song", "genre", "Genre"},
    {"song", "mood", "Mood"},
    {"song", "version", "Version"},
    {"song", "language", "Language"},
    {"song", "studio", "Studio"},
    {"song", "recorded", "Recording Date"},
    {"release", "isrc", "ISRC"},
    {"release", "upc", "UPC / EAN"},
    {"release", "iswc", "ISWC"},
    {"release", "catalog", "Catalog Number"},
    {"release", "release_date", "Release Date"},
    {"release", "explicit", "Explicit Content"},
    {"release", "distributor", "Distributor"},
    {"contacts", "producer_contact", "Producer"},
    {"contacts", "producer_email", "Producer Email"},
    {"contacts", "producer_phone", "Producer Phone"},
    {"contacts", "artist_contact", "Artist / Management"},
    {"contacts", "label_contact", "Label Contact"},
    {"contacts", "website", "Website"},
    {"storage", "archive", "Archive Location"},
    {"storage", "backup", "Backup Location"},
    {"storage", "delivery", "Delivery"},
    {"storage", "notes", "Notes"},
}};

// A project info text keeps at most this many characters.
inline constexpr std::size_t kInfoTextLength = 4000;

// Fills in or clears fields of the project info from "set"; replies {"info"}.
CommandResult set_info(Engine& engine, const Params& params);

}  // namespace davud_engine::cmd::setup_more
