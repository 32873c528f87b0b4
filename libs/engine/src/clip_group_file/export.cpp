// Writing a clip group file: the chosen clips by track, their audio as WAV
// files in the group's audio folder, then the document.

#include <algorithm>
#include <filesystem>
#include <limits>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include <fmt/format.h>

#include "davud/audio-io/encode.h"
#include "davud/engine/clip_group_file.h"
#include "davud/engine/cmd/params.h"
#include "davud/engine/engine.h"
#include "davud/engine/file_access.h"
#include "davud/engine/io/guarded.h"
#include "davud/engine/io/render_name.h"
#include "davud/engine/io/whole_file.h"
#include "davud/model/session.h"

namespace davud_engine::clip_group_file {

namespace {

namespace fs = std::filesystem;
using davud_model::clip::Clip;

constexpr std::string_view kCommand = "file.export_clip_groups";

// The clips of one track, in the order they were asked for.
struct TrackClips {
  std::size_t position = 0;  // the track's place in the session's list
  std::vector<Clip> clips;
};

// Clips are copied, so the caller can shift them without touching the session. Unknown ids are
// skipped and an id given twice yields two copies. Clips a, b, c on tracks 2, 0, 2 give the lists
// 0: b and 2: a, c.
std::vector<TrackClips> collect(const davud_model::session::Session& session,
                                std::span<const davud_model::ClipId> ids) {
  std::vector<TrackClips> lists;
  for (const davud_model::ClipId id : ids) {
    const auto found = session.find_clip(id);
    if (!found) continue;
    const std::size_t position = *session.track_index(found->track);
    auto list = std::find_if(lists.begin(), lists.end(), [&](const TrackClips& l) { return l.position == position; });
    if (list == lists.end()) list = lists.insert(lists.end(), TrackClips{position, {}});
    list->clips.push_back(*found->clip);
  }
  std::stable_sort(lists.begin(), lists.end(),
                   [](const TrackClips& a, const TrackClips& b) { return a.position < b.position; });
  return lists;
}

// Adds ".scgrp" to a file name without an extension.
fs::path document_path(std::string_view text) {
  fs::path path(text);
  if (!io::extension_of(path)) {
    path += ".";
    path += kExtension;
  }
  return path;
}

// Encodes the source's decoded audio into the audio folder; answers the
// relative path, or none when the session has no audio for it.
std::expected<std::optional<std::string>, EngineError> write_audio(const davud_model::session::Session& session,
                                                                   davud_model::SourceId id, const fs::path& folder,
                                                                   const std::string& folder_name) {
  const auto* source = session.source(id);
  const auto audio = source != nullptr ? session.pool.get(id) : nullptr;
  if (audio == nullptr) return std::nullopt;
  // Made only once there is audio to write, so a group without audio creates no folder. It runs
  // again for each further source.
  if (auto made = io::make_dir(folder); !made) return std::unexpected(made.error());
  const davud_audio_io::EncodeOptions options{std::nullopt, false, davud_audio_io::BitDepth::Float32,
                                              davud_audio_io::FileFormat::Wav};
  auto bytes = davud_audio_io::encode(audio->copy(), options);
  if (!bytes) return std::unexpected(EngineError::failed(bytes.error().display()));
  // The source id keeps files apart when names match: two sources whose sanitized name is "Kick",
  // with ids 3 and 7, become Kick_3.wav and Kick_7.wav.
  const std::string file_name = fmt::format("{}_{}.wav", io::render::sanitize_name(source->name), id.value);
  if (auto written = io::write_whole_file(folder / file_name, *bytes); !written) {
    return std::unexpected(written.error());
  }
  // Joined with "/" whatever the platform, and relative to the document's folder, which is where
  // the import resolves it.
  return folder_name + "/" + file_name;
}

}  // namespace

// The stem also names the audio folder, so a stem that io::utf8() rejects is replaced by a fixed
// name.
std::string group_name(std::string_view path) {
  const std::string stem = io::stem_of(std::filesystem::path(path));
  if (!io::utf8(std::filesystem::path(), stem)) return "Clip Group";
  return io::render::sanitize_name(stem);
}

// Answers the number of clips written, repeats included and unknown ids left out.
std::expected<std::size_t, EngineError> export_group(const Engine& engine, std::span<const davud_model::ClipId> clips,
                                                     std::string_view path) {
  const std::filesystem::path document = document_path(path);
  if (auto allowed = file_access::check_write(document); !allowed) {
    return std::unexpected(EngineError::failed(allowed.error().message));
  }
  const auto& session = engine.session();
  std::vector<TrackClips> lists = collect(session, clips);
  std::size_t count = 0;
  // Starting from the opposite extremes lets the first clip replace both values. With no clips
  // they would stay there and the subtraction below would overflow, so the empty case has to
  // return first.
  std::int64_t earliest = std::numeric_limits<std::int64_t>::max();
  std::int64_t latest = std::numeric_limits<std::int64_t>::min();
  for (const auto& list : lists) {
    for (const auto& clip : list.clips) {
      ++count;
      earliest = std::min(earliest, clip.start);
      latest = std::max(latest, clip.end());
    }
  }
  if (count == 0) return std::unexpected(cmd::bad(kCommand, "no clips to export"));

  const std::string folder_name = group_name(document.string()) + " Audio";
  const std::filesystem::path folder = document.parent_path() / folder_name;
  GroupFile file;
  file.sample_rate = session.sample_rate.hz;
  // Positions stay within +-2^40, so the difference cannot overflow.
  file.length = latest - earliest;
  for (auto& list : lists) {
    for (auto& clip : list.clips) {
      clip.start -= earliest;
      const auto source = clip.audio_source();
      // A source shared by several clips is encoded once. Clips without an audio source still go
      // into the lane. If the session has no audio for a source, no map entry is made, and the
      // import drops the clips that refer to it.
      if (!source || file.audio.contains(source->value)) continue;
      auto written = write_audio(session, *source, folder, folder_name);
      if (!written) return std::unexpected(written.error());
      if (*written) file.audio.emplace(source->value, std::move(**written));
    }
    // Lanes are numbered without gaps: clips from tracks 1 and 4 become lanes 0 and 1.
    file.lanes.push_back(std::move(list.clips));
  }
  // Written last, so that the audio files it names are already on disk.
  if (auto written = io::write_whole_file(document, to_text(file)); !written) return std::unexpected(written.error());
  return count;
}

}  // namespace davud_engine::clip_group_file
