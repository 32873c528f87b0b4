#pragma once
// Requests in words (`assist.ask`): a short request in English, Portuguese
// or Spanish, folded and cut into words, tested in a fixed order against
// lists of word beginnings, and carried out as one command. The same reading
// tells the assistant window which requests are slow actions to run as a
// background job instead.

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "davud/engine/cmd/assist/measure.h"
#include "davud/model/cow.h"
#include "davud/model/ids.h"

namespace davud_model::track {
struct Track;
}

namespace davud_engine::cmd::assist {

using Words = std::vector<std::string_view>;

// The text cut at white space and at ! " : ; ?, empty pieces dropped; the
// words are slices of `text`.
Words words_of(std::string_view text);

// The first word that reads as a decimal number once everything but digits,
// signs, commas and points is dropped (a comma reads as a point).
std::optional<double> number(std::span<const std::string_view> words);

// How many new tracks a request asks for: its number rounded, else a number
// word, clamped to 1..64; 1 when it names none.
int track_count(std::span<const std::string_view> words);

// The tracks whose folded name (two bytes or more) the request contains,
// longest names first; a Master track only when the request says "master".
std::vector<davud_model::TrackId> named_tracks(const davud_model::CowList<davud_model::track::Track>& tracks,
                                               std::string_view folded);

struct SlowAction {
  std::string id;  // "assist.master", "assist.analyze", "assist.gain_stage", "assist.mix"
  Json params;
  friend bool operator==(const SlowAction&, const SlowAction&) = default;
};

// The slow action the words ask for, if any.
std::optional<SlowAction> action_here(std::span<const std::string_view> words);
// action_here of the folded words of `text`.
std::optional<SlowAction> slow_request(std::string_view text);

inline constexpr std::string_view kHelpText =
    "Try: \"analyze\", \"add 4 stereo tracks\", \"128 bpm\", \"mute the bass\", \"solo the vocal\", "
    "\"lower the drums 3 dB\", \"play\", \"stop\", \"record\", \"undo\".";

// `assist.ask`: {"reply", "ran"}.
CommandResult ask(Engine& engine, const Json& params);

}  // namespace davud_engine::cmd::assist
