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
// The tempo of the reference audio from the timeline start (from its first
// clip when that starts after the first four minutes) and the sample
// position of a first beat of a bar within its first bar; none without a
// steady beat.
std::optional<std::pair<double, std::int64_t>> beat(const Session& session,
                                                    std::optional<davud_model::TrackId> reference);

}  // namespace davud_engine::band_listen

#include <array>
#include <expected>

#include "davud/band/theory.h"

namespace davud_engine::band_listen {

using PitchWeights = std::array<float, 12>;

// What was heard in one bar: pitch-class weights of the whole bar and of its
// halves, bass weights, and a loudness measure. Weights have no unit.
struct BarHeard {
  PitchWeights first_half{};
  PitchWeights second_half{};
  PitchWeights bass_first_half{};
  PitchWeights bass_second_half{};
  PitchWeights whole{};
  PitchWeights bass{};
  PitchWeights bass_start{};  // bass in the first quarter of the bar
  float energy = 0.0F;        // mean square of the audio plus a MIDI term
};

// What a listening run heard, one entry per bar in song order.
struct Heard {
  std::vector<davud_band::theory::Chord> chords;
  std::vector<std::optional<davud_band::theory::Chord>> second_chords;  // present for a split bar
  std::vector<float> energy;  // 0..1
  std::vector<bool> own;      // the bar has a chord of its own
  std::uint32_t sure = 0;
  davud_band::theory::Key key;
};

// Fills `bars` (zeroed, one per span) from the MIDI notes and the audio of the
// chosen tracks.
void hear(const Session& session, const std::vector<const davud_model::track::Track*>& tracks,
          const std::vector<std::pair<std::int64_t, std::int64_t>>& spans, std::vector<BarHeard>& bars);
// The loudness reference of a run: the 90th percentile of the bars' energy.
float loud_bars(const std::vector<BarHeard>& bars);
// Each bar's level against the reference, 0 (-30 dB and below) to 1, smoothed.
std::vector<float> energy_curve(const std::vector<BarHeard>& bars, float reference);

// The chord of one bar and how sure the reading is (0..1); none without pitch.
std::optional<std::pair<davud_band::theory::Chord, float>> chord_of(
    const PitchWeights& pitch, const PitchWeights& bass, const std::optional<PitchWeights>& start,
    std::optional<davud_band::theory::Key> key);
// The key of the bars, from their pitch profile and their confident chords.
davud_band::theory::Key key_of(const std::vector<BarHeard>& bars,
                               const std::vector<std::pair<davud_band::theory::Chord, float>>& confident);
// Listens to `bars` bars (1..512) from the band's first bar.
std::expected<Heard, std::string> listen(const Session& session, std::uint32_t bars,
                                         std::optional<davud_model::TrackId> reference);
// The heard chords, bars joined by " | ", a split bar's two chords by a blank.
std::string chords_text(const Heard& heard);

}  // namespace davud_engine::band_listen
