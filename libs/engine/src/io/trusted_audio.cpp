#include "davud/engine/io/trusted_audio.h"

#include <sys/stat.h>
#include <tbb/blocked_range.h>
#include <tbb/parallel_for.h>
#include <tbb/task_arena.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <system_error>
#include <utility>
#include <vector>

#include "davud/audio-io/decoded_audio.h"
#include "davud/audio-io/decoded_cache.h"
#include "davud/engine/file_access.h"
#include "davud/engine/io/decoded_store.h"
#include "davud/engine/io/file_key.h"
#include "davud/engine/io/float_copies.h"
#include "davud/engine/io/session_open.h"
#include "davud/model/integrity.h"

namespace davud_engine::io::trusted_audio {

namespace {

using davud_model::source::SourceAudio;

// Frames of audio read in one plain read by the checks below, and how many
// such blocks are asked for from the disk ahead of the one checked: the disk
// works on those while one is checked, and nothing of the file is mapped in
// for the check (a fault a page would wait on the disk page by page).
constexpr std::uint64_t kCheckedBlock = davud_audio_io::decoded_cache::kCheckFrames * 64;
constexpr std::uint64_t kBlocksAsked = 2;

// Every channel's frames of `audio` read by plain reads, a block at a time
// from the first frame on, the next blocks asked for ahead, each block
// handed to `each` (its first frame and a span per channel) until it says
// no; false where the file ends before or cannot be read (`audio` is then
// marked damaged), or where `each` said no.
template <typename Each>
bool read_in_blocks(const SourceAudio& audio, const Each& each) {
  const std::size_t channels = audio.channel_count();
  const std::uint64_t frames = audio.frames();
  std::vector<std::vector<float>> copies(channels,
                                         std::vector<float>(static_cast<std::size_t>(std::min(kCheckedBlock, frames))));
  std::vector<std::span<float>> into(channels);
  std::vector<std::span<const float>> block(channels);
  audio.will_need(0, std::min(frames, kBlocksAsked * kCheckedBlock));
  for (std::uint64_t first = 0; first < frames; first += kCheckedBlock) {
    const auto n = static_cast<std::size_t>(std::min(kCheckedBlock, frames - first));
    const std::uint64_t asked = first + kBlocksAsked * kCheckedBlock;
    if (asked < frames) audio.will_need(asked, std::min(frames, asked + kCheckedBlock));
    for (std::size_t c = 0; c < channels; ++c) {
      into[c] = std::span<float>(copies[c]).first(n);
      block[c] = into[c];
    }
    if (!audio.read(first, into)) {
      if (const auto* integrity = audio.integrity()) integrity->mark_damaged();
      return false;
    }
    if (!each(first, davud_audio_io::ChannelSpans(block))) return false;
  }
  return true;
}

// Whether every stretch of `audio` passes the check it was made with, its
// blocks read by plain reads and checked side by side on the machine's
// threads (each takes a run of blocks in turn, the next one asked for while
// one is checked): checking a block takes about as long as reading it from
// a fast disk, so one thread alone would keep the disk waiting. The first
// failure ends the checks, and damages the audio.
bool checked_side_by_side(const SourceAudio& audio) {
  const std::uint64_t frames = audio.frames();
  const std::uint64_t blocks = (frames + kCheckedBlock - 1) / kCheckedBlock;
  std::atomic<bool> whole{true};
  // Isolated: the saving thread, waiting, takes no other work of the pool's meanwhile.
  tbb::this_task_arena::isolate([&] {
    tbb::parallel_for(tbb::blocked_range<std::uint64_t>(0, blocks), [&](const tbb::blocked_range<std::uint64_t>& run) {
      SourceAudio::BlockCopy copy;
      audio.will_need(run.begin() * kCheckedBlock, std::min(frames, run.begin() * kCheckedBlock + kCheckedBlock));
      for (std::uint64_t b = run.begin(); b != run.end() && whole.load(std::memory_order_relaxed); ++b) {
        const std::uint64_t first = b * kCheckedBlock;
        const auto n = static_cast<std::size_t>(std::min(kCheckedBlock, frames - first));
        if (b + 1 != run.end()) audio.will_need(first + n, std::min(frames, first + n + kCheckedBlock));
        if (!audio.read_checked(first, n, copy)) whole.store(false, std::memory_order_relaxed);
      }
    });
  });
  return whole.load();
}

// Whether every stretch of every channel of `candidate` passes the check
// `damaged` was made with: the very samples, read from wherever they lie.
bool holds_the_audio(const SourceAudio& candidate, const SourceAudio& damaged) {
  const auto& made = damaged.integrity()->made_as();
  davud_audio_io::decoded_audio::StretchChecks checks(made.stretch_checks, made.interleaved);
  const std::uint64_t frames = damaged.frames();
  if (candidate.damaged() || candidate.channel_count() != damaged.channel_count() || candidate.frames() != frames ||
      candidate.sample_rate() != damaged.sample_rate() || !checks.cover(damaged.channel_count(), frames)) {
    return false;
  }
  // Each block is checked as a whole audio of its own, against its stretches' checks.
  constexpr std::uint64_t kStretch = davud_audio_io::decoded_cache::kCheckFrames;
  const bool read = read_in_blocks(candidate, [&](std::uint64_t first, davud_audio_io::ChannelSpans block) {
    return checks.hold(first / kStretch, block);
  });
  return read && !candidate.damaged();
}

bool shares_the_cache(const SourceAudio& candidate, const SourceAudio& damaged) {
  const auto* made = candidate.integrity();
  if (made == nullptr) return false;
  const auto& one = made->mapped_from();
  const auto& two = damaged.integrity()->mapped_from();
  return one.inode != 0 && one.inode == two.inode && one.device == two.device;
}

// Whether `audio` is read in place from the file at `file` itself.
bool read_from(const SourceAudio& audio, const std::filesystem::path& file) {
  const auto& from = audio.integrity()->mapped_from();
  struct stat now {};
  return ::stat(file.c_str(), &now) == 0 && now.st_ino == from.inode && now.st_dev == from.device;
}

// The audio of `file` decoded, when it holds the very audio of `audio`;
// none otherwise. A cache of the file made since (by a save or a bounce that
// met the damage first) is taken as any copy is, by its checks; never the
// cache `audio` is mapped from.
SharedAudio decoded_holding(const SourceAudio& audio, const std::filesystem::path& file) {
  const std::uint32_t rate = audio.sample_rate();
  session::DecodeCache once;
  session::DecodeOutcome read = session::decode_file(once, file, rate);
  if (read && *read && shares_the_cache(**read, audio)) read = session::decode_again(file, rate);
  if (!read || !*read || !holds_the_audio(**read, audio)) return nullptr;
  return std::move(*read);
}

// The audio of `file` when it holds the very audio of `damaged`; none
// otherwise, and never the file the damaged audio was read from in place:
// what that holds now is what failed its checks.
SharedAudio copy_holding(const SourceAudio& damaged, const std::filesystem::path& file) {
  if (read_from(damaged, file)) return nullptr;
  return decoded_holding(damaged, file);
}

// Whether the file the audio was imported from still has the length and the
// modification time it had then; why not, in words, when it has not.
std::expected<void, std::string> as_imported(const std::filesystem::path& source,
                                             const davud_model::source::MadeAs& made) {
  const std::string name = source.filename().string();
  struct stat now {};
  if (::stat(source.c_str(), &now) != 0) {
    if (errno == ENOENT || errno == ENOTDIR) return std::unexpected(name + " is gone");
    return std::unexpected(name + " cannot be read (" + std::error_code(errno, std::generic_category()).message() + ")");
  }
  const std::int64_t mtime = now.st_mtim.tv_sec * 1'000'000'000LL + now.st_mtim.tv_nsec;
  if (static_cast<std::uint64_t>(now.st_size) != made.source_size || mtime != made.source_mtime_ns) {
    return std::unexpected(name + " changed since it was imported");
  }
  return {};
}

// Whether `damaged` is read in place from its source itself and that file
// is a project's own copy of its audio (in its "Audio Files"): the copy is
// what was damaged, and the file the user imported is another.
bool read_from_a_projects_copy(const SourceAudio& damaged, const std::filesystem::path& source) {
  return source.parent_path().filename() == "Audio Files" && read_from(damaged, source);
}

// The project's own file `damaged` was made of, or one of the files the
// project names for it (`named`), as it is now, where that is a new version
// of it written there; none otherwise.
std::optional<Remade> new_version(const SourceAudio& damaged, std::span<const std::filesystem::path> named) {
  std::vector<std::filesystem::path> files{damaged.integrity()->source()};
  files.insert(files.end(), named.begin(), named.end());
  for (const std::filesystem::path& file : files) {
    if (file.empty() || file.parent_path().filename() != "Audio Files") continue;
    if (!decoded_store::new_version_of(file, damaged)) continue;
    session::DecodeOutcome read = session::decode_again(file, damaged.sample_rate());
    if (!read || !*read || (*read)->damaged()) continue;
    return Remade{std::move(*read), MadeFrom::NewVersion, file};
  }
  return std::nullopt;
}

// Whether `original` (where the project says a source of `damaged` was
// imported from) can still hold the audio: the file has the length and time
// it had then, and the check the project keeps of what was read from it
// (where one list of checks covers every channel, as a project's file is
// checked) is of the checks `damaged` was made with. Why not, in words,
// when it cannot.
std::expected<void, std::string> original_may_hold(const SourceAudio& damaged,
                                                   const davud_model::source::ImportedFrom& original) {
  const davud_model::source::MadeAs& made = damaged.integrity()->made_as();
  davud_model::source::MadeAs then = made;
  then.source_size = original.size;
  then.source_mtime_ns = original.mtime_ns;
  if (auto unchanged = as_imported(original.path, then); !unchanged) return unchanged;
  if (original.check != 0 && made.stretch_checks.size() == 1 &&
      original.check != davud_model::source::check_of(made.stretch_checks)) {
    return std::unexpected(std::filesystem::path(original.path).filename().string() +
                           " no longer holds the audio it was imported with");
  }
  return {};
}

// The audio read again from the first of `originals` that holds the very
// audio of `damaged`, passing over the one it was decoded from (`source`,
// tried as such); why none did, in words (the first one's reason).
std::expected<Remade, std::string> from_an_original(const SourceAudio& damaged,
                                                    std::span<const davud_model::source::ImportedFrom> originals,
                                                    const std::filesystem::path& source_key) {
  std::string why;
  for (const davud_model::source::ImportedFrom& original : originals) {
    const std::filesystem::path file = original.path;
    if (original.path.empty() || (!source_key.empty() && file_key(file) == source_key)) continue;
    auto may = original_may_hold(damaged, original);
    if (may) {
      if (SharedAudio audio = copy_holding(damaged, file)) return Remade{std::move(audio), MadeFrom::Source, file};
      may = std::unexpected(file.filename().string() + " no longer holds the audio it was imported with");
    }
    if (why.empty()) why = std::move(may.error());
  }
  return std::unexpected(std::move(why));
}

}  // namespace

std::expected<Remade, std::string> remake(const SourceAudio& damaged, std::span<const std::filesystem::path> named,
                                          std::span<const davud_model::source::ImportedFrom> originals) {
  const davud_model::source::Integrity* integrity = damaged.integrity();
  if (integrity != nullptr) {
    if (auto written_anew = new_version(damaged, named)) return std::move(*written_anew);
  }
  if (integrity == nullptr || integrity->made_as().stretch_checks.empty()) {
    return std::unexpected(std::string("it keeps no checks to tell what of it is whole"));
  }
  integrity->mark_damaged();
  if (auto copy = float_copies::offered_file(damaged)) {
    // The program's own file, found through its own list, whoever asked for the work.
    const file_access::ScopeGuard own(file_access::Scope{});
    if (SharedAudio audio = copy_holding(damaged, *copy)) return Remade{std::move(audio), MadeFrom::AutosaveCopy, *copy};
  }
  const std::filesystem::path& source = integrity->source();
  const std::filesystem::path source_key = source.empty() ? source : file_key(source);
  for (const std::filesystem::path& file : named) {
    if (!source.empty() && file_key(file) == source_key) continue;  // tried below, as the source
    if (SharedAudio audio = copy_holding(damaged, file)) return Remade{std::move(audio), MadeFrom::NamedCopy, file};
  }
  // Where the project says it was imported from, while that holds it.
  auto original = from_an_original(damaged, originals, source_key);
  if (original) return std::move(*original);
  // The project's own file the audio is read in place from, whatever it was imported from: the user's,
  // which a save keeps as it is where no copy holds the audio.
  std::filesystem::path own_file;
  if (read_from_a_projects_copy(damaged, source)) own_file = source;
  for (const std::filesystem::path& file : named) {
    if (own_file.empty() && file.parent_path().filename() == "Audio Files" && read_from(damaged, file)) {
      own_file = file;
    }
  }
  const bool kept_on_disk = !own_file.empty();
  std::string no_copy;
  if (source.empty()) {
    no_copy = "it was made by the program and no copy of it is left";
  } else if (read_from_a_projects_copy(damaged, source)) {
    no_copy = "it was read from the project's own copy " +
              (source.parent_path().filename() / source.filename()).string() +
              ", which is what changed, and no other copy of its audio is left";
    // Said of the file it was imported from as well, where the project kept it.
    if (!original.error().empty()) no_copy += ": " + original.error();
  } else if (auto unchanged = as_imported(source, integrity->made_as()); !unchanged) {
    no_copy = std::move(unchanged.error());
  } else if (SharedAudio audio = copy_holding(damaged, source)) {
    return Remade{std::move(audio), MadeFrom::Source, source};
  } else {
    no_copy = source.filename().string() + " no longer holds the audio it was imported with";
  }
  auto kept = decoded_store::salvage(damaged);
  if (!kept) return std::unexpected(std::string("it keeps no checks to tell what of it is whole"));
  // The user's file stays as it is: a save names it, never the silence in its place.
  if (kept_on_disk) decoded_store::note_kept_in_part(kept->audio, {own_file, kept->silent_frames, kept->silent_runs});
  return Remade{std::move(kept->audio), MadeFrom::WhatWasWhole, own_file, kept->silent_frames, std::move(no_copy),
                kept->in_memory,        kept_on_disk,            std::move(kept->silent_runs)};
}

SharedAudio written_anew(const SourceAudio& audio, std::span<const std::filesystem::path> named) {
  if (audio.integrity() == nullptr) return nullptr;
  auto now = new_version(audio, named);
  return now ? std::move(now->audio) : nullptr;
}

bool held_in(const SourceAudio& audio, const std::filesystem::path& file) {
  const davud_model::source::Integrity* integrity = audio.integrity();
  if (integrity == nullptr || integrity->made_as().stretch_checks.empty() || audio.damaged()) return false;
  if (read_from(audio, file)) return as_written(audio);
  return decoded_holding(audio, file) != nullptr;
}

bool as_written(const SourceAudio& audio) {
  const davud_model::source::Integrity* integrity = audio.integrity();
  if (integrity == nullptr) return true;
  // Stretches checked before the file lost pages pass their checks again: lost pages damage it as well.
  if (audio.pages_lost()) integrity->mark_damaged();
  if (integrity->damaged()) return false;
  return checked_side_by_side(audio) && integrity->verify_overview() && !audio.damaged();
}

std::expected<SharedAudio, std::string> replacement(const SourceAudio& audio,
                                                    std::span<const std::filesystem::path> named,
                                                    std::span<const davud_model::source::ImportedFrom> originals) {
  if (SharedAudio now = written_anew(audio, named)) return now;
  if (as_written(audio)) return nullptr;
  auto remade = remake(audio, named, originals);
  if (!remade) {
    const std::filesystem::path& source = audio.integrity()->source();
    const std::string name = source.empty() ? std::string("audio made by the program") : source.filename().string();
    return std::unexpected("the decoded audio of " + name + " changed on disk and could not be made again: " +
                           remade.error());
  }
  return std::move(remade->audio);
}

}  // namespace davud_engine::io::trusted_audio
