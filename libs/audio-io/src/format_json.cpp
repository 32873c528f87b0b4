/*
 * Stores a FileFormat in JSON as its display name and reads it back through the name's position in
 * format_names(), which must therefore equal the enum value.
 */
#include "davud/audio-io/format_json.h"

#include "davud/json/record.h"

namespace davud_json {

void Codec<davud_audio_io::FileFormat>::write(Writer& writer, davud_audio_io::FileFormat format) {
  write_unit_variant(writer, davud_audio_io::format_name(format));
}

Result<davud_audio_io::FileFormat> Codec<davud_audio_io::FileFormat>::read(Reader& reader) {
  auto index = read_unit_variant(reader, davud_audio_io::format_names());
  if (!index) return std::unexpected(std::move(index.error()));
  return static_cast<davud_audio_io::FileFormat>(*index);
}

}  // namespace davud_json
