#include "davud/engine/io/decoded_store.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cstring>
#include <expected>
#include <functional>
#include <mutex>
#include <span>
#include <utility>
#include <vector>

#include "davud/anchored/descriptor.h"
#include "davud/anchored/own_folder.h"
#include "davud/audio-io/decoded_audio.h"
#include "davud/audio-io/decoded_cache.h"
#include "davud/audio-io/decoded_cache_folder.h"
#include "davud/audio-io/float_wav_index.h"
#include "davud/audio-io/peaks.h"
#include "davud/engine/io/float_copies.h"
#include "davud/model/source.h"
#include "decoded_store_walk.h"

namespace davud_engine::io::decoded_store {
namespace {

namespace cache = davud_audio_io::decoded_cache;
namespace wav_index = davud_audio_io::float_wav_index;
namespace decoded = davud_audio_io::decoded_audio;

struct ProcessStore {
  std::once_flag once;
  std::atomic<bool> filled{false};
  std::filesystem::path folder;
  std::uint64_t limit = 0;
  std::mutex tidy_lock;  // one trim at a time
  std::mutex failure_lock;
  Failures failures;
  std::mutex changed_lock;
  // The files (device, inode) audio read in place from was found changed in.
  std::vector<std::pair<std::uint64_t, std::uint64_t>> changed_in_place;
  // Project files an open took as new versions, not told yet.
  std::vector<std::filesystem::path> new_versions;
  // Audio made of what was whole of a project's file, and that file.
  std::vector<std::pair<std::weak_ptr<const davud_model::source::SourceAudio>, KeptInPart>> kept_in_part;
  // Audio a render found its project's file written anew over, and that file.
  std::vector<std::pair<std::weak_ptr<const davud_model::source::SourceAudio>, std::filesystem::path>> superseded;
};

ProcessStore& process_store() {
  static ProcessStore cell;
  return cell;
}

void note_failure(std::string text) {
  ProcessStore& store = process_store();
  const std::scoped_lock lock(store.failure_lock);
  ++store.failures.count;
  store.failures.last = std::move(text);
}

// Removes the cache file `cache_file` inside its folder, opened as the
// program's own ("DAVUD FREE/Decoded Audio": another user's folder or link in
// the place of either is refused, and nothing is removed where it leads).
// A link under the name is removed itself, never followed; with `meant`
// only that very file goes, while the name still holds it.
void remove_cache_file(const std::filesystem::path& cache_file, const struct stat* meant) {
  auto folder = davud_anchored::own_folder(cache_file.parent_path(), 2, davud_anchored::Missing::Refuse);
  if (!folder) return;
  const std::string name = cache_file.filename().string();
  struct stat now {};
  if (::fstatat(folder->fd(), name.c_str(), &now, AT_SYMLINK_NOFOLLOW) != 0) return;
  if (!S_ISREG(now.st_mode) && !S_ISLNK(now.st_mode)) return;
  if (meant != nullptr && (now.st_ino != meant->st_ino || now.st_dev != meant->st_dev)) return;
  ::unlinkat(folder->fd(), name.c_str(), 0);
}

// Once per damaged audio, the cache's name is given up (when it still holds
// the damaged file) so that the next use makes it again from the file. The
// user is told by whoever reads the audio again (the frame step), once for
// the one event, whichever way the damage was found.
void note_damage(const std::filesystem::path& cache_file, struct stat made) {
  if (!cache_file.empty()) remove_cache_file(cache_file, &made);
}

void note_changed_in_place(std::uint64_t device, std::uint64_t inode) {
  ProcessStore& store = process_store();
  const std::scoped_lock lock(store.changed_lock);
  const std::pair<std::uint64_t, std::uint64_t> file{device, inode};
  if (std::ranges::find(store.changed_in_place, file) == store.changed_in_place.end()) {
    store.changed_in_place.push_back(file);
  }
}

// What becomes of the record of audio (its cache, or its index) found damaged:
// given up while its name still holds it, so that the next use makes it
// again; kept, where it is the one record of what a file that changed before
// it was read held; or none, for audio that has no file of its own.
enum class RecordOnDamage { GivenUp, Kept, Nameless };

// The pool's audio of `reader` (either form), decoded from `source` with
// `stamp` (none for audio the program made), checked stretch by stretch each
// time it is read to be played or written. A float WAV read in place may be
// a project's file, which the record stood for: once damaged, its stamp no
// longer tells that it holds the audio.
SharedAudio pool_audio(davud_audio_io::decoded_audio::Reader reader, const std::filesystem::path& source,
                       const cache::SourceStamp& stamp, RecordOnDamage record = RecordOnDamage::GivenUp,
                       std::uint64_t frames_check = 0) {
  const std::filesystem::path record_file =
      record == RecordOnDamage::Nameless ? std::filesystem::path() : reader.record_file();
  struct stat made {};
  made.st_dev = static_cast<dev_t>(reader.record_device());
  made.st_ino = static_cast<ino_t>(reader.record_inode());
  const std::uint64_t file_device = reader.samples_file()->device();
  const std::uint64_t file_inode = reader.samples_file()->inode();
  // What a copy of the same audio is told apart by: the file mapped. The
  // name is the record's, which a save that took a float WAV in carries over to it.
  davud_model::source::Integrity::MappedFrom from{record_file, file_device, file_inode};
  const bool give_up = record == RecordOnDamage::GivenUp;
  const bool in_place = reader.read_in_place();
  auto on_damage = [record_file, made, file_device, file_inode, give_up, in_place] {
    if (give_up) note_damage(record_file, made);
    if (in_place) note_changed_in_place(file_device, file_inode);
  };
  davud_model::source::MadeAs as{stamp.size, stamp.mtime_ns, reader.stretch_checks(), reader.interleaved(),
                                 frames_check};
  std::vector<davud_audio_io::peaks::Peaks> peaks = reader.take_peaks();
  std::shared_ptr<const cache::Mapping> file = reader.samples_file();
  const std::uint32_t sample_rate = reader.sample_rate();
  if (!reader.interleaved()) {
    std::vector<std::span<const float>> channels = reader.channel_spans();
    auto checks = std::make_shared<const davud_audio_io::decoded_audio::Reader>(std::move(reader));
    davud_model::source::Integrity::Checks tests{
        .samples = [checks](std::uint64_t first,
                            davud_audio_io::ChannelSpans samples) { return checks->samples_intact(first, samples); },
        .overview = [checks] { return checks->overview_intact(); }};
    auto integrity = std::make_shared<const davud_model::source::Integrity>(
        channels, std::move(tests), source, sample_rate, std::move(on_damage), std::move(from), std::move(as));
    return std::make_shared<const davud_model::source::SourceAudio>(std::move(file), std::move(channels), sample_rate,
                                                                    std::move(peaks), std::move(integrity));
  }
  // Frames interleaved are read where they lie, checked stretch by stretch
  // over every channel's samples of it, as the index made them.
  const davud_audio_io::float_wav_index::Interleaved samples = reader.frames_as_they_lie();
  auto checks = std::make_shared<const davud_audio_io::decoded_audio::Reader>(std::move(reader));
  davud_model::source::Integrity::Checks tests{
      .frames = [checks](std::uint64_t first,
                         std::span<const float> frames) { return checks->frames_intact(first, frames); },
      .overview = [checks] { return checks->overview_intact(); }};
  auto integrity = std::make_shared<const davud_model::source::Integrity>(
      samples, std::move(tests), source, sample_rate, std::move(on_damage), std::move(from), std::move(as));
  return std::make_shared<const davud_model::source::SourceAudio>(std::move(file), samples, sample_rate,
                                                                  std::move(peaks), std::move(integrity));
}

// Offers the float copy beside `index`, which `audio` is read from, to a
// save, which links it into its project instead of writing it again;
// `written_now` when the decoder has just written it and the index whole.
void offer_copy(const SharedAudio& audio, const std::filesystem::path& index, bool written_now) {
  const auto* integrity = audio->integrity();
  const std::filesystem::path copy = decoded::float_copy_beside(index);
  struct stat st {};
  if (integrity == nullptr || ::lstat(copy.c_str(), &st) != 0 || st.st_ino != integrity->mapped_from().inode ||
      st.st_dev != integrity->mapped_from().device) {
    return;  // read from the file itself
  }
  auto folder = cache::private_folder(index.parent_path());
  if (folder) {
    float_copies::offer_read_in_place(audio, *folder, copy.filename().string(),
                                      written_now ? index.filename().string() : std::string());
  }
}

}  // namespace

std::optional<std::filesystem::path> cache_path(const std::filesystem::path& source, std::uint32_t sample_rate) {
  auto at = folder();
  if (!at) return std::nullopt;
  return *at / cache::file_name(source, sample_rate);
}

void tidy_folder() {
  ProcessStore& store = process_store();
  if (!store.filled.load(std::memory_order_acquire)) return;
  const std::scoped_lock lock(store.tidy_lock);
  (void)cache::tidy(store.folder, store.limit);
}

bool set_process_folder(std::filesystem::path folder, std::optional<std::uint64_t> limit) {
  ProcessStore& store = process_store();
  bool stored = false;
  std::call_once(store.once, [&] {
    store.limit = limit.value_or(cache::default_limit(folder));
    store.folder = std::move(folder);
    store.filled.store(true, std::memory_order_release);
    stored = true;
  });
  if (stored) tidy_folder();
  return stored;
}

std::optional<std::filesystem::path> folder() {
  ProcessStore& store = process_store();
  if (!store.filled.load(std::memory_order_acquire)) return std::nullopt;
  return store.folder;
}

SharedAudio cached(const std::filesystem::path& source, std::uint32_t sample_rate) {
  const auto path = cache_path(source, sample_rate);
  if (!path) return nullptr;
  const auto stamp = cache::stamp_of(source);
  if (!stamp) return nullptr;
  auto found = decoded::open(*path, source, *stamp, sample_rate, FileRole::Named);
  return found ? pool_audio(std::move(*found), source, *stamp) : nullptr;
}

std::optional<bool> unchanged_since_cached(const std::filesystem::path& source, std::uint32_t sample_rate) {
  const auto path = cache_path(source, sample_rate);
  if (!path) return std::nullopt;
  const auto recorded = decoded::made_from(*path);
  const auto now = cache::stamp_of(source);
  if (!recorded || !now) return std::nullopt;
  return *recorded == *now;
}

namespace {

// The file at `file` by identity (device, inode); none where it cannot be looked at.
std::optional<std::pair<std::uint64_t, std::uint64_t>> identity_of(const std::filesystem::path& file) {
  struct stat now {};
  if (::stat(file.c_str(), &now) != 0) return std::nullopt;
  return std::pair{static_cast<std::uint64_t>(now.st_dev), static_cast<std::uint64_t>(now.st_ino)};
}

}  // namespace

bool found_changed_in_place(const std::filesystem::path& file) {
  const auto identity = identity_of(file);
  if (!identity) return false;
  ProcessStore& store = process_store();
  const std::scoped_lock lock(store.changed_lock);
  return std::ranges::find(store.changed_in_place, *identity) != store.changed_in_place.end();
}

void forget_changed_in_place(const std::filesystem::path& file) {
  const auto identity = identity_of(file);
  if (!identity) return;
  ProcessStore& store = process_store();
  const std::scoped_lock lock(store.changed_lock);
  std::erase(store.changed_in_place, *identity);
}

bool only_status_changed(const std::filesystem::path& source, const davud_model::source::SourceAudio& audio) {
  const auto* integrity = audio.integrity();
  if (integrity == nullptr || audio.damaged()) return false;
  const auto path = cache_path(source, audio.sample_rate());
  if (!path) return false;
  const auto recorded = wav_index::made_from(*path);
  const auto now = cache::stamp_of(source);
  if (!recorded || !now || *recorded == *now) return false;
  return now->inode == integrity->mapped_from().inode && now->device == integrity->mapped_from().device &&
         now->inode == recorded->inode && now->device == recorded->device && now->size == recorded->size &&
         now->mtime_ns == recorded->mtime_ns;
}

bool record_as_it_is(const std::filesystem::path& source, std::uint32_t sample_rate) {
  const auto path = cache_path(source, sample_rate);
  return path && wav_index::follow(*path, *path, source).has_value();
}

namespace {

std::uint32_t le32_in_head(std::span<const std::byte> head, std::size_t at) {
  return static_cast<std::uint32_t>(head[at]) | static_cast<std::uint32_t>(head[at + 1]) << 8 |
         static_cast<std::uint32_t>(head[at + 2]) << 16 | static_cast<std::uint32_t>(head[at + 3]) << 24;
}

bool id_in_head(std::span<const std::byte> head, std::size_t at, std::string_view id) {
  return at + 4 <= head.size() && std::memcmp(head.data() + at, id.data(), 4) == 0;
}

// Whether the samples a WAV's head says it holds all lie within its
// `file_bytes`; any head that is no WAV's is taken as whole.
bool wav_samples_fit(std::span<const std::byte> head, std::uint64_t file_bytes) {
  if (!(id_in_head(head, 0, "RIFF") || id_in_head(head, 0, "RF64")) || !id_in_head(head, 8, "WAVE")) return true;
  // A float WAV of the layouts read in place (RF64's long sizes among them) is measured as its index measures it.
  if (const auto layout = wav_index::layout_of(head, file_bytes)) return true;
  if (const auto headed = wav_index::layout_of(head, UINT64_MAX)) return false;
  for (std::size_t at = 12; at + 8 <= head.size();) {
    const std::uint64_t size = le32_in_head(head, at + 4);
    if (id_in_head(head, at, "data")) {
      if (id_in_head(head, 0, "RF64") && size == 0xFFFFFFFFu) return true;  // its decoder measures it
      return at + 8 <= file_bytes && size <= file_bytes - (at + 8);
    }
    at += 8 + static_cast<std::size_t>(std::min<std::uint64_t>(size + (size & 1), head.size()));
  }
  return true;
}

}  // namespace

bool whole_file(const std::filesystem::path& path) {
  const davud_anchored::Descriptor file(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW));
  struct stat st {};
  if (!file || ::fstat(file.get(), &st) != 0 || !S_ISREG(st.st_mode) || st.st_size <= 0) return false;
  std::array<std::byte, 4096> head{};
  const ssize_t read = ::pread(file.get(), head.data(), head.size(), 0);
  if (read <= 0) return false;
  return wav_samples_fit(std::span<const std::byte>(head.data(), static_cast<std::size_t>(read)),
                         static_cast<std::uint64_t>(st.st_size));
}

