// Clip export and the free file names of track and clip exports.

#include <string>
#include <utility>

#include "davud/audio-io/encode.h"
#include "davud/engine/engine.h"
#include "davud/engine/io/export.h"
#include "davud/engine/io/guarded.h"
#include "davud/engine/io/render_name.h"
#include "davud/engine/io/render_reads.h"
#include "davud/engine/io/whole_file.h"
#include "davud/mix/offline_render.h"
#include "davud/model/session.h"
#include "davud/time/saturating.h"

namespace davud_engine::io {

namespace {

// Any lookup error other than a missing path also yields a type that is not `not_found`, so a name
// that cannot be examined counts as taken.
bool taken(const std::filesystem::path& path) {
  std::error_code error;
  // A dangling link counts as taken: the name is not free to write through.
  return std::filesystem::symlink_status(path, error).type() != std::filesystem::file_type::not_found;
}

}  // namespace

std::expected<std::filesystem::path, EngineError> clip_file(const std::filesystem::path& folder,
                                                            const std::string& name, ClipNames& names) {
  const auto stored = names.next.find(name);
  for (std::uint32_t n = stored == names.next.end() ? 1 : stored->second; n <= kMaxFileNumber; ++n) {
    const std::string file = n < 2 ? name + ".wav" : name + "-" + std::to_string(n) + ".wav";
    std::filesystem::path path = folder / file;
    // `given` catches paths handed out but not yet written, and a clip itself named "Kick-2"
    // meeting the second "Kick".
    if (taken(path) || names.given.contains(path)) continue;
    names.given.insert(path);
    names.next[name] = n + 1;
    return path;
  }
  return std::unexpected(EngineError::io(folder.string() + ": too many files named " + name));
}

// Works clip by clip and stops at the first failure, leaving files already written in place.
// Unknown ids are skipped, while an id listed twice is exported twice under different names.
std::expected<std::size_t, EngineError> export_clips(const Engine& engine, std::span<const davud_model::ClipId> clips,
                                                     const std::filesystem::path& folder) {
  if (auto made = make_dir(folder); !made) return std::unexpected(made.error());
  const auto& session = engine.session();
  ClipNames names;
  for (const davud_model::ClipId id : clips) {
    const auto found = session.find_clip(id);
    if (!found || found->clip == nullptr) continue;
    const auto& clip = *found->clip;
    const std::int64_t end = davud_time::sat_add(clip.start, clip.length);
    // The cached audio it reads is checked first: audio changed on disk is made again from its file.
    auto whole = render_reads::made_whole(session, found->track, clip.start, end);
    if (!whole) return std::unexpected(EngineError::failed(clip.name + " was not exported: " + whole.error()));
    davud_audio_io::AudioBuffer buffer;
    buffer.sample_rate = session.sample_rate.hz;
    // The outer value was checked above; an empty inner one means the session itself is rendered.
    buffer.channels = davud_mix::offline::render_clips(*whole ? **whole : session, found->track, clip.start, end);
    const auto bytes = davud_audio_io::encode(buffer, davud_audio_io::EncodeOptions{});
    if (!bytes) return std::unexpected(EngineError::io(bytes.error().display()));
    // Named only after rendering and encoding succeed, so a clip failing there uses up no number.
    auto path = clip_file(folder, render::sanitize_name(clip.name), names);
    if (!path) return std::unexpected(std::move(path.error()));
    if (auto ok = write_whole_file(*path, *bytes); !ok) return std::unexpected(std::move(ok.error()));
  }
  // Each clip that got this far added one distinct path, and a failed write has already returned,
  // so this counts the files written.
  return names.given.size();
}

}  // namespace davud_engine::io
