#include "davud/engine/io/trusted_audio.h"

#include <utility>
#include <vector>

#include "davud/engine/io/session_open.h"
#include "davud/model/integrity.h"

namespace davud_engine::io::trusted_audio {

std::expected<SharedAudio, std::string> replacement(const davud_model::source::SourceAudio& audio) {
  const davud_model::source::Integrity* integrity = audio.integrity();
  if (integrity == nullptr) return nullptr;
  // Stretches checked before the file lost pages pass their checks again: lost pages damage it as well.
  if (audio.pages_lost()) integrity->mark_damaged();
  if (integrity->verify_all()) return nullptr;
  if (integrity->source().empty()) {
    return std::unexpected(std::string("audio made by the program changed on disk since it was made"));
  }
  const std::string name = integrity->source().filename().string();
  session::DecodeCache once;
  auto again = session::decode_file(once, integrity->source(), integrity->sample_rate());
  if (!again) {
    return std::unexpected("the decoded audio of " + name + " changed on disk and " + name +
                           " cannot be decoded again: " + again.error());
  }
  const davud_model::source::Integrity* fresh = (*again)->integrity();
  if ((fresh != nullptr && !fresh->verify_all()) || (*again)->channel_count() != audio.channel_count()) {
    return std::unexpected("the decoded audio of " + name + " changed on disk and could not be made again");
  }
  return std::move(*again);
}

}  // namespace davud_engine::io::trusted_audio