void note_superseded(const SharedAudio& audio, const std::filesystem::path& file) {
  ProcessStore& store = process_store();
  const std::scoped_lock lock(store.changed_lock);
  std::erase_if(store.superseded, [](const auto& one) { return one.first.expired(); });
  store.superseded.emplace_back(audio, file);
}

namespace {

bool noted_superseded(const davud_model::source::SourceAudio& audio, const std::filesystem::path& file) {
  ProcessStore& store = process_store();
  const std::scoped_lock lock(store.changed_lock);
  return std::ranges::any_of(store.superseded, [&](const auto& one) {
    const SharedAudio held = one.first.lock();
    return held.get() == &audio && one.second == file;
  });
}

}  // namespace

bool new_version_of(const std::filesystem::path& file, const davud_model::source::SourceAudio& audio) {
  const auto* integrity = audio.integrity();
  if (integrity == nullptr) return false;
  // A render read the file anew and indexed it so: the index no longer tells what this audio was made of.
  if (noted_superseded(audio, file)) return whole_file(file);
  const auto now = cache::stamp_of(file);
  if (!now) return false;
  const davud_model::source::MadeAs& made = integrity->made_as();
  const auto same_content = [&](const cache::SourceStamp& was) {
    return was.size == now->size && was.mtime_ns == now->mtime_ns && was.inode == now->inode &&
           was.device == now->device;
  };
  // Made of the file as it is now already (read in place from it, or decoded from it since it last changed).
  const bool of_it = integrity->source().lexically_normal() == file.lexically_normal();
  if (of_it && made.source_size == now->size && made.source_mtime_ns == now->mtime_ns &&
      (integrity->mapped_from().inode == now->inode || integrity->mapped_from().file.extension() != ".wav")) {
    return false;
  }
  bool moved = false;
  if (const auto path = cache_path(file, audio.sample_rate()); path) {
    // The file as the program last indexed it (its save, or its read of it): anything else written there since.
    if (const auto recorded = decoded::made_from(*path)) moved = !same_content(*recorded);
  }
  // Without an index, what the audio was made of tells.
  if (!moved && of_it) moved = made.source_size != now->size || made.source_mtime_ns != now->mtime_ns;
  return moved && whole_file(file);
}

