#pragma once
// The JSON form of a FileFormat: its variant name as a string ("Flac"), the
// `format` of each source in the session file. Reading also takes the form
// {"Flac": null}; any other name is an unknown variant.

#include "davud/audio-io/format.h"
#include "davud/json/codec.h"

namespace davud_json {

template <>
struct Codec<davud_audio_io::FileFormat> {
  static void write(Writer& writer, davud_audio_io::FileFormat format);
  static Result<davud_audio_io::FileFormat> read(Reader& reader);
};

}  // namespace davud_json
