#pragma once
// Audio files decoded ahead of their import (by the import window, in the
// background), offered to the engine so that the import command need not
// decode them again; and the one way new audio becomes a source of a session.

#include <cstdint>
#include <expected>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "davud/audio-io/buffer.h"
#include "davud/audio-io/info.h"
#include "davud/engine/error.h"
#include "davud/model/ids.h"

namespace davud_model::source {
struct SourceAudio;
}
namespace davud_model::session {
struct Session;
}

namespace davud_engine::io::import {

struct DecodedImport {
  std::filesystem::path path;  // the file key (see io::file_key)
  std::string name;            // the clip name
  davud_audio_io::AudioInfo info;
  std::uint32_t sample_rate = 0;  // the rate the audio was decoded at
  std::shared_ptr<const davud_model::source::SourceAudio> audio;
};

// Every channel converted from `from_rate` to `to_rate` with the offline
// resampler, the buffer's rate set to `to_rate` (equal rates, or a rate of 0,
// leave the samples as they are). Nothing when a channel would come out
// longer than the resampler makes: converting would cut it short.
std::optional<davud_audio_io::AudioBuffer> resampled(davud_audio_io::AudioBuffer audio, std::uint32_t from_rate,
                                                     std::uint32_t to_rate);

// Adds planar audio as a new, unsaved source of the session and answers its
// id. Audio at another rate (not 0) is brought to the session rate first; the
// decoded audio and its peaks go into the source pool. Without a path the
// source's file becomes "Audio Files/<name>.wav" (name made safe), or
// "<name>-<n>.wav" with the smallest n from 2 that no other source uses.
// Fails, leaving the session untouched, with "<name>: too large to convert to
// <rate> Hz" when the conversion would cut a channel short.
[[nodiscard]] std::expected<davud_model::SourceId, EngineError> add_source(davud_model::session::Session& session,
                                                                          std::string_view name,
                                                                          davud_audio_io::AudioBuffer audio,
                                                                          std::optional<std::string> path);

}  // namespace davud_engine::io::import