void note_new_version(const std::filesystem::path& file) {
  ProcessStore& store = process_store();
  const std::scoped_lock lock(store.changed_lock);
  if (std::ranges::find(store.new_versions, file) == store.new_versions.end()) store.new_versions.push_back(file);
}

std::vector<std::filesystem::path> take_new_versions_named(std::span<const std::filesystem::path> files) {
  ProcessStore& store = process_store();
  const std::scoped_lock lock(store.changed_lock);
  std::vector<std::filesystem::path> out;
  for (const std::filesystem::path& file : files) {
    const auto at = std::ranges::find(store.new_versions, file);
    if (at == store.new_versions.end()) continue;
    out.push_back(file);
    store.new_versions.erase(at);
  }
  return out;
}

void note_kept_in_part(const SharedAudio& audio, KeptInPart kept) {
  ProcessStore& store = process_store();
  const std::scoped_lock lock(store.changed_lock);
  std::erase_if(store.kept_in_part, [](const auto& one) { return one.first.expired(); });
  store.kept_in_part.emplace_back(audio, std::move(kept));
}

std::optional<KeptInPart> kept_in_part_of(const davud_model::source::SourceAudio& audio) {
  ProcessStore& store = process_store();
  const std::scoped_lock lock(store.changed_lock);
  for (const auto& [held, kept] : store.kept_in_part) {
    if (const SharedAudio one = held.lock(); one.get() == &audio) return kept;
  }
  return std::nullopt;
}

