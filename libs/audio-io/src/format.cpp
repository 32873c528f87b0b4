/*
 * Translates between file extensions, FileFormat values and display names, using constant tables
 * alone. Both extension lookups go through look_up, which normalises its input once and scans the
 * read or the write table from the top. An empty optional means that the extension is not in that
 * table. The name and extension lists are handed out as spans over static storage, so they stay
 * valid for the whole run.
 */
#include "davud/audio-io/format.h"

#include <array>
#include <string>

namespace davud_audio_io {
namespace {

// Indexed by the enum's numeric value, so the order here must follow the enumerators. The JSON
// codec also turns a position in this list back into a FileFormat.
constexpr std::array<std::string_view, FILE_FORMAT_COUNT> NAMES = {"Wav", "Aiff", "Flac", "Mp3", "Ogg",
                                                                   "Aac", "Alac", "Caf",  "Other"};

struct Entry {
  std::string_view extension;
  FileFormat format;
};

// Read lists in the order the names are tested; "m4a" belongs to Aac here
// (whether it holds ALAC is decided by content).
constexpr std::array<Entry, 21> READ_TABLE = {{
    {"wav", FileFormat::Wav},   {"wave", FileFormat::Wav}, {"bwf", FileFormat::Wav},  {"rf64", FileFormat::Wav},
    {"aif", FileFormat::Aiff},  {"aiff", FileFormat::Aiff}, {"aifc", FileFormat::Aiff}, {"flac", FileFormat::Flac},
    {"mp3", FileFormat::Mp3},   {"mp2", FileFormat::Mp3},  {"mp1", FileFormat::Mp3},  {"ogg", FileFormat::Ogg},
    {"oga", FileFormat::Ogg},   {"m4a", FileFormat::Aac},  {"m4b", FileFormat::Aac},  {"aac", FileFormat::Aac},
    {"mp4", FileFormat::Aac},   {"adts", FileFormat::Aac}, {"caf", FileFormat::Caf},  {"mkv", FileFormat::Other},
    {"webm", FileFormat::Other},
}};

constexpr std::array<Entry, 6> WRITE_TABLE = {{
    {"wav", FileFormat::Wav},
    {"wave", FileFormat::Wav},
    {"bwf", FileFormat::Wav},
    {"aif", FileFormat::Aiff},
    {"aiff", FileFormat::Aiff},
    {"flac", FileFormat::Flac},
}};

// Holds the same extensions in the same order as READ_TABLE. An entry added to one must be added
// to the other, or a listed extension would not resolve.
constexpr std::array<std::string_view, 21> READABLE = {
    "wav", "wave", "bwf", "rf64", "aif", "aiff", "aifc", "flac", "mp3", "mp2", "mp1",
    "ogg", "oga",  "m4a", "m4b",  "aac", "mp4",  "adts", "caf",  "mkv", "webm"};

constexpr std::array<std::string_view, 6> WRITABLE = {"wav", "wave", "bwf", "aif", "aiff", "flac"};

// Leading dots dropped, ASCII letters lowered.
std::string normalise(std::string_view extension) {
  while (!extension.empty() && extension.front() == '.') extension.remove_prefix(1);
  std::string out(extension);
  for (char& c : out) {
    // A plain range test keeps the result independent of the locale and leaves non-ASCII bytes as
    // they are.
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return out;
}

template <std::size_t N>
std::optional<FileFormat> look_up(const std::array<Entry, N>& table, std::string_view extension) {
  const std::string key = normalise(extension);
  for (const Entry& entry : table) {
    // ".M4A" arrives here as "m4a": the read table gives Aac, the write table has no match.
    if (entry.extension == key) return entry.format;
  }
  return std::nullopt;
}

}  // namespace

std::string_view format_name(FileFormat format) {
  const auto index = static_cast<std::size_t>(format);
  return index < NAMES.size() ? NAMES[index] : std::string_view{"Other"};
}

std::span<const std::string_view> format_names() { return NAMES; }

std::optional<FileFormat> from_extension(std::string_view extension) {
  return look_up(READ_TABLE, extension);
}

std::optional<FileFormat> from_write_extension(std::string_view extension) {
  return look_up(WRITE_TABLE, extension);
}

std::span<const std::string_view> readable_extensions() { return READABLE; }

std::span<const std::string_view> writable_extensions() { return WRITABLE; }

}  // namespace davud_audio_io
