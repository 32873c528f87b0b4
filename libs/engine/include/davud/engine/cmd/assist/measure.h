#pragma once
// The assistant's loudness measurement: an offline render of a stretch of
// the session (the whole mix or one track soloed) through the loudness
// meter, the span rules every slow action shares, and the mix analysis
// built on them (`assist.analyze`).

#include <cstdint>
#include <expected>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "davud/engine/cmd/command.h"
#include "davud/model/ids.h"

namespace davud_model::session {
struct Session;
}
namespace davud_model::track {
struct Track;
}

namespace davud_engine::cmd::assist {

struct Progress;
using Json = nlohmann::ordered_json;
// A report, or the text of why the action stopped.
using Report = std::expected<Json, std::string>;

struct Measurement {
  float lufs = 0.0F;          // integrated loudness
  float true_peak_db = 0.0F;  // dBTP
  std::int64_t rendered = 0;  // frames of the mix rendered for it
};

// [start, end) in samples.
struct Span {
  std::int64_t start = 0;
  std::int64_t end = 0;
};

inline constexpr double kTrackWindowSeconds = 150.0;
inline constexpr double kMixWindowSeconds = 600.0;
// Loudness at or below this counts as silence.
inline constexpr float kSilentLufs = -65.0F;

// From the earliest start to the latest end of the unmuted clips of the
// active version; none without such a clip.
std::optional<Span> clip_span(const davud_model::track::Track& track);
// The same over every track of the session.
std::optional<Span> mix_span(const davud_model::session::Session& session);
// The span cut to its first `seconds` at the session's rate.
Span window(const davud_model::session::Session& session, Span span, double seconds);

// True when the mix surely plays silence, told without rendering it: every
// unmuted clip of the active versions plays audio whose overview holds no
// sound, and nothing sounds without clips (no generator, dither, hosted
// plug-in or MIDI clip). A mix it cannot tell about is not silent here.
bool cannot_sound(const davud_model::session::Session& session);

// The loudness and true peak of [start, end) of the main mix, or of `track`
// soloed (at 0 dB fader when `unity`); (-inf, -inf) when nothing rendered.
Measurement measure(const davud_model::session::Session& session, std::optional<davud_model::TrackId> track,
                    bool unity, std::int64_t start, std::int64_t end);
// How much of a window is rendered: where clips sound (and ring out), the
// rest measured as the silence it is, or every sample. A mix that may sound
// without clips (a hosted plug-in, a generator, dither) or holds an effect
// on a clock of its own (a modulated reverb, chorus, phaser...) is read
// sample by sample from the window's start, up to where its last clip has
// rung out and it has stayed quiet (on through the window while it sounds).
enum class Reading : std::uint8_t { WhereClipsSound, Whole };

// The loudness and true peak of [start, end) of the session's main mix as it is.
Measurement measure_mix(const davud_model::session::Session& session, std::int64_t start, std::int64_t end,
                        Reading reading = Reading::WhereClipsSound);

// x to one decimal, halves away from zero; -144 when not finite.
double round1(double x);

// Every measurable track soloed, then the mix, with advice.
Report analyze_in(const davud_model::session::Session& session, Progress& progress);
// `assist.analyze`.
CommandResult analyze(Engine& engine, const Json& params);

}  // namespace davud_engine::cmd::assist