SharedAudio changed_since_kept(const std::filesystem::path& source, std::uint32_t sample_rate, std::uint64_t frames,
                               std::size_t channels) {
  const auto path = cache_path(source, sample_rate);
  const auto now = cache::stamp_of(source);
  if (!path || !now) return nullptr;
  auto kept = wav_index::open_as_indexed(*path, source, sample_rate);
  if (!kept || !decoded::reads_in_place(kept->audio.samples.channels)) return nullptr;
  if (kept->audio.samples.frames != frames || kept->audio.samples.channels != channels) return nullptr;
  const cache::SourceStamp& was = kept->indexed;
  if (now->inode == was.inode && now->device == was.device && now->size == was.size &&
      now->mtime_ns == was.mtime_ns) {
    return nullptr;  // as indexed: whatever refused the index, not a change of the file
  }
  // Whole, it is what the user or another program wrote there: read as it is now, its index made again.
  if (whole_file(source)) {
    note_new_version(source);
    return nullptr;
  }
  SharedAudio audio = pool_audio(decoded::Reader(std::move(kept->audio), *path), source, was, RecordOnDamage::Kept);
  audio->integrity()->mark_damaged();
  return audio;
}

SharedAudio left_behind(const std::filesystem::path& source, std::uint32_t sample_rate) {
  std::error_code error;
  if (std::filesystem::exists(std::filesystem::symlink_status(source, error))) return nullptr;
  const auto path = cache_path(source, sample_rate);
  if (!path) return nullptr;
  const auto recorded = decoded::made_from(*path);
  if (!recorded) return nullptr;
  // The file's own name is gone: only what was made of it, beside its record.
  auto found = decoded::open(*path, source, *recorded, sample_rate, FileRole::Imported);
  return found ? pool_audio(std::move(*found), source, *recorded) : nullptr;
}

