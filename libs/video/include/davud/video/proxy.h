#pragma once

// Light copies: every picture of a movie as a JPEG of at most 1920 × 1080,
// with a table by presentation position ("KPXY" files, extension "kpxy").
// Written by parallel workers, read back one picture at a time.

#include <atomic>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <string>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

#include "davud/anchored/folder.h"
#include "davud/media/source.h"
#include "davud/anchored/folder.h"
#include "davud/video/error.h"
#include "davud/video/movie.h"

namespace davud_video::proxy {

using OpenMovie = std::function<std::expected<movie::Movie, VideoError>()>;

// Writes the light copy of the movie that `open` opens (called once here and
// once by each worker, concurrently). Works under dest with the extension
// "part" and renames it over dest when complete, both inside `folder`'s
// handle: the part name is never followed (whatever it held is replaced).
std::expected<void, VideoError> make(const OpenMovie& open, const davud_anchored::Folder& folder,
                                     const std::string& dest, std::uint64_t workers,
                                     std::shared_ptr<std::atomic<std::uint32_t>> progress,
                                     std::shared_ptr<std::atomic<bool>> stop);

std::expected<void, VideoError> make_from_file(const std::filesystem::path& movie_path,
                                               const davud_anchored::Folder& folder, const std::string& dest,
                                               std::uint64_t workers,
                                               std::shared_ptr<std::atomic<std::uint32_t>> progress,
                                               std::shared_ptr<std::atomic<bool>> stop);

// The JPEG of a frame's red, green and blue at quality 78.
std::expected<std::vector<std::uint8_t>, VideoError> jpeg(const movie::Frame& frame);

// Worker ranges: positions [first, last) of each worker for `count` pictures.
std::vector<std::pair<std::uint64_t, std::uint64_t>> worker_ranges(std::uint64_t count, std::uint64_t workers);

class Proxy {
 public:
  static std::expected<Proxy, VideoError> open(const std::filesystem::path& path);
  // A source instead of a path (fuzzing, memory); `name` stands for the path in messages.
  static std::expected<Proxy, VideoError> open_source(std::shared_ptr<const davud_media::source::ByteSource> source,
                                                      const std::string& name);

  std::expected<movie::Frame, VideoError> frame(std::uint64_t n);

  std::uint64_t count() const { return table_.size(); }
  std::uint32_t width() const { return width_; }
  std::uint32_t height() const { return height_; }
  const std::vector<std::pair<std::uint64_t, std::uint32_t>>& table() const { return table_; }

 private:
  std::shared_ptr<const davud_media::source::ByteSource> file_;
  std::vector<std::pair<std::uint64_t, std::uint32_t>> table_;
  std::uint32_t width_ = 0;
  std::uint32_t height_ = 0;
};

}  // namespace davud_video::proxy
