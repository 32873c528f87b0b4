#pragma once
// Light copies: a JPEG-picture copy of a large or hard-to-decode movie,
// written on a "video-light-copy" thread of its own, which playback then
// decodes instead of the movie. The UI and the thread share three atomics.

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include "davud/engine/file_access.h"
#include "davud/video/movie.h"

namespace davud_ui::video_track {

enum class CopyState : std::uint8_t { Working = 0, Ready = 1, Failed = 2 };

struct LightCopy {
  std::filesystem::path path;
  std::shared_ptr<std::atomic<std::uint32_t>> progress = std::make_shared<std::atomic<std::uint32_t>>(0);
  std::shared_ptr<std::atomic<std::uint8_t>> state = std::make_shared<std::atomic<std::uint8_t>>(0);
  std::shared_ptr<std::atomic<bool>> cancel = std::make_shared<std::atomic<bool>>(false);
  std::uint32_t total = 1;

  LightCopy() = default;
  LightCopy(LightCopy&&) noexcept = default;
  LightCopy& operator=(LightCopy&&) noexcept = default;
  // Tells the writer to stop; the writer may end after the entry is gone.
  ~LightCopy();

  CopyState now() const { return static_cast<CopyState>(state->load()); }
  // Progress ÷ total, at most 0.99.
  float fraction() const;
};

// Whether the movie gets a light copy: decodable, and larger than 1920 × 1080
// or not H.264; never without a folder to put it in.
bool needs_light_copy(const davud_video::movie::MovieInfo& info, bool has_folder);
// Pictures expected: duration × frame rate rounded, at least 1.
std::uint32_t expected_pictures(const davud_video::movie::MovieInfo& info);
// The name stem: the movie file's stem kept to letters, digits, "-" and "_", at most 40.
std::string light_copy_stem(const std::string& movie_path);
// The file name from the path and the file's size and modification time
// (whole seconds since 1970; none when earlier).
std::string light_copy_name(const std::string& movie_path, std::uint64_t size, std::optional<std::uint64_t> modified);
// The light copy's path in `folder`; none when the movie file cannot be read.
std::optional<std::filesystem::path> light_copy_path(const std::string& movie_path, const std::filesystem::path& folder);
// The number of writer threads: the processors this thread may run on minus one, 1..8.
std::uint64_t writer_count();
// The thread body: writes the copy, inside the folder the copies' folder
// really is and only when it is the user's own, and sets the final state.
// With a scope the write is confined to its roots, as the request's would be.
void write_light_copy(std::filesystem::path dest, std::string movie_path, std::shared_ptr<std::atomic<std::uint32_t>> progress,
                      std::shared_ptr<std::atomic<std::uint8_t>> state, std::shared_ptr<std::atomic<bool>> cancel,
                      std::optional<davud_engine::file_access::Scope> scope = std::nullopt);

}  // namespace davud_ui::video_track