namespace {

void note_store_failure(const std::filesystem::path& source, const std::filesystem::path& cache,
                        const std::string& why) {
  note_failure("The decoded audio of " + source.filename().string() + " is kept in memory: " +
               cache.parent_path().string() + " cannot take its cache (" + why + ")");
}

// Writes a planar cache at `path` of `audio` read out a block at a time,
// never all in memory at once (interleaved frames taken apart on the way):
// for a length told, the very file `cache::store` writes of the whole audio.
std::expected<void, std::string> store_read_out(const std::filesystem::path& path, const cache::SourceStamp& stamp,
                                                   const davud_model::source::SourceAudio& audio) {
  const std::uint64_t frames = audio.frames();
  auto builder = decoded::Writer::planar(path, audio.channel_count(), audio.sample_rate(), frames);
  if (!builder) return std::unexpected(std::move(builder.error()));
  constexpr std::uint64_t kBlock = std::uint64_t{1} << 16;
  std::vector<std::vector<float>> block(audio.channel_count(), std::vector<float>(static_cast<std::size_t>(std::min(kBlock, frames))));
  std::vector<std::span<const float>> views(block.size());
  for (std::uint64_t first = 0; first < frames; first += kBlock) {
    const auto n = static_cast<std::size_t>(std::min(kBlock, frames - first));
    for (std::size_t c = 0; c < block.size(); ++c) {
      views[c] = std::span<const float>(block[c].data(), audio.read_channel(c, first, std::span<float>(block[c]).first(n)));
    }
    if (auto appended = builder->append(views); !appended) return appended;
  }
  return builder->finish(stamp);
}

// The record `audio` was read through, which a file written of it may take
// over or share; none for audio in memory or found damaged.
decoded::ReadThrough read_through(const davud_model::source::SourceAudio& audio) {
  const auto* integrity = audio.integrity();
  if (integrity == nullptr || integrity->damaged()) return {};
  const auto& from = integrity->mapped_from();
  return decoded::ReadThrough{from.file, from.device, from.inode};
}

bool even(davud_audio_io::ChannelSpans channels) {
  return !channels.empty() && std::all_of(channels.begin(), channels.end(), [&](std::span<const float> channel) {
    return channel.size() == channels.front().size();
  });
}

bool even(const davud_model::source::SourceAudio& audio) {
  for (std::size_t c = 1; c < audio.channel_count(); ++c) {
    if (audio.view(c).size() != audio.view(0).size()) return false;
  }
  return audio.channel_count() != 0;
}

}  // namespace

