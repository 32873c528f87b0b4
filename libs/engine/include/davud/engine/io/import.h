#pragma once
// Audio files decoded ahead of their import (by the import window, in the
// background), offered to the engine so that the import command need not
// decode them again; and the one way new audio becomes a source of a session.

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "davud/audio-io/buffer.h"
#include "davud/audio-io/info.h"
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

// Adds planar audio as a new, unsaved source of the session and answers its
// id. Audio at another rate (not 0) is brought to the session rate first; the
// decoded audio and its peaks go into the source pool. Without a path the
// source's file becomes "Audio Files/<name>.wav" (name made safe), or
// "<name>-<n>.wav" with the smallest n from 2 that no other source uses.
davud_model::SourceId add_source(davud_model::session::Session& session, std::string_view name,
                                 davud_audio_io::AudioBuffer audio, std::optional<std::string> path);

}  // namespace davud_engine::io::import
