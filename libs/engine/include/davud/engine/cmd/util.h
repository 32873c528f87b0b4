#pragma once
// Small operations that the handlers of several command families share:
// named switches and numbers of the edit state, short text settings kept
// among the switches, keys of per-track values, a track's target and recent
// clip sets, a clip's level envelope and the level it applies, replacing a
// clip on its track and rendering a clip's audio stretched to a new length.
//
// The utilities that take the engine write through Engine::session_mut, so
// every call counts as a document change even when nothing ends up different.

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "davud/engine/error.h"
#include "davud/model/clip.h"
#include "davud/model/ids.h"

namespace davud_model::session {
struct EditState;
struct Session;
}  // namespace davud_model::session

namespace davud_engine {
class Engine;
}

namespace davud_engine::cmd::more_util {

// Envelope levels are kept within these bounds (dB, both included).
inline constexpr float kEnvelopeMinDb = -144.0F;
inline constexpr float kEnvelopeMaxDb = 36.0F;
// Text settings keep at most this many characters.
inline constexpr std::size_t kTextSettingLength = 200;
// A stretch renders at most one hour, and never more than this many frames.
inline constexpr std::int64_t kMaxStretchFrames = std::int64_t{1} << 28;
// One stretch render holds at most this many samples over all its channels.
inline constexpr std::int64_t kMaxStretchSamples = std::int64_t{1} << 29;
inline constexpr double kMinStretchRatio = 0.1;
inline constexpr double kMaxStretchRatio = 10.0;

// Stores the number under `key` of the parameters, clamped to min..max, as
// the value `name`; false (nothing stored) when it is missing, not a number
// or not finite.
bool store_value(davud_model::session::EditState& edit, const nlohmann::ordered_json& params, std::string_view key,
                 std::string_view name, double min, double max);

// Sets flag `name` to the parameters' boolean "value", or flips it when
// there is none. Answers {"flag": name, "value": the new state}.
nlohmann::ordered_json toggle_flag(Engine& engine, const nlohmann::ordered_json& params, std::string_view name);

// Turns every flag of `group` off and `name` on. Answers {"flag": name, "value": true}.
nlohmann::ordered_json exclusive_flag(Engine& engine, std::string_view name, const std::vector<std::string_view>& group);

// Turns every flag of `names` on or off. Answers {"flags": names, "value": on}.
nlohmann::ordered_json set_flags(Engine& engine, const std::vector<std::string_view>& names, bool on);

// The text setting `key` (kept as the flag "key=text"), or none.
std::optional<std::string> text(const davud_model::session::EditState& edit, std::string_view key);

// Replaces the text setting `key`: trimmed, cut to 200 characters; none or
// white space only clears it.
void set_text(davud_model::session::EditState& edit, std::string_view key, std::optional<std::string_view> value);

// The text without Unicode white space at both ends, or at its end only.
std::string_view trim_text(std::string_view text);
std::string_view trim_text_end(std::string_view text);

// The values whose names start with `prefix`, keyed by the rest of the name
// (null for a value that is not finite).
nlohmann::ordered_json values_with_prefix(const davud_model::session::EditState& edit, std::string_view prefix);

// "first.<id>.last".
std::string track_key(std::string_view first, std::uint64_t id, std::string_view last);

// The track's chosen target clip set when it still exists.
std::optional<std::size_t> target_clipset(const davud_model::session::Session& session, davud_model::TrackId track);

// Makes clip set `index` the track's active one, remembering the one before as
// its recent clip set; false (nothing changed) when there is nothing to switch.
bool activate_clipset(davud_model::session::Session& session, davud_model::TrackId track, std::size_t index);

// Gives the clip this level envelope (points taken over): points outside the
// clip or not finite are dropped, one point per position, levels clamped; a
// flat envelope becomes the plain clip level.
void set_clip_env(davud_model::clip::Clip& clip, std::vector<davud_model::clip::GainPoint> points);

// The clip's level in dB at `position` (samples from the clip start).
float clip_db(const davud_model::clip::Clip& clip, std::int64_t position);

// Takes every clip with id `clip` out of the track's active clip set, then
// places the new clip there (clearing the range it covers).
void replace_clip(davud_model::session::Session& session, davud_model::TrackId track, davud_model::ClipId clip,
                  davud_model::clip::Clip replacement);

// Renders the audio the clip plays, stretched to `target` frames, into a new
// source named "<clip name>-Stretch" and answers its id. None (nothing added)
// when the clip is not audio or its audio is not loaded; bad parameters of
// `command` for a target outside 1 sample .. one hour, a stretch ratio
// outside 0.1 .. 10 or a render too large to hold. The clip is not changed.
std::expected<std::optional<davud_model::SourceId>, EngineError> render_stretched(
    davud_model::session::Session& session, std::string_view command, const davud_model::clip::Clip& clip,
    std::int64_t target);

}  // namespace davud_engine::cmd::more_util
