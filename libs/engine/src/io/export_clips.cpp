// Clip export, the free file names of track and clip exports, and the whole
// file writer they share.

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>
#include <system_error>
#include <utility>

#include "davud/audio-io/encode.h"
#include "davud/engine/engine.h"
#include "davud/engine/file_access.h"
#include "davud/engine/io/export.h"
#include "davud/engine/io/guarded.h"
#include "davud/engine/io/render_name.h"
#include "davud/mix/offline_render.h"
#include "davud/model/session.h"
#include "davud/time/saturating.h"

namespace davud_engine::io {

namespace export_clips_detail {

std::error_code last_error() { return {errno, std::generic_category()}; }

std::error_code write_all(int fd, std::span<const std::uint8_t> bytes) {
  while (!bytes.empty()) {
    const ssize_t n = ::write(fd, bytes.data(), bytes.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      return last_error();
    }
    if (n == 0) return std::make_error_code(std::errc::io_error);
    bytes = bytes.subspan(static_cast<std::size_t>(n));
  }
  return {};
}

bool taken(const std::filesystem::path& path) {
  std::error_code error;
  // A dangling link counts as taken: the name is not free to write through.
  return std::filesystem::symlink_status(path, error).type() != std::filesystem::file_type::not_found;
}

}  // namespace export_clips_detail

std::expected<std::filesystem::path, EngineError> clip_file(const std::filesystem::path& folder,
                                                            const std::string& name, ClipNames& names) {
  using namespace export_clips_detail;
  const auto stored = names.next.find(name);
  for (std::uint32_t n = stored == names.next.end() ? 1 : stored->second; n <= kMaxFileNumber; ++n) {
    const std::string file = n < 2 ? name + ".wav" : name + "-" + std::to_string(n) + ".wav";
    std::filesystem::path path = folder / file;
    if (taken(path) || names.given.contains(path)) continue;
    names.given.insert(path);
    names.next[name] = n + 1;
    return path;
  }
  return std::unexpected(EngineError::io(folder.string() + ": too many files named " + name));
}

std::expected<void, EngineError> write_export_file(const std::filesystem::path& path,
                                                   std::span<const std::uint8_t> bytes) {
  using namespace export_clips_detail;
  if (auto ok = file_access::check_write(path); !ok) return std::unexpected(EngineError::io(ok.error().message));
  const std::filesystem::path parent = path.parent_path();
  std::string hidden(".");
  hidden.append(path.filename().string()).append(".XXXXXX");
  std::string pattern = ((parent.empty() ? std::filesystem::path(".") : parent) / hidden).string();
  // mkstemp creates the file exclusively, so a link planted at the name is never followed.
  const int fd = ::mkstemp(pattern.data());
  if (fd < 0) return std::unexpected(EngineError::io(path.string() + ": " + last_error().message()));
  const std::filesystem::path temporary = pattern;
  std::error_code outcome;
  if (::fchmod(fd, 0644) != 0) outcome = last_error();
  if (!outcome) outcome = write_all(fd, bytes);
  if (!outcome && ::fsync(fd) != 0) outcome = last_error();
  if (::close(fd) != 0 && !outcome) outcome = last_error();
  return replace_with(temporary, path, outcome);
}

std::expected<std::size_t, EngineError> export_clips(const Engine& engine, std::span<const davud_model::ClipId> clips,
                                                     const std::filesystem::path& folder) {
  if (auto made = make_dir(folder); !made) return std::unexpected(made.error());
  const auto& session = engine.session();
  ClipNames names;
  for (const davud_model::ClipId id : clips) {
    const auto found = session.find_clip(id);
    if (!found || found->clip == nullptr) continue;
    const auto& clip = *found->clip;
    davud_audio_io::AudioBuffer buffer;
    buffer.sample_rate = session.sample_rate.hz;
    buffer.channels = davud_mix::offline::render_clips(session, found->track, clip.start,
                                                        davud_time::sat_add(clip.start, clip.length));
    const auto bytes = davud_audio_io::encode(buffer, davud_audio_io::EncodeOptions{});
    if (!bytes) return std::unexpected(EngineError::io(bytes.error().display()));
    auto path = clip_file(folder, render::sanitize_name(clip.name), names);
    if (!path) return std::unexpected(std::move(path.error()));
    if (auto ok = write_export_file(*path, *bytes); !ok) return std::unexpected(std::move(ok.error()));
  }
  return names.given.size();
}

}  // namespace davud_engine::io