SharedAudio keep(const std::filesystem::path& source, davud_audio_io::AudioBuffer buffer) {
  const auto path = cache_path(source, buffer.sample_rate);
  const auto stamp = cache::stamp_of(source);
  const std::vector<std::span<const float>> views = buffer.views();
  // Audio no cache can describe (no channels, uneven ones) stays in memory.
  if (!path || !stamp || !even(views)) {
    return std::make_shared<const davud_model::source::SourceAudio>(std::move(buffer));
  }
  // Audio decoded whole keeps each channel's checks in its cache, and beside
  // them the check of its frames as a float WAV of it is checked (a
  // project's own copy), as audio read in place keeps it: so that the file it
  // was decoded from is proved by that check when the copy is mended from it.
  const auto frames_check = [&views] {
    if (views.size() < 2) return std::uint64_t{0};
    const std::vector<std::vector<std::uint32_t>> frames{davud_audio_io::decoded_audio::interleaved_checks(views)};
    return davud_model::source::check_of(frames);
  };
  if (auto found = decoded::open(*path, source, *stamp, buffer.sample_rate, FileRole::Imported)) {
    const std::uint64_t check = found->interleaved() ? 0 : frames_check();
    return pool_audio(std::move(*found), source, *stamp, RecordOnDamage::GivenUp, check);
  }
  std::vector<davud_audio_io::peaks::Peaks> overview;
  overview.reserve(buffer.channels.size());
  for (const std::vector<float>& channel : buffer.channels) overview.push_back(davud_audio_io::peaks::Peaks::build(channel));
  // The cache's writer makes its folder (as the user's own, never through
  // another user's link) where it is missing.
  auto stored = cache::store(*path, *stamp, buffer.sample_rate, views, overview);
  if (stored) {
    if (auto mapped = cache::open(*path, *stamp, buffer.sample_rate)) {
      tidy_folder();
      return pool_audio(decoded::Reader(std::move(*mapped)), source, *stamp, RecordOnDamage::GivenUp, frames_check());
    }
    stored = std::unexpected(std::string("the written cache could not be read back"));
  }
  note_store_failure(source, *path, stored.error());
  return std::make_shared<const davud_model::source::SourceAudio>(std::move(buffer));
}

namespace {

// A name in `folder` for a cache of audio that has no file of its own,
// given up again once the cache is mapped.
std::filesystem::path nameless_path(const std::filesystem::path& folder) {
  static std::atomic<std::uint64_t> serial{0};
  return folder / ("rendered-" + std::to_string(::getpid()) + "-" + std::to_string(serial.fetch_add(1)) + ".pcm");
}

// The audio of the cache just written at `path` without a source, its name
// given up (the mapping keeps the samples); none when it cannot be read back.
SharedAudio map_nameless(const std::filesystem::path& path, std::uint32_t sample_rate) {
  const cache::SourceStamp none{};
  auto mapped = cache::open(path, none, sample_rate);
  struct stat written {};
  if (mapped) {
    written.st_dev = static_cast<dev_t>(mapped->mapping->device());
    written.st_ino = static_cast<ino_t>(mapped->mapping->inode());
  }
  remove_cache_file(path, mapped ? &written : nullptr);
  return mapped ? pool_audio(decoded::Reader(std::move(*mapped)), {}, none, RecordOnDamage::Nameless) : nullptr;
}

}  // namespace

