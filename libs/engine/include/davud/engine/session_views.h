#pragma once
// Views of the current document for other programs and for people: JSON
// views of the whole session, of one track and of one clip (every object's
// keys in ascending byte order), and the plain-text project report. They
// read the engine's current snapshot and change nothing.

#include <optional>
#include <string>

#include <nlohmann/json_fwd.hpp>

#include "davud/model/ids.h"
#include "davud/model/mixer.h"

namespace davud_model::track {
struct Track;
}
namespace davud_model::clip {
struct Clip;
}

namespace davud_engine {
class Engine;
}

namespace davud_engine::inspect {

nlohmann::ordered_json session(const Engine& engine, bool full);
nlohmann::ordered_json track_json(const Engine& engine, const davud_model::track::Track& track, bool full);
// The full view of the first track with that id, or none.
std::optional<nlohmann::ordered_json> track(const Engine& engine, davud_model::TrackId id);
nlohmann::ordered_json clip_json(const Engine& engine, const davud_model::clip::Clip& clip);
// The clip with that id in the tracks' active versions, with "track" and,
// for MIDI, "note_list" added; none when no active version holds it.
std::optional<nlohmann::ordered_json> clip(const Engine& engine, davud_model::ClipId id);
// The project report: tab-separated lines ending in line feeds.
std::string session_text(const Engine& engine);

// Display names used by the views.
std::string channel_format_label(const davud_model::mixer::ChannelFormat& format);

// Orders every object's keys by their bytes, at every depth.
void sort_keys(nlohmann::ordered_json& value);

}  // namespace davud_engine::inspect
