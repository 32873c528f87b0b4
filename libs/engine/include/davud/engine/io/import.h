#pragma once
// Audio files decoded ahead of their import (by the import window, in the
// background), offered to the engine so that the import command need not
// decode them again.

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>

#include "davud/audio-io/info.h"

namespace davud_model::source {
struct SourceAudio;
}

namespace davud_engine::io::import {

struct DecodedImport {
  std::filesystem::path path;  // the file key (see io::file_key)
  std::string name;            // the clip name
  davud_audio_io::AudioInfo info;
  std::uint32_t sample_rate = 0;  // the rate the audio was decoded at
  std::shared_ptr<const davud_model::source::SourceAudio> audio;
};

}  // namespace davud_engine::io::import