SharedAudio hold(davud_audio_io::AudioBuffer buffer) {
  const auto at = folder();
  const std::vector<std::span<const float>> views = buffer.views();
  if (!at || !even(views)) {
    return std::make_shared<const davud_model::source::SourceAudio>(std::move(buffer));
  }
  const std::filesystem::path path = nameless_path(*at);
  std::vector<davud_audio_io::peaks::Peaks> overview;
  overview.reserve(views.size());
  for (const std::span<const float> channel : views) overview.push_back(davud_audio_io::peaks::Peaks::build(channel));
  auto stored = cache::store(path, cache::SourceStamp{}, buffer.sample_rate, views, overview);
  if (stored) {
    if (SharedAudio mapped = map_nameless(path, buffer.sample_rate)) return mapped;
    stored = std::unexpected(std::string("the written cache could not be read back"));
  }
  note_failure("Audio made by the program is kept in memory: " + at->string() +
                             " cannot take it (" + stored.error() + ")");
  return std::make_shared<const davud_model::source::SourceAudio>(std::move(buffer));
}

namespace {

std::uint64_t frames_of_runs(const std::vector<FrameRun>& runs) {
  std::uint64_t frames = 0;
  for (const FrameRun& run : runs) frames += run.frames;
  return frames;
}

// Hands `take` what of `damaged` is still as its cache was written, a block
// at a time: the samples of each channel are copied out first and then
// checked, so that a change made meanwhile cannot slip in, and a stretch of
// a channel that fails its check is silence (of every channel, where one
// check covers them all: `checks` tells). The frames of the stretches
// where any channel is silence, joined into runs in order; none when `take`
// refused a block.
std::optional<std::vector<FrameRun>> copy_whole(const davud_model::source::SourceAudio& damaged,
                                                decoded::StretchChecks& checks,
                                                const std::function<bool(davud_audio_io::ChannelSpans)>& take) {
  constexpr std::uint64_t kStretch = davud_model::source::Integrity::kStretch;
  constexpr std::uint64_t kBlock = kStretch * 64;
  const std::size_t channels = damaged.channel_count();
  const std::uint64_t frames = damaged.frames();
  std::vector<std::vector<float>> block(channels, std::vector<float>(kBlock));
  std::vector<std::span<float>> into(channels);
  std::vector<std::span<float>> stretch_of(channels);
  std::vector<FrameRun> silent;
  damaged.will_need(0, std::min(frames, 2 * kBlock));
  for (std::uint64_t first = 0; first < frames; first += kBlock) {
    const std::uint64_t length = std::min(kBlock, frames - first);
    // By plain reads, the blocks after it on their way from the disk meanwhile;
    // where the file now ends before, what is left is read through the
    // mapping, its lost pages as silence, which the checks then find.
    if (first + 2 * kBlock < frames) damaged.will_need(first + 2 * kBlock, std::min(frames, first + 3 * kBlock));
    for (std::size_t c = 0; c < channels; ++c) {
      into[c] = std::span<float>(block[c]).first(static_cast<std::size_t>(length));
    }
    if (!damaged.read(first, into)) {
      for (std::size_t c = 0; c < channels; ++c) (void)damaged.read_channel(c, first, into[c]);
    }
    for (std::uint64_t at = 0; at < length; at += kStretch) {
      const std::uint64_t stretch = (first + at) / kStretch;
      const std::uint64_t size = std::min(kStretch, length - at);
      for (std::size_t c = 0; c < channels; ++c) stretch_of[c] = into[c].subspan(static_cast<std::size_t>(at), size);
      const bool silenced = checks.silence_failed(stretch, stretch_of);
      if (!silenced) continue;
      if (!silent.empty() && silent.back().first + silent.back().frames == first + at) {
        silent.back().frames += size;
      } else {
        silent.push_back({first + at, size});
      }
    }
    std::vector<std::span<const float>> views;
    views.reserve(channels);
    for (const std::vector<float>& channel : block) views.emplace_back(channel.data(), length);
    if (!take(views)) return std::nullopt;
  }
  return silent;
}

}  // namespace

