/*
 * Decides whether a movie gets a light copy, derives the copy's file name from the movie's path,
 * size and modification time, and writes the copy. The writer reports through atomics it shares
 * with the LightCopy, so it does not depend on that object staying alive. Destroying the LightCopy
 * asks the writer to stop through the shared cancel flag and does not wait for it.
 */
#include "davud/ui/video_track/light_copy.h"

#include <sys/stat.h>
#include <utf8proc.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <system_error>

#include <spdlog/spdlog.h>

#include "davud/engine/file_access.h"
#include "davud/engine/io/target_folder.h"
#include "davud/mix/siphash.h"
#include "davud/video/proxy.h"
#include "davud/video/usable_cores.h"

namespace davud_ui::video_track {

namespace {

// Letters (with letter numbers) and the numeric categories.
bool kept(utf8proc_int32_t code) {
  if (code == '-' || code == '_') return true;
  switch (utf8proc_category(code)) {
    case UTF8PROC_CATEGORY_LU:
    case UTF8PROC_CATEGORY_LL:
    case UTF8PROC_CATEGORY_LT:
    case UTF8PROC_CATEGORY_LM:
    case UTF8PROC_CATEGORY_LO:
    case UTF8PROC_CATEGORY_ND:
    case UTF8PROC_CATEGORY_NL:
    case UTF8PROC_CATEGORY_NO:
      return true;
    default:
      return false;
  }
}

}  // namespace

LightCopy::~LightCopy() {
  // A moved-from shared_ptr is null, so an emptied object neither crashes here nor stops a writer
  // that now belongs to another.
  if (cancel) cancel->store(true);
}

float LightCopy::fraction() const {
  // A total of 0 counts as 1, and the result stops at 0.99: 300 of 300 pictures still shows 0.99,
  // because only the state says that the copy is ready.
  const float done = static_cast<float>(progress->load()) / static_cast<float>(std::max<std::uint32_t>(total, 1));
  return std::min(done, 0.99F);
}

bool needs_light_copy(const davud_video::movie::MovieInfo& info, bool has_folder) {
  // Widened before the product, so large sides cannot overflow 32 bits. An h264 movie of 1920 by
  // 1080 has exactly 2,073,600 pixels and needs no copy; one more row and it does.
  const std::uint64_t pixels = std::uint64_t{info.width} * info.height;
  return info.decodable && (pixels > 2'073'600 || info.codec != "h264") && has_folder;
}

std::uint32_t expected_pictures(const davud_video::movie::MovieInfo& info) {
  const double n = std::round(info.duration * info.frame_rate);
  // Written as a negation so that NaN also gives 1. Ten seconds at 29.97 make 299.7, rounded to
  // 300.
  if (!(n >= 1.0)) return 1;
  return n >= 4294967295.0 ? 4294967295U : static_cast<std::uint32_t>(n);
}

std::string light_copy_stem(const std::string& movie_path) {
  const std::string name = std::filesystem::path(movie_path).filename().string();
  if (name.empty() || name == "." || name == "..") return "movie";
  const auto dot = name.rfind('.');
  // A leading dot does not start an extension, so ".clip" keeps its whole name here, while
  // "a.b.mov" becomes "a.b" and then "ab" once the dot is filtered out.
  const std::string stem = dot == std::string::npos || dot == 0 ? name : name.substr(0, dot);
  std::string out;
  std::size_t count = 0;
  std::size_t at = 0;
  // The limit counts kept characters, not bytes, so a multi-byte letter is never cut in half.
  while (at < stem.size() && count < 40) {
    utf8proc_int32_t code = 0;
    const auto read = utf8proc_iterate(reinterpret_cast<const utf8proc_uint8_t*>(stem.data() + at),
                                       static_cast<utf8proc_ssize_t>(stem.size() - at), &code);
    // A byte that is not valid UTF-8 is skipped alone, which keeps the loop moving.
    const std::size_t step = read > 0 ? static_cast<std::size_t>(read) : 1;
    if (read > 0 && kept(code)) {
      out.append(stem, at, step);
      ++count;
    }
    at += step;
  }
  return out;
}

std::string light_copy_name(const std::string& movie_path, std::uint64_t size, std::optional<std::uint64_t> modified) {
  davud_mix::detail::SipHasher13 hasher;
  hasher.write_bytes(movie_path);
  // 0xFF does not occur in UTF-8 and so ends the path clearly before the size. Changing the order
  // or the bytes written here renames the copies, and existing ones are no longer found.
  hasher.write_byte(0xFF);
  hasher.write_u64(size);
  if (modified) {
    // The leading 1 or 0 keeps a modification time of zero apart from no time at all.
    hasher.write_u64(1);
    hasher.write_u64(*modified);
  } else {
    hasher.write_u64(0);
  }
  char hex[17];
  std::snprintf(hex, sizeof hex, "%016llx", static_cast<unsigned long long>(hasher.finish()));
  return light_copy_stem(movie_path) + "-" + hex + ".kpxy";
}

std::optional<std::filesystem::path> light_copy_path(const std::string& movie_path, const std::filesystem::path& folder) {
  struct stat info {};
  if (::stat(movie_path.c_str(), &info) != 0) return std::nullopt;
  std::optional<std::uint64_t> modified;
  // A time before 1970 counts as unknown rather than wrapping to a huge unsigned number.
  if (info.st_mtim.tv_sec >= 0) modified = static_cast<std::uint64_t>(info.st_mtim.tv_sec);
  return folder / light_copy_name(movie_path, static_cast<std::uint64_t>(info.st_size), modified);
}

std::uint64_t writer_count() {
  const std::size_t n = davud_video::usable_cores();
  // One core is left free within the limits: 4 cores give 3 writers, 16 give 8, and a single core
  // still gives 1.
  return std::clamp<std::uint64_t>(n - 1, 1, 8);
}

void write_light_copy(std::filesystem::path dest, std::string movie_path, std::shared_ptr<std::atomic<std::uint32_t>> progress,
                      std::shared_ptr<std::atomic<std::uint8_t>> state, std::shared_ptr<std::atomic<bool>> cancel,
                      std::optional<davud_engine::file_access::Scope> scope) {
  // Lives to the end of the function, so that the folder and the copy are both made under the
  // scope handed in.
  std::optional<davud_engine::file_access::ScopeGuard> bound;
  if (scope) bound.emplace(std::move(*scope));
  const auto failed = [&](const std::string& why) {
    spdlog::warn("[davud_ui::video] light copy {} not written: {}", dest.string(), why);
    state->store(static_cast<std::uint8_t>(CopyState::Failed));
  };
  // The copies' folder is the program's own, often in a shared place: made
  // with the user's permissions and, in a place users share, used only when
  // it is the user's.
  auto folder = davud_engine::io::own_folder(dest.parent_path().parent_path(), dest.parent_path().filename().string());
  if (!folder) return failed(folder.error().display());
  std::expected<void, davud_video::VideoError> written = std::unexpected(davud_video::VideoError::decode("stopped"));
  try {
    written = davud_video::proxy::make_from_file(movie_path, *folder, dest.filename().string(), writer_count(), progress,
                                                 cancel);
  } catch (const std::exception& error) {
    return failed(error.what());
  }
  // A stop that was asked for ends as Failed too, but without a warning in the log.
  if (!written && cancel->load()) {
    state->store(static_cast<std::uint8_t>(CopyState::Failed));
    return;
  }
  if (!written) return failed(written.error().message);
  state->store(static_cast<std::uint8_t>(CopyState::Ready));
}

}  // namespace davud_ui::video_track
