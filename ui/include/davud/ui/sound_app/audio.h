#pragma once
// The application's hold on the audio device: opening the input when a track
// needs it, reporting trouble of the output and the input, and rebuilding the
// audio side after a device loss or a change of the device settings.

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "davud/model/ids.h"
#include "davud/ui/app/audio_side.h"
#include "davud/ui/sound_app/stage.h"

namespace davud_ui::app::audio {

// How a text of the translation table is said: as it stands, for the log,
// or in the interface's language, for the status line.
using Words = std::string_view (*)(std::string_view english);
std::string_view in_english(std::string_view english);
std::string_view in_language(std::string_view english);

// The status text for output trouble of the device named `device`, given
// whether the transport was recording or playing when it happened, in
// English or as `words` say it.
std::string output_trouble_text(OutputTrouble trouble, const std::string& device, bool recording, bool playing);
std::string output_trouble_text(OutputTrouble trouble, const std::string& device, bool recording, bool playing,
                                const Words& words);
// What the trouble text adds when the silent clock (or another device) now
// plays in the lost device's place.
std::string now_using_text(const std::string& device, const Words& words);

// Milliseconds of input that `dropped` samples of `channels` interleaved
// channels at `rate` stand for: dropped x 1000 / (rate x channels), with a
// product that overflows counted as the largest value and 0 read as 1.
std::uint64_t lost_input_ms(std::uint64_t dropped, std::uint32_t rate, std::uint64_t channels);

// Asks the audio side for output and input trouble, stops the transport when
// needed and tells the user. Output trouble rebuilds the audio side, which
// falls back to the silent clock while the device stays away.
void trouble_pass(Stage& stage);

// Opens the input recorder when it is needed and possible.
void ensure_input(Stage& stage);
// True when some track of the session is record-armed or monitors its input.
bool input_wanted(const Stage& stage);

// Whether the meters show live levels: while the transport plays, or while
// the input is open and some track is record-armed or monitors its input.
bool meters_live(const Stage& stage);
// Puts clip lamps out: that track's; the master's and the main output's when
// it is the master or no track is given.
void put_out_clip(Stage& stage, std::optional<davud_model::TrackId> track);

// Stops the transport and rebuilds the audio side for the stored settings.
void reconnect_audio(Stage& stage);
// Stores `config` as the device settings and rebuilds the audio side with it;
// refused while recording.
std::expected<void, std::string> apply_audio_config(Stage& stage, nlohmann::ordered_json config);

// The "ui.audio_device" command: changes the device settings when any of
// "system", "output", "input", "sample_rate", "buffer_size" is given, and
// reports the open device and the settings.
std::expected<nlohmann::ordered_json, std::string> audio_device_command(Stage& stage,
                                                                        const nlohmann::ordered_json& params);

}  // namespace davud_ui::app::audio
