#pragma once
// What crosses between the program and its stems worker process: the job
// folder, the raw stereo files (an 8-byte little-endian frame count, then
// every left sample, then every right sample, as little-endian floats), the
// stage words of the progress lines and the reading of those lines.

#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

namespace davud_stems::worker {

inline constexpr std::uint32_t kSampleRate = 44'100;
inline constexpr std::size_t kStemCount = 4;   // drums, bass, other, vocals
inline constexpr std::size_t kPieceCount = 4;  // the drum stem's pieces

struct Stereo {
  std::vector<float> left;
  std::vector<float> right;
  friend bool operator==(const Stereo&, const Stereo&) = default;
};

enum class Stage : std::uint8_t { Load, Separate, Drums, Write };

// "load", "separate", "drums", "write".
std::string_view word(Stage stage) noexcept;
std::optional<Stage> stage_of(std::string_view word) noexcept;

// A new folder "davud-stems-<pid>-<ns since 1970>-<counter>" under the
// user's temporary folder, parents made as needed: made new (never one that
// was there before, nor a link), readable by the user alone.
std::expected<std::filesystem::path, std::error_code> job_folder();
// The same under `parent` (tests keep their folders in their own scratch).
std::expected<std::filesystem::path, std::error_code> job_folder_in(const std::filesystem::path& parent);

std::expected<void, std::error_code> write_stereo(const std::filesystem::path& path, const Stereo& audio);
// The buffer, or "<path>: <error>" / "<path> is not a stem the worker wrote".
std::expected<Stereo, std::string> read_stereo(const std::filesystem::path& path);

// "stem0.raw" ... and "piece0.raw" ...
std::string stem_file(std::size_t index);
std::string piece_file(std::size_t index);

// One line of the worker's output as the program reads it.
struct Line {
  enum class Kind : std::uint8_t { Ignored, Progress, Done, Failed };
  Kind kind = Kind::Ignored;
  float fraction = 0.0F;  // Progress: clamped to 0..1
  Stage stage = Stage::Load;
  std::string message;  // Failed

  static Line read(std::string_view text);
  friend bool operator==(const Line&, const Line&) = default;
};

}  // namespace davud_stems::worker
