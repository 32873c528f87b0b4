#pragma once
// What the band can listen to: the tracks that may serve as its reference,
// which of them play drums, their mono audio over a range, the sample spans
// of bars and how many bars their content fills.

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "davud/model/ids.h"

namespace davud_model::session {
struct Session;
}
namespace davud_model::track {
struct Track;
}

namespace davud_engine::band_listen {

using davud_model::session::Session;

std::vector<std::pair<davud_model::TrackId, std::string>> references(const Session& session);
std::vector<const davud_model::track::Track*> chosen(const Session& session,
                                                     std::optional<davud_model::TrackId> reference);
bool plays_drums(const davud_model::track::Track& track);
// The mono mix of the audio tracks among `tracks` over [start, end), or none
// when no track has unmuted audio there.
std::optional<std::vector<float>> audio_of(const Session& session,
                                           const std::vector<const davud_model::track::Track*>& tracks,
                                           std::int64_t start, std::int64_t end, bool with_drums);
std::vector<std::pair<std::int64_t, std::int64_t>> bar_spans(const Session& session, std::int64_t first,
                                                             std::int64_t count);
std::uint32_t content_bars(const Session& session, std::optional<davud_model::TrackId> reference);
// The tempo of the reference audio from the timeline start and the sample
// position of a first beat of a bar within its first bar; none without a
// steady beat.
std::optional<std::pair<double, std::int64_t>> beat(const Session& session,
                                                    std::optional<davud_model::TrackId> reference);

}  // namespace davud_engine::band_listen