std::optional<Salvaged> salvage(const davud_model::source::SourceAudio& damaged) {
  const davud_model::source::Integrity* integrity = damaged.integrity();
  if (integrity == nullptr || damaged.channel_count() == 0) return std::nullopt;
  const std::uint64_t frames = damaged.frames();
  decoded::StretchChecks checks(integrity->made_as().stretch_checks, integrity->made_as().interleaved);
  if (!checks.cover(damaged.channel_count(), frames)) return std::nullopt;
  const std::uint32_t rate = damaged.sample_rate();
  // Straight into a cache of its own, so that the audio never sits whole in private memory.
  if (const auto at = folder()) {
    const std::filesystem::path path = nameless_path(*at);
    auto builder = decoded::Writer::planar(path, damaged.channel_count(), rate, frames);
    if (builder) {
      const auto silent = copy_whole(damaged, checks, [&](davud_audio_io::ChannelSpans block) {
        return static_cast<bool>(builder->append(block));
      });
      if (silent && builder->finish(cache::SourceStamp{})) {
        if (SharedAudio audio = map_nameless(path, rate)) {
          return Salvaged{std::move(audio), frames_of_runs(*silent), false, std::move(*silent)};
        }
      }
    }
    note_failure("What was whole of damaged audio is kept in memory: " + at->string() +
                               " cannot take it" + (builder ? std::string() : " (" + builder.error() + ")"));
  }
  davud_audio_io::AudioBuffer buffer;
  buffer.sample_rate = rate;
  buffer.channels.resize(damaged.channel_count());
  for (std::vector<float>& channel : buffer.channels) channel.reserve(frames);
  const auto silent = copy_whole(damaged, checks, [&](davud_audio_io::ChannelSpans block) {
    for (std::size_t c = 0; c < block.size(); ++c) buffer.channels[c].insert(buffer.channels[c].end(), block[c].begin(), block[c].end());
    return true;
  });
  std::vector<FrameRun> runs = silent.value_or(std::vector<FrameRun>{});
  return Salvaged{std::make_shared<const davud_model::source::SourceAudio>(std::move(buffer)), frames_of_runs(runs),
                  folder().has_value(), std::move(runs)};
}

SharedAudio hand_to_pool(decoded::Reader found, const std::filesystem::path& source, const cache::SourceStamp& stamp,
                         const std::filesystem::path& record, bool written_now) {
  SharedAudio audio = pool_audio(std::move(found), source, stamp);
  offer_copy(audio, record, written_now);
  return audio;
}

void adopt(const std::filesystem::path& written, const davud_model::source::SourceAudio& audio) {
  // Silence read where pages were lost must never become another file's cache.
  if (audio.damaged()) return;
  const auto path = cache_path(written, audio.sample_rate());
  const auto stamp = cache::stamp_of(written);
  if (!path || !stamp || !even(audio)) return;
  const auto adopted = decoded::adopt(*path, written, *stamp, audio.sample_rate(), read_through(audio));
  if (!adopted.copy_given_up.empty()) {
    // The project's file is the one copy: a name the cache folder still has for it goes.
    struct stat project {};
    project.st_dev = static_cast<dev_t>(stamp->device);
    project.st_ino = static_cast<ino_t>(stamp->inode);
    remove_cache_file(adopted.copy_given_up, &project);
  }
  if (adopted.record == decoded::Adopted::Record::Found) return;
  if (adopted.record == decoded::Adopted::Record::None) {
    if (auto stored = store_read_out(*path, *stamp, audio); !stored) {
      note_store_failure(written, *path, stored.error());
      return;
    }
  }
  tidy_folder();
}

void mark_damaged(const std::filesystem::path& source, std::uint32_t sample_rate) {
  const auto path = cache_path(source, sample_rate);
  if (!path) return;
  remove_cache_file(*path, nullptr);
  remove_cache_file(decoded::float_copy_beside(*path), nullptr);
}

Failures failures() {
  ProcessStore& store = process_store();
  const std::scoped_lock lock(store.failure_lock);
  return store.failures;
}

}  // namespace davud_engine::io::decoded_store
