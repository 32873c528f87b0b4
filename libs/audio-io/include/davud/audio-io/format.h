#pragma once
// The container formats the program knows, with their extension tables and
// their stored and displayed names.

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

namespace davud_audio_io {

// Codes are stored: never reorder.
enum class FileFormat : std::uint8_t {
  Wav = 0,    // RIFF, RF64 and BW64 WAVE
  Aiff = 1,   // AIFF and AIFF-C
  Flac = 2,
  Mp3 = 3,
  Ogg = 4,
  Aac = 5,    // AAC in MP4/M4A and raw ADTS
  Alac = 6,   // Apple Lossless in MP4
  Caf = 7,
  Other = 8,  // anything else the decoding library reads (Matroska, WebM ...)
};

inline constexpr std::size_t FILE_FORMAT_COUNT = 9;

// The variant name exactly ("Wav", "Aiff", ...): log text, JSON form and the
// name used in encoder refusals.
std::string_view format_name(FileFormat format);

// All variant names in code order.
std::span<const std::string_view> format_names();

// The format whose read list holds `extension` (leading dots dropped, ASCII
// case ignored). "m4a" gives Aac, never Alac.
std::optional<FileFormat> from_extension(std::string_view extension);

// The same over the write lists: only Wav ("wav", "wave", "bwf"), Aiff ("aif",
// "aiff") and Flac ("flac").
std::optional<FileFormat> from_write_extension(std::string_view extension);

// The 21 extensions of the open dialogs' "Audio" filter, in table order.
std::span<const std::string_view> readable_extensions();

// "wav", "wave", "bwf", "aif", "aiff", "flac".
std::span<const std::string_view> writable_extensions();

}  // namespace davud_audio_io
