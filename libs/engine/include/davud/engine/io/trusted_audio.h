#pragma once
// The audio a save or a bounce may write: never what a cache holds when
// that changed on disk since it was made. Checking reads every stretch, so
// it runs where the writing runs, never on the audio thread.

#include <expected>
#include <memory>
#include <string>

#include "davud/model/session.h"
#include "davud/model/source.h"

namespace davud_engine::io::trusted_audio {

using SharedAudio = std::shared_ptr<const davud_model::source::SourceAudio>;

// In place of `audio`: none when it may be written as it is (in memory, or
// no page of its cache lost and every stretch and the overview as it was
// written); when its cache is damaged, its file decoded again (into a new
// cache); the text naming the file when the audio cannot be had again.
std::expected<SharedAudio, std::string> replacement(const davud_model::source::SourceAudio& audio);

}  // namespace davud_engine::io::trusted_audio
