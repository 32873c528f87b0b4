/*
 * Puts whole files in place under a folder opened beforehand, and clears up what killed writers
 * left behind. The bytes or samples go to a temporary in the target's folder, and a commit as the
 * last step gives it the target's name, so a write that fails on the way returns before the target
 * is touched. Errors come back as EngineError, mostly with the path in front. Audio takes a longer
 * path, since its samples may turn out damaged while they are being written and then have to be
 * made again. The clearing up at the end reports nothing.
 */
#include "davud/engine/io/whole_file.h"

#include <algorithm>
#include <utility>

#include "davud/anchored/descriptor.h"
#include "davud/anchored/write_notes.h"
#include "davud/engine/io/float_wav.h"
#include "davud/engine/io/taken_files.h"
#include "davud/engine/io/take_repair.h"
#include "davud/engine/io/target_folder.h"
#include "davud/engine/io/trusted_audio.h"
#include "early_writeback.h"

namespace davud_engine::io {

namespace {

// Writes all bytes in steps whose disk writing starts as each is handed over.
std::error_code write_in_steps(int fd, std::string_view bytes, EarlyWriteback& writeback) {
  // The step is at least one byte: a step of zero would take nothing off `bytes` and the loop
  // would never end. The last step is whatever is left, and empty input writes nothing and
  // succeeds.
  while (!bytes.empty()) {
    const std::string_view step = bytes.substr(0, std::max<std::size_t>(EarlyWriteback::kStep, 1));
    if (auto error = davud_anchored::write_all(fd, step)) return error;
    bytes.remove_prefix(step.size());
    // Told only after the write succeeded, so the writeback counts no bytes that are not yet in
    // the file.
    writeback.wrote(step.size());
  }
  return {};
}

}  // namespace

std::expected<void, EngineError> write_whole_file(const std::filesystem::path& target, std::string_view bytes) {
  auto folder = folder_of(target, davud_anchored::Missing::Refuse);
  if (!folder) return std::unexpected(std::move(folder.error()));
  // The note must have a name: a nameless one would be gone before the write begins. It points at
  // the folder, so it is declared after it and ends first.
  const davud_anchored::WriteNote noted({&*folder});
  if (auto written = folder->write(leaf_of(target), bytes); !written) {
    return std::unexpected(folder_error(std::move(written.error())));
  }
  return {};
}

std::expected<void, EngineError> write_whole_file(const std::filesystem::path& target,
                                                  std::span<const std::uint8_t> bytes) {
  // The same memory seen as characters, without a copy. Passing a string_view picks the overload
  // above, not this one again.
  return write_whole_file(target, std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
}

std::expected<void, EngineError> write_whole_file(const davud_anchored::Folder& folder, std::string_view name,
                                                  std::string_view bytes) {
  const std::filesystem::path path = folder.shown() / std::string(name);
  std::filesystem::path temporary = path;
  // The temporary is the target with its last extension swapped: "mix.json" is written as
  // "mix.tmp". Only that last name is passed on, as the folder is already open.
  temporary.replace_extension("tmp");
  auto part = folder.part(temporary.filename().string(), name);
  if (!part) return std::unexpected(EngineError::io(part.error()));
  taken_files::watched(part->fd());
  if (auto error = davud_anchored::write_all(part->fd(), bytes)) {
    return std::unexpected(EngineError::io(path.string() + ": " + error.message()));
  }
  if (auto committed = part->commit(); !committed) return std::unexpected(EngineError::io(committed.error()));
  return {};
}

std::expected<void, EngineError> replace_file(const std::filesystem::path& temporary,
                                              const std::filesystem::path& target, std::string_view bytes) {
  auto folder = folder_of(target, davud_anchored::Missing::Refuse);
  if (!folder) return std::unexpected(std::move(folder.error()));
  // Only the last name of `temporary` is used below, inside the target's folder, so a parent that
  // differs would be ignored without a word. The parents are compared as written, not resolved:
  // "./a" and "a" count as different.
  if (temporary.parent_path() != target.parent_path()) {
    return std::unexpected(EngineError::io(target.string() + ": its temporary " + temporary.string() +
                                           " is not beside it"));
  }
  const davud_anchored::WriteNote noted({&*folder});
  taken_files::watched(folder->fd());
  auto part = folder->part(leaf_of(temporary), leaf_of(target));
  if (!part) return std::unexpected(folder_error(std::move(part.error())));
  taken_files::watched(part->fd());
  EarlyWriteback writeback(part->fd());
  if (auto error = write_in_steps(part->fd(), bytes, writeback)) {
    return std::unexpected(EngineError::io(target.string() + ": " + davud_anchored::write_failure_text(error)));
  }
  if (auto committed = part->commit(); !committed) return std::unexpected(folder_error(committed.error()));
  return {};
}

std::expected<void, EngineError> write_audio_file(const davud_anchored::Folder& folder, std::string_view name,
                                                  const davud_model::source::SourceAudio& audio,
                                                  const std::function<bool()>& stop) {
  const std::filesystem::path path = folder.shown() / std::string(name);
  // Asked before a temporary exists, so a stop that came early leaves nothing to remove. An empty
  // `stop` means the write cannot be stopped.
  if (stop && stop()) {
    return std::unexpected(
        EngineError::io(path.string() + ": " + std::make_error_code(std::errc::operation_canceled).message()));
  }
  // Each block is checked as it is read from the audio's cache: one found
  // changed on disk never reaches the file, whose temporary is dropped, and
  // the audio made again (from a copy known to hold it) is written instead.
  trusted_audio::SharedAudio replaced;
  // At most two rounds: only round 0 can go on to another. Each round has its own `part`, so the
  // first temporary is let go before the second is made.
  for (int attempt = 0;; ++attempt) {
    const davud_model::source::SourceAudio& from = replaced ? *replaced : audio;
    auto part = folder.temporary(name);
    if (!part) return std::unexpected(EngineError::io(part.error()));
    taken_files::watched(part->fd());
    auto written = write_float_wav(part->fd(), from, stop);
    if (!written && from.damaged() && attempt == 0) {
      // No copies or originals are named here, so the search is limited to what the audio itself
      // leads to. A null result means there is nothing to swap in, and the failure is then
      // reported by the checks below.
      auto again = trusted_audio::replacement(from);
      if (!again) return std::unexpected(EngineError::failed(path.string() + ": " + again.error()));
      if (*again) {
        replaced = std::move(*again);
        continue;
      }
    }
    // Reached when the remade audio fails too, or when no replacement was given. The integrity is
    // tested because its source is named in the message.
    if (!written && from.damaged() && from.integrity() != nullptr) {
      return std::unexpected(EngineError::failed(path.string() + ": the decoded audio of " +
                                                 from.integrity()->source().filename().string() +
                                                 " changed on disk again as it was written"));
    }
    if (!written) {
      const auto& error = written.error();
      return std::unexpected(EngineError::io(error.kind == davud_audio_io::AudioErrorKind::Io
                                                 ? path.string() + ": " + error.io.message()
                                                 : error.display()));
    }
    if (auto committed = part->commit(); !committed) return std::unexpected(EngineError::io(committed.error()));
    return {};
  }
}

void remove_killed_writes_of_project(const std::filesystem::path& project_file) {
  // An export of this project may have been writing elsewhere: the folders
  // killed writers noted are swept first.
  davud_anchored::sweep_noted_writes();
  // A bare file name such as "song.json" has an empty parent, which stands for the current folder.
  const std::filesystem::path parent = project_file.parent_path().empty() ? std::filesystem::path(".")
                                                                          : project_file.parent_path();
  auto folder = open_folder(parent, davud_anchored::Missing::Refuse);
  if (!folder) return;
  folder->remove_orphaned_temporaries();
  for (const std::string_view name :
       {std::string_view("Audio Files"), std::string_view("Backups"), std::string_view("Video Proxies")}) {
    // A folder that cannot be opened is passed over, and the others are still swept.
    auto inner = folder->sub(name, davud_anchored::Missing::Refuse, davud_anchored::Owner::UserWhereShared);
    if (inner) inner->remove_orphaned_temporaries();
    // A take a recording killed before the autosave named it will never be
    // offered: it is finished under its name here instead of staying hidden.
    if (inner && name == "Audio Files") record::name_left_takes(*inner);
  }
}

}  // namespace davud_engine::io
