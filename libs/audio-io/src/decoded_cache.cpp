#include "davud/audio-io/decoded_cache.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <functional>
#include <optional>
#include <system_error>
#include <utility>

#include <tbb/parallel_for.h>
#include <tbb/partitioner.h>
#include <tbb/task_arena.h>

#include "davud/anchored/descriptor.h"
#include "davud/anchored/folder.h"
#include "davud/anchored/own_folder.h"
#include "davud/audio-io/decoded_cache_folder.h"
#include "stretch_check.h"

namespace davud_audio_io::decoded_cache {
namespace {

constexpr std::array<char, 8> kMagic = {'D', 'A', 'V', 'U', 'D', 'P', 'C', 'M'};
constexpr std::uint32_t kVersion = 2;  // 2: checks of every stretch
constexpr std::uint64_t kSamplesAt = 4096;  // the samples start on a page of their own

// The header as it lies at the start of the file, in the machine's byte order
// (a cache never leaves the machine that made it).
struct Header {
  std::array<char, 8> magic{};
  std::uint32_t version = 0;
  std::uint32_t channels = 0;
  std::uint64_t frames = 0;
  std::uint32_t sample_rate = 0;
  std::uint32_t unused = 0;
  SourceStamp stamp;
  std::uint64_t overview_at = 0;
  std::uint64_t checks_at = 0;
  std::uint64_t file_bytes = 0;
  // Frames of room each channel has, at least `frames`: a cache built while
  // its length was only estimated keeps the little room left after each
  // channel rather than moving the channels after it.
  std::uint64_t stride = 0;
};
static_assert(sizeof(Header) <= kSamplesAt);
constexpr std::uint64_t kCheckBytes = kCheckFrames * sizeof(float);
static_assert(sizeof(peaks::Block) == 16 && alignof(peaks::Block) <= 8);

std::string sys_text(int err) { return std::error_code(err, std::generic_category()).message(); }

std::uint64_t overview_blocks(std::uint64_t frames) {
  std::uint64_t blocks = 0;
  for (const std::size_t size : peaks::Peaks::level_sizes(frames)) blocks += size;
  return blocks;
}

// Where the overview and the checks start and where the file ends, or none
// when the counts cannot describe a file on this machine. The checks are
// those of each channel's samples, then those of each channel's overview.
struct Layout {
  std::uint64_t overview_at = 0;
  std::uint64_t checks_at = 0;
  std::uint64_t file_bytes = 0;
  std::uint64_t sample_checks = 0;    // per channel
  std::uint64_t overview_checks = 0;  // per channel
  std::uint64_t overview_bytes = 0;   // per channel
};

// The most room past its frames a channel may keep.
std::uint64_t spare_allowed(std::uint64_t frames) { return frames / 32 + 65'536; }

std::optional<Layout> layout_of(std::uint64_t channels, std::uint64_t frames, std::uint64_t stride) {
  constexpr std::uint64_t kMax = std::uint64_t{1} << 50;
  if (channels == 0 || channels > 65'535 || stride > kMax / channels / sizeof(float) || stride < frames ||
      stride - frames > spare_allowed(frames)) {
    return std::nullopt;
  }
  Layout layout;
  layout.overview_at = (kSamplesAt + channels * stride * sizeof(float) + 7) / 8 * 8;
  layout.overview_bytes = overview_blocks(frames) * sizeof(peaks::Block);
  layout.checks_at = layout.overview_at + channels * layout.overview_bytes;
  layout.sample_checks = stretch_check::count(frames * sizeof(float), kCheckBytes);
  layout.overview_checks = stretch_check::count(layout.overview_bytes, kCheckBytes);
  layout.file_bytes =
      layout.checks_at + channels * (layout.sample_checks + layout.overview_checks) * sizeof(std::uint32_t);
  return layout;
}

// The `size` bytes at `data`, as the writer takes them.
std::string_view bytes_at(const void* data, std::size_t size) { return {static_cast<const char*>(data), size}; }

// Every cache file is written here: the cache folder and the one holding it
// ("DAVUD FREE/Decoded Audio") are the program's own and private to the user
// (private_folder), a new temporary readable and writable by the user alone is
// made inside that opened folder (exclusively, never through a link), filled
// by `fill`, then renamed over `path` inside the same folder.
// On any failure the temporary is removed and `path` is as it was.
std::expected<void, std::string> write_through_temporary(const std::filesystem::path& path,
                                                         const std::function<std::expected<void, std::string>(int)>& fill) {
  auto folder = private_folder(path.parent_path());
  if (!folder) return std::unexpected(std::move(folder.error()));
  auto temporary = folder->temporary(path.filename().string());
  if (!temporary) return std::unexpected(std::move(temporary.error()));
  if (::fchmod(temporary->fd(), 0600) != 0) return std::unexpected(sys_text(errno));
  if (auto filled = fill(temporary->fd()); !filled) return filled;
  return temporary->commit();
}

std::uint64_t fnv1a(std::string_view text, std::uint64_t hash = 0xcbf29ce484222325ULL) {
  for (const char c : text) {
    hash ^= static_cast<unsigned char>(c);
    hash *= 0x100000001b3ULL;
  }
  return hash;
}

}  // namespace

std::expected<SourceStamp, std::string> stamp_of(const std::filesystem::path& source) {
  struct stat st {};
  if (::stat(source.c_str(), &st) != 0) return std::unexpected(sys_text(errno));
  return SourceStamp{.size = static_cast<std::uint64_t>(st.st_size),
                     .mtime_ns = st.st_mtim.tv_sec * 1'000'000'000LL + st.st_mtim.tv_nsec,
                     .ctime_ns = st.st_ctim.tv_sec * 1'000'000'000LL + st.st_ctim.tv_nsec,
                     .inode = static_cast<std::uint64_t>(st.st_ino),
                     .device = static_cast<std::uint64_t>(st.st_dev)};
}

std::string file_name(const std::filesystem::path& source, std::uint32_t sample_rate) {
  std::error_code error;
  const std::filesystem::path absolute = std::filesystem::absolute(source, error);
  const std::uint64_t hash =
      fnv1a(std::to_string(sample_rate), fnv1a((error ? source : absolute).string()));
  std::array<char, 17> hex{};
  for (int i = 0; i < 16; ++i) hex[static_cast<std::size_t>(i)] = "0123456789abcdef"[(hash >> (60 - 4 * i)) & 0xF];
  return std::string(hex.data(), 16) + ".pcm";
}

std::expected<std::shared_ptr<const Mapping>, std::string> Mapping::open(const std::filesystem::path& path,
                                                                         Readers readers) {
  return open_at_least(path, readers, 0);
}

std::expected<std::shared_ptr<const Mapping>, std::string> Mapping::open_at_least(const std::filesystem::path& path,
                                                                                  Readers readers,
                                                                                  std::size_t bytes) {
  davud_anchored::Descriptor file(::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC));
  if (!file) return std::unexpected(sys_text(errno));
  struct stat st {};
  if (::fstat(file.get(), &st) != 0) return std::unexpected(sys_text(errno));
  if (!S_ISREG(st.st_mode) || (st.st_size <= 0 && bytes == 0)) return std::unexpected(std::string("not a cache file"));
  // What another user could have written is never played or saved.
  if (st.st_uid != ::geteuid() || (st.st_mode & (S_IWGRP | S_IWOTH)) != 0) {
    return std::unexpected(std::string(kNotPrivate));
  }
  if (readers == Readers::OwnerOnly && (st.st_mode & 077) != 0 && ::fchmod(file.get(), st.st_mode & 0700) != 0) {
    return std::unexpected(sys_text(errno));
  }
  const auto size = std::max(static_cast<std::size_t>(st.st_size), bytes);
  void* data = ::mmap(nullptr, size, PROT_READ, MAP_SHARED, file.get(), 0);
  if (data == MAP_FAILED) return std::unexpected(sys_text(errno));
  // Whoever reads a cache asks for what it will read, in large requests: the
  // player's read-ahead for the pages it will play, a render for the part it
  // renders next (will_need), a writer by plain reads. The kernel's
  // own read-around on each fault would otherwise bring much more of a cache
  // into memory than is played.
  ::madvise(data, size, MADV_RANDOM);
  // A file another program cuts short must not take the program down with it.
  auto watch = davud_fault_pages::Watch::begin(data, size);
  if (!watch) {
    ::munmap(data, size);
    return std::unexpected(std::string("too many caches are mapped at once"));
  }
  // Marks the cache as in use; where the file system has no locks it is
  // used all the same.
  ::flock(file.get(), LOCK_SH | LOCK_NB);
  // The time of last use, which the folder's trimming goes by (a cache's
  // only: a project's file keeps its times, which tell whether it changed).
  if (readers == Readers::OwnerOnly) {
    const std::array<timespec, 2> used = {timespec{0, UTIME_NOW}, timespec{0, UTIME_OMIT}};
    ::futimens(file.get(), used.data());
  }
  return std::shared_ptr<const Mapping>(new Mapping(static_cast<const std::byte*>(data), size, file.release(),
                                                    static_cast<std::uint64_t>(st.st_dev),
                                                    static_cast<std::uint64_t>(st.st_ino), std::move(*watch)));
}

bool Mapping::read(std::span<const std::byte> within, std::span<std::byte> into) const {
  if (within.data() < data_ || within.size() > size_ ||
      within.data() - data_ > static_cast<std::ptrdiff_t>(size_ - within.size()) || into.size() != within.size()) {
    return false;
  }
  auto at = static_cast<off_t>(within.data() - data_);
  std::byte* to = into.data();
  for (std::size_t left = into.size(); left > 0;) {
    const ssize_t n = ::pread(fd_, to, left, at);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    to += n;
    at += n;
    left -= static_cast<std::size_t>(n);
  }
  return true;
}

void Mapping::will_need(std::span<const std::byte> within) const {
  if (within.empty() || within.data() < data_ || within.data() + within.size() > data_ + size_) return;
  // The kernel reads at most its device's read-ahead (or largest request) of
  // one such call and drops the rest; pieces of its smallest, 128 KiB, are
  // read whole everywhere, and asking for pages already there costs little.
  constexpr std::size_t kPiece = std::size_t{128} << 10;
  const auto first = static_cast<std::size_t>(within.data() - data_);
  for (std::size_t at = first; at < first + within.size(); at += kPiece) {
    ::posix_fadvise(fd_, static_cast<off_t>(at), static_cast<off_t>(std::min(kPiece, first + within.size() - at)),
                    POSIX_FADV_WILLNEED);
  }
}

void Mapping::let_go(std::span<const std::byte> within) const {
  if (within.empty() || within.data() < data_ || within.data() + within.size() > data_ + size_) return;
  // Pages partly outside `within` may hold what a neighbour still reads.
  const auto page = static_cast<std::uintptr_t>(::sysconf(_SC_PAGESIZE));
  const auto begin = reinterpret_cast<std::uintptr_t>(within.data());
  const std::uintptr_t first = (begin + page - 1) / page * page;
  const std::uintptr_t last = (begin + within.size()) / page * page;
  if (first < last) ::madvise(reinterpret_cast<void*>(first), last - first, MADV_DONTNEED);
}

namespace {

// The kernel lets go of a mapping's pages one page-table entry at a time, a
// tenth of a microsecond each: the caches of a long project, read through,
// took 50 ms of one core at the program's end (2 GB of them). The entries of
// a large mapping are dropped first piece by piece side by side on the
// worker pool, which leaves the unmapping an empty range. Pieces lie on
// boundaries of page-table pages (2 MiB of addresses each), so that no two
// share one. Waking the pool costs about as much as dropping a few pieces'
// entries (a third of a millisecond), and a render lets go of what it read
// as it goes, so a mapping of a few pieces is let go of on the caller's
// thread.
constexpr std::uintptr_t kReleasePiece = std::uintptr_t{4} << 20;
constexpr std::uintptr_t kReleasePiecesAlone = 8;

void release_mapping(const std::byte* data, std::size_t size) noexcept {
  auto* base = const_cast<std::byte*>(data);
  const auto begin = reinterpret_cast<std::uintptr_t>(base);
  const std::uintptr_t end = begin + size;
  const std::uintptr_t first = begin / kReleasePiece * kReleasePiece;
  const std::uintptr_t pieces = (end - first + kReleasePiece - 1) / kReleasePiece;
  if (pieces > kReleasePiecesAlone && tbb::this_task_arena::max_concurrency() > 1) {
    try {
      // Isolated: the waiting thread takes no one else's task meanwhile.
      tbb::this_task_arena::isolate([&] {
        tbb::parallel_for(
            std::uintptr_t{0}, pieces,
            [&](std::uintptr_t i) {
              const std::uintptr_t from = std::max(begin, first + i * kReleasePiece);
              const std::uintptr_t to = std::min(end, first + (i + 1) * kReleasePiece);
              ::madvise(base + (from - begin), to - from, MADV_DONTNEED);
            },
            tbb::simple_partitioner());
      });
    } catch (...) {
      // Whatever is left is dropped by the unmapping itself.
    }
  }
  ::munmap(base, size);
}

}  // namespace

Mapping::~Mapping() {
  watch_.end();
  release_mapping(data_, size_);
  if (fd_ >= 0) ::close(fd_);
}

std::string_view describe(Refusal refusal) {
  switch (refusal) {
    case Refusal::Missing: return "missing";
    case Refusal::Stale: return "made from an older version of the file";
    case Refusal::Damaged: return "damaged";
    case Refusal::NotPrivate: return "another user's, or open to others' writing";
  }
  return "damaged";
}

namespace {

// A cache that shares another's audio: this small record is the whole file.
struct SharedRecord {
  std::array<char, 8> magic{};
  std::uint32_t version = 0;
  std::uint32_t sample_rate = 0;
  SourceStamp stamp;        // of the file whose cache this is
  SourceStamp made_from;    // what the shared cache's header says it was made from
  std::array<char, 64> name{};  // the shared cache's file name in the same folder
};
constexpr std::array<char, 8> kSharedMagic = {'D', 'A', 'V', 'U', 'D', 'R', 'E', 'F'};
constexpr std::uint32_t kSharedVersion = 1;

std::expected<std::shared_ptr<const Mapping>, Refusal> map_cache(const std::filesystem::path& path) {
  std::error_code error;
  if (!std::filesystem::exists(std::filesystem::symlink_status(path, error))) return std::unexpected(Refusal::Missing);
  auto mapping = Mapping::open(path);
  if (!mapping) return std::unexpected(mapping.error() == kNotPrivate ? Refusal::NotPrivate : Refusal::Damaged);
  return std::move(*mapping);
}

std::expected<Cached, Refusal> open_whole(std::shared_ptr<const Mapping> mapping, const SourceStamp& stamp,
                                          std::uint32_t sample_rate);

}  // namespace

std::expected<Cached, Refusal> open(const std::filesystem::path& path, const SourceStamp& stamp,
                                    std::uint32_t sample_rate) {
  auto mapping = map_cache(path);
  if (!mapping) return std::unexpected(mapping.error());
  const std::span<const std::byte> bytes = (*mapping)->bytes();
  if (bytes.size() == sizeof(SharedRecord) &&
      std::memcmp(bytes.data(), kSharedMagic.data(), kSharedMagic.size()) == 0) {
    SharedRecord record;
    std::memcpy(&record, bytes.data(), sizeof record);
    const std::string name(record.name.data(), strnlen(record.name.data(), record.name.size()));
    if (record.version != kSharedVersion || name.empty() || name.find('/') != std::string::npos ||
        name.starts_with(".")) {
      return std::unexpected(Refusal::Damaged);
    }
    if (record.stamp != stamp || record.sample_rate != sample_rate) return std::unexpected(Refusal::Stale);
    const std::filesystem::path shared = path.parent_path() / name;
    auto whole = map_cache(shared);
    if (!whole) return std::unexpected(whole.error());
    auto found = open_whole(std::move(*whole), record.made_from, sample_rate);
    if (found) found->file = shared;
    return found;
  }
  auto found = open_whole(std::move(*mapping), stamp, sample_rate);
  if (found) found->file = path;
  return found;
}

std::expected<SourceStamp, Refusal> recorded_stamp(const std::filesystem::path& path) {
  auto mapping = map_cache(path);
  if (!mapping) return std::unexpected(mapping.error());
  const std::span<const std::byte> bytes = (*mapping)->bytes();
  if (bytes.size() == sizeof(SharedRecord)) {
    SharedRecord record;
    std::memcpy(&record, bytes.data(), sizeof record);
    if (record.magic == kSharedMagic && record.version == kSharedVersion) {
      return record.stamp;
    }
  }
  Header header;
  if (bytes.size() < sizeof header) return std::unexpected(Refusal::Damaged);
  std::memcpy(&header, bytes.data(), sizeof header);
  if (header.magic != kMagic || header.version != kVersion) {
    return std::unexpected(Refusal::Damaged);
  }
  return header.stamp;
}

std::expected<void, std::string> share(const std::filesystem::path& path, const SourceStamp& stamp,
                                       std::uint32_t sample_rate, const std::filesystem::path& shared,
                                       std::uint64_t device, std::uint64_t inode) {
  const std::string name = shared.filename().string();
  if (shared.parent_path() != path.parent_path() || name.size() >= 64 || name.starts_with(".")) {
    return std::unexpected(std::string("not a cache of this folder"));
  }
  auto mapping = Mapping::open(shared);
  if (!mapping) return std::unexpected(std::move(mapping.error()));
  if ((*mapping)->device() != device || (*mapping)->inode() != inode) {
    return std::unexpected(std::string("the cache was made again since"));
  }
  Header header;
  const std::span<const std::byte> bytes = (*mapping)->bytes();
  if (bytes.size() < sizeof header) return std::unexpected(std::string("not a whole cache"));
  std::memcpy(&header, bytes.data(), sizeof header);
  if (header.magic != kMagic || header.version != kVersion ||
      header.sample_rate != sample_rate) {
    return std::unexpected(std::string("not a whole cache"));
  }
  SharedRecord record;
  record.magic = kSharedMagic;
  record.version = kSharedVersion;
  record.sample_rate = sample_rate;
  record.stamp = stamp;
  record.made_from = header.stamp;
  std::memcpy(record.name.data(), name.data(), name.size());
  return write_through_temporary(path, [&](int fd) -> std::expected<void, std::string> {
    if (auto error = davud_anchored::write_all(fd, bytes_at(&record, sizeof record))) {
      return std::unexpected(sys_text(error.value()));
    }
    return {};
  });
}

namespace {

std::expected<Cached, Refusal> open_whole(std::shared_ptr<const Mapping> mapping, const SourceStamp& stamp,
                                          std::uint32_t sample_rate) {
  const std::span<const std::byte> bytes = mapping->bytes();
  Header header;
  if (bytes.size() < sizeof header) return std::unexpected(Refusal::Damaged);
  std::memcpy(&header, bytes.data(), sizeof header);
  const auto layout = layout_of(header.channels, header.frames, header.stride);
  if (header.magic != kMagic || header.version != kVersion || !layout ||
      header.overview_at != layout->overview_at || header.checks_at != layout->checks_at ||
      header.file_bytes != layout->file_bytes || bytes.size() != layout->file_bytes) {
    return std::unexpected(Refusal::Damaged);
  }
  if (header.stamp != stamp || header.sample_rate != sample_rate) return std::unexpected(Refusal::Stale);
  Cached cached;
  cached.sample_rate = header.sample_rate;
  const auto frames = static_cast<std::size_t>(header.frames);
  const auto* samples = reinterpret_cast<const float*>(bytes.data() + kSamplesAt);
  const auto* blocks = reinterpret_cast<const peaks::Block*>(bytes.data() + layout->overview_at);
  const auto* checks = reinterpret_cast<const std::uint32_t*>(bytes.data() + layout->checks_at);
  const std::vector<std::size_t> sizes = peaks::Peaks::level_sizes(header.frames);
  for (std::uint32_t c = 0; c < header.channels; ++c) {
    cached.channels.emplace_back(samples + std::size_t{c} * header.stride, frames);
    cached.checks.overviews.emplace_back(reinterpret_cast<const std::byte*>(blocks), layout->overview_bytes);
    cached.checks.sample_checks.emplace_back(checks + c * layout->sample_checks, layout->sample_checks);
    cached.checks.overview_checks.emplace_back(
        checks + header.channels * layout->sample_checks + c * layout->overview_checks, layout->overview_checks);
    peaks::Peaks overview;
    overview.len = header.frames;
    overview.storage = mapping;
    for (const std::size_t size : sizes) {
      overview.levels.emplace_back(blocks, size);
      blocks += size;
    }
    cached.peaks.push_back(std::move(overview));
  }
  cached.checks.channels = cached.channels;
  cached.checks.mapping = mapping;
  cached.mapping = std::move(mapping);
  return cached;
}

}  // namespace

std::uint64_t Checks::stretches() const {
  return channels.empty() ? 0 : stretch_check::count(channels.front().size(), kCheckFrames);
}

bool Checks::samples_intact(std::uint64_t first, ChannelSpans samples) const {
  if (samples.size() != channels.size() || channels.empty()) return false;
  const std::uint64_t frames = channels.front().size();
  const std::uint64_t length = samples.front().size();
  if (first > stretches() || length > frames - std::min(frames, first * kCheckFrames)) return false;
  const std::uint64_t start = first * kCheckFrames;
  if (length % kCheckFrames != 0 && start + length != frames) return false;
  const std::uint64_t count = stretch_check::count(length, kCheckFrames);
  for (std::size_t c = 0; c < channels.size(); ++c) {
    if (samples[c].size() != length || sample_checks[c].size() < first + count) return false;
  }
  // A few dozen pieces at a time, every channel's stretch side by side.
  constexpr std::size_t kBatch = 48;
  std::array<std::span<const std::byte>, kBatch> pieces;
  std::array<std::uint32_t, kBatch> expected{};
  std::array<std::uint32_t, kBatch> found{};
  std::size_t filled = 0;
  const auto flush = [&] {
    stretch_check::crc32c_each(std::span(pieces).first(filled), std::span(found).first(filled));
    const bool same = std::equal(found.begin(), found.begin() + static_cast<std::ptrdiff_t>(filled), expected.begin());
    filled = 0;
    return same;
  };
  for (std::uint64_t s = 0; s < count; ++s) {
    const std::uint64_t at = s * kCheckFrames;
    const auto n = static_cast<std::size_t>(std::min<std::uint64_t>(kCheckFrames, length - at));
    for (std::size_t c = 0; c < channels.size(); ++c) {
      pieces[filled] = std::as_bytes(samples[c].subspan(static_cast<std::size_t>(at), n));
      expected[filled] = sample_checks[c][first + s];
      if (++filled == kBatch && !flush()) return false;
    }
  }
  return filled == 0 || flush();
}

bool Checks::stretch_intact(std::uint64_t stretch) const {
  if (stretch >= stretches()) return false;
  std::vector<std::span<const float>> mapped;
  mapped.reserve(channels.size());
  const std::uint64_t first = stretch * kCheckFrames;
  for (const std::span<const float> channel : channels) {
    mapped.push_back(channel.subspan(first, std::min<std::uint64_t>(kCheckFrames, channel.size() - first)));
  }
  return samples_intact(stretch, mapped);
}

bool Checks::overview_intact() const {
  constexpr std::size_t kPiece = std::size_t{1} << 20;  // whole check stretches
  static_assert(kPiece % kCheckBytes == 0);
  std::vector<std::byte> piece;
  for (std::size_t c = 0; c < overviews.size(); ++c) {
    const std::span<const std::byte> overview = overviews[c];
    if (overview_checks[c].size() != stretch_check::count(overview.size(), kCheckBytes)) {
      return false;
    }
    if (mapping) mapping->will_need(overview);
    for (std::size_t at = 0; at < overview.size(); at += kPiece) {
      std::span<const std::byte> read = overview.subspan(at, std::min(kPiece, overview.size() - at));
      piece.resize(read.size());
      // Where the file cannot be read, through the mapping, which tells lost pages.
      if (mapping && mapping->read(read, piece)) read = piece;
      for (std::size_t from = 0; from < read.size(); from += kCheckBytes) {
        const auto part = read.subspan(from, std::min(kCheckBytes, read.size() - from));
        if (stretch_check::crc32c(part) != overview_checks[c][(at + from) / kCheckBytes]) {
          return false;
        }
      }
    }
  }
  return true;
}

namespace {

using SampleWriter = std::function<std::expected<void, std::string>(int)>;
// The overview of one channel, made only when it is written, so that a
// cache of many channels holds one channel's overview in memory at a time.
using OverviewSource = std::function<std::expected<peaks::Peaks, std::string>(std::size_t channel)>;

std::expected<void, std::string> not_cached() { return std::unexpected(std::string("audio of this shape is not cached")); }
std::unexpected<std::string> not_cached_builder() { return std::unexpected(std::string("audio of this shape is not cached")); }

// The header of a cache of `frames` frames of `channels` channels laid out as `layout`.
Header header_of(const Layout& layout, std::size_t channels, std::uint64_t frames, std::uint64_t stride,
                 std::uint32_t sample_rate, const SourceStamp& stamp) {
  Header header;
  header.magic = kMagic;
  header.version = kVersion;
  header.channels = static_cast<std::uint32_t>(channels);
  header.frames = frames;
  header.sample_rate = sample_rate;
  header.stamp = stamp;
  header.overview_at = layout.overview_at;
  header.checks_at = layout.checks_at;
  header.file_bytes = layout.file_bytes;
  header.stride = stride;
  return header;
}

// Claims the file's whole length first, so that a disk too small fails before any writing.
std::expected<void, std::string> claim_room(int fd, std::uint64_t bytes) {
  if (const int err = ::posix_fallocate(fd, 0, static_cast<off_t>(bytes)); err != 0 && err != EOPNOTSUPP && err != EINVAL) {
    return std::unexpected(sys_text(err));
  }
  return {};
}

// What follows the samples, written at `fd`'s position just past them:
// padding, each channel's overview, then the checks of the samples and of
// the overviews.
std::expected<void, std::string> write_tail(int fd, const Layout& layout, std::size_t channels, std::uint64_t frames,
                                            std::uint64_t stride,
                                            std::span<const std::vector<std::uint32_t>> sample_checks,
                                            const OverviewSource& overview_for) {
  const std::vector<std::size_t> sizes = peaks::Peaks::level_sizes(frames);
  const std::array<std::byte, 8> pad{};
  const std::uint64_t written = kSamplesAt + channels * stride * sizeof(float);
  if (auto error = davud_anchored::write_all(fd, bytes_at(pad.data(), layout.overview_at - written))) {
    return std::unexpected(sys_text(error.value()));
  }
  std::vector<std::uint32_t> overview_checks;
  for (std::size_t c = 0; c < channels; ++c) {
    auto one = overview_for(c);
    if (!one) return std::unexpected(one.error());
    if (one->len != frames || !std::ranges::equal(one->levels, sizes, {}, &std::span<const peaks::Block>::size)) {
      return not_cached();
    }
    stretch_check::Checker checker(kCheckBytes);
    for (const std::span<const peaks::Block> level : one->levels) {
      if (auto error = davud_anchored::write_all(fd, bytes_at(level.data(), level.size_bytes()))) {
        return std::unexpected(sys_text(error.value()));
      }
      checker.feed(std::as_bytes(level));
    }
    const std::vector<std::uint32_t> made = checker.finish();
    overview_checks.insert(overview_checks.end(), made.begin(), made.end());
  }
  for (const std::vector<std::uint32_t>& one : sample_checks) {
    if (auto error = davud_anchored::write_all(fd, bytes_at(one.data(), one.size() * sizeof(std::uint32_t)))) {
      return std::unexpected(sys_text(error.value()));
    }
  }
  if (auto error = davud_anchored::write_all(
          fd, bytes_at(overview_checks.data(), overview_checks.size() * sizeof(std::uint32_t)))) {
    return std::unexpected(sys_text(error.value()));
  }
  return {};
}

bool checks_fit(const Layout& layout, std::size_t channels, std::span<const std::vector<std::uint32_t>> sample_checks) {
  return sample_checks.size() == channels &&
         std::ranges::all_of(sample_checks, [&](const auto& one) { return one.size() == layout.sample_checks; });
}

// The one write of a cache from audio at hand: header, the samples
// `write_samples` puts after it, then the rest, into a temporary renamed over
// `path`.
std::expected<void, std::string> write_cache(const std::filesystem::path& path, const SourceStamp& stamp,
                                             std::uint32_t sample_rate, std::size_t channels, std::uint64_t frames,
                                             const SampleWriter& write_samples,
                                             std::span<const std::vector<std::uint32_t>> sample_checks,
                                             const OverviewSource& overview_for) {
  const auto layout = layout_of(channels, frames, frames);
  if (!layout || !checks_fit(*layout, channels, sample_checks)) return not_cached();
  const Header header = header_of(*layout, channels, frames, frames, sample_rate, stamp);
  return write_through_temporary(path, [&](int fd) -> std::expected<void, std::string> {
    if (auto room = claim_room(fd, layout->file_bytes); !room) return room;
    std::array<std::byte, kSamplesAt> head{};
    std::memcpy(head.data(), &header, sizeof header);
    if (auto error = davud_anchored::write_all(fd, bytes_at(head.data(), head.size()))) {
      return std::unexpected(sys_text(error.value()));
    }
    if (auto done = write_samples(fd); !done) return done;
    return write_tail(fd, *layout, channels, frames, frames, sample_checks, overview_for);
  });
}

}  // namespace

std::expected<void, std::string> store(const std::filesystem::path& path, const SourceStamp& stamp,
                                       std::uint32_t sample_rate, ChannelSpans channels,
                                       std::span<const peaks::Peaks> overview) {
  const std::uint64_t frames = channels.empty() ? 0 : channels.front().size();
  const bool even = std::all_of(channels.begin(), channels.end(), [&](auto c) { return c.size() == frames; });
  if (!even || overview.size() != channels.size()) return not_cached();
  const auto write_samples = [&](int fd) -> std::expected<void, std::string> {
    for (const std::span<const float> channel : channels) {
      if (auto error =
              davud_anchored::write_all(fd, bytes_at(channel.data(), channel.size_bytes()))) {
        return std::unexpected(sys_text(error.value()));
      }
    }
    return {};
  };
  std::vector<std::vector<std::uint32_t>> checks;
  for (const std::span<const float> channel : channels) {
    stretch_check::Checker checker(kCheckBytes);
    checker.feed(std::as_bytes(channel));
    checks.push_back(checker.finish());
  }
  return write_cache(path, stamp, sample_rate, channels.size(), frames, write_samples, checks,
                                   [&](std::size_t c) -> std::expected<peaks::Peaks, std::string> { return overview[c]; });
}

namespace {

// Moves `bytes` bytes within one file from `from` to `to` (either may be
// the larger), through a small piece of memory, so that overlapping ranges
// come out whole.
std::expected<void, std::string> move_within(int reader, int writer, std::uint64_t from, std::uint64_t to,
                                             std::uint64_t bytes) {
  if (from == to || bytes == 0) return {};
  std::vector<std::byte> piece(std::size_t{1} << 20);
  const bool backwards = to > from;
  for (std::uint64_t done = 0; done < bytes;) {
    const std::uint64_t n = std::min<std::uint64_t>(piece.size(), bytes - done);
    const std::uint64_t offset = backwards ? bytes - done - n : done;
    for (std::uint64_t got = 0; got < n;) {
      const ssize_t r = ::pread(reader, piece.data() + got, n - got, static_cast<off_t>(from + offset + got));
      if (r < 0 && errno == EINTR) continue;
      if (r <= 0) return std::unexpected(sys_text(r < 0 ? errno : EIO));
      got += static_cast<std::uint64_t>(r);
    }
    if (auto error = davud_anchored::write_all(writer, bytes_at(piece.data(), n), to + offset)) {
      return std::unexpected(sys_text(error.value()));
    }
    done += n;
  }
  return {};
}

// The rest of a cache whose samples lie in the file `fd` already, seen
// through `base` (a mapping of the whole file): the padding after the
// samples, each channel's overview level by level, then the checks of the
// samples and of the overviews. The overview goes out in pieces of a few
// thousand blocks, each level made from the one below as it lies in the
// file, so that nothing the length of the audio is held in memory.
std::expected<void, std::string> write_overviews_in_place(int fd, const std::byte* base, const Layout& layout,
                                                          std::size_t channels, std::uint64_t frames,
                                                          std::uint64_t stride,
                                                          std::span<const std::vector<std::uint32_t>> sample_checks) {
  if (!checks_fit(layout, channels, sample_checks)) return not_cached();
  const std::vector<std::size_t> sizes = peaks::Peaks::level_sizes(frames);
  const std::uint64_t samples_end = kSamplesAt + channels * stride * sizeof(float);
  const std::array<std::byte, 8> pad{};
  if (auto error = davud_anchored::write_all(fd, bytes_at(pad.data(), layout.overview_at - samples_end), samples_end)) {
    return std::unexpected(sys_text(error.value()));
  }
  constexpr std::size_t kPiece = 4096;
  std::vector<peaks::Block> piece(kPiece);
  std::vector<std::uint32_t> overview_checks;
  overview_checks.reserve(channels * layout.overview_checks);
  for (std::size_t c = 0; c < channels; ++c) {
    const std::span<const float> samples(reinterpret_cast<const float*>(base + kSamplesAt + c * stride * sizeof(float)),
                                         static_cast<std::size_t>(frames));
    std::uint64_t at = layout.overview_at + c * layout.overview_bytes;
    stretch_check::Checker checker(kCheckBytes);
    std::span<const peaks::Block> below;
    for (std::size_t l = 0; l < sizes.size(); ++l) {
      const std::uint64_t level_at = at;
      for (std::size_t first = 0; first < sizes[l]; first += kPiece) {
        const std::span<peaks::Block> out(piece.data(), std::min(kPiece, sizes[l] - first));
        if (l == 0) {
          peaks::Peaks::level0_blocks(samples, first, out);
        } else {
          peaks::Peaks::upper_blocks(below, first, out);
        }
        if (auto error = davud_anchored::write_all(fd, bytes_at(out.data(), out.size_bytes()), at)) {
          return std::unexpected(sys_text(error.value()));
        }
        checker.feed(std::as_bytes(std::span<const peaks::Block>(out)));
        at += out.size_bytes();
      }
      below = {reinterpret_cast<const peaks::Block*>(base + level_at), sizes[l]};
    }
    const std::vector<std::uint32_t> made = checker.finish();
    overview_checks.insert(overview_checks.end(), made.begin(), made.end());
  }
  std::uint64_t at = layout.checks_at;
  for (const std::vector<std::uint32_t>& one : sample_checks) {
    if (auto error = davud_anchored::write_all(fd, bytes_at(one.data(), one.size() * sizeof(std::uint32_t)), at)) {
      return std::unexpected(sys_text(error.value()));
    }
    at += one.size() * sizeof(std::uint32_t);
  }
  if (auto error = davud_anchored::write_all(
          fd, bytes_at(overview_checks.data(), overview_checks.size() * sizeof(std::uint32_t)), at)) {
    return std::unexpected(sys_text(error.value()));
  }
  return {};
}

}  // namespace

// The cache's temporary while it is built: each channel's samples start
// where `room` frames of the channels before it end.
struct Builder::Writing {
  davud_anchored::Temporary temporary;
  int reader = -1;  // the temporary opened again for reading
  std::size_t channels = 0;
  std::uint64_t room = 0;
  std::uint64_t told = 0;  // the length the builder was begun with
  std::uint64_t frames = 0;
  std::vector<std::vector<std::uint32_t>> checks;  // per channel, of the whole stretches appended
  std::vector<std::uint32_t> running;              // per channel, of the stretch under way

  explicit Writing(davud_anchored::Temporary made) : temporary(std::move(made)) {}
  ~Writing() {
    if (reader >= 0) ::close(reader);
  }
  Writing(const Writing&) = delete;
  Writing& operator=(const Writing&) = delete;

  std::uint64_t channel_at(std::size_t c, std::uint64_t stride) const {
    return kSamplesAt + c * stride * sizeof(float);
  }
  // Moves the channels written so far to a layout with room for `wanted` frames each.
  std::expected<void, std::string> make_room(std::uint64_t wanted) {
    const std::uint64_t bytes = frames * sizeof(float);
    if (wanted > room) {
      if (auto claimed = claim_room(temporary.fd(), channel_at(channels, wanted)); !claimed) return claimed;
      for (std::size_t c = channels; c-- > 1;) {
        if (auto moved = move_within(reader, temporary.fd(), channel_at(c, room), channel_at(c, wanted), bytes);
            !moved) {
          return moved;
        }
      }
    } else {
      for (std::size_t c = 1; c < channels; ++c) {
        if (auto moved = move_within(reader, temporary.fd(), channel_at(c, room), channel_at(c, wanted), bytes);
            !moved) {
          return moved;
        }
      }
    }
    room = wanted;
    return {};
  }
};

Builder::Builder(std::unique_ptr<Writing> writing) : writing_(std::move(writing)) {}
Builder::Builder(Builder&& other) noexcept = default;
Builder::~Builder() = default;

std::uint64_t Builder::frames() const { return writing_ ? writing_->frames : 0; }

std::expected<Builder, std::string> Builder::begin(const std::filesystem::path& path, std::size_t channels,
                                                   std::uint64_t frames, bool estimated) {
  // An estimate gets a little room to spare, so that a few frames more fit without moving anything.
  const std::uint64_t room = estimated ? frames + std::min<std::uint64_t>(frames / 64 + 4096, spare_allowed(frames)) : frames;
  const auto layout = layout_of(channels, frames, room);
  if (!layout) return not_cached_builder();
  // The folder is the caches' own, as write_through_temporary opens it.
  auto folder = private_folder(path.parent_path());
  if (!folder) return std::unexpected(std::move(folder.error()));
  auto temporary = folder->temporary(path.filename().string());
  if (!temporary) return std::unexpected(std::move(temporary.error()));
  if (::fchmod(temporary->fd(), 0600) != 0) return std::unexpected(sys_text(errno));
  auto writing = std::make_unique<Writing>(std::move(*temporary));
  const std::string again = "/proc/self/fd/" + std::to_string(writing->temporary.fd());
  writing->reader = ::open(again.c_str(), O_RDONLY | O_CLOEXEC);
  if (writing->reader < 0) return std::unexpected(sys_text(errno));
  writing->channels = channels;
  writing->room = room;
  writing->told = frames;
  writing->checks.resize(channels);
  writing->running.assign(channels, 0);
  if (frames > 0) {
    if (auto claimed = claim_room(writing->temporary.fd(), layout->file_bytes); !claimed) {
      return std::unexpected(claimed.error());
    }
  }
  return Builder(std::move(writing));
}

std::expected<void, std::string> Builder::append(ChannelSpans block) {
  Writing& w = *writing_;
  const std::optional<std::size_t> even = even_block(block, w.channels);
  if (!even) return not_cached();
  const std::size_t frames = *even;
  if (w.frames + frames > w.room) {
    // Longer than the file said: the channels are moved to more room, twice as
    // much when nothing was said, a little more than needed otherwise.
    const std::uint64_t needed = w.frames + frames;
    const std::uint64_t wanted = w.told == 0 ? std::max<std::uint64_t>({needed, w.room * 2, std::uint64_t{1} << 16})
                                             : needed + std::min<std::uint64_t>(needed / 64 + 4096,
                                                                                spare_allowed(needed));
    if (auto made = w.make_room(wanted); !made) return made;
  }
  for (std::size_t c = 0; c < w.channels; ++c) {
    if (auto error = davud_anchored::write_all(w.temporary.fd(),
                                               bytes_at(block[c].data(), block[c].size_bytes()),
                                               w.channel_at(c, w.room) + w.frames * sizeof(float))) {
      return std::unexpected(sys_text(error.value()));
    }
  }
  // Every channel is as long as the others, so their stretches end together.
  for (std::size_t at = 0; at < frames;) {
    const std::uint64_t filled = (w.frames + at) % kCheckFrames;
    const std::size_t take = static_cast<std::size_t>(std::min<std::uint64_t>(frames - at, kCheckFrames - filled));
    for (std::size_t c = 0; c < w.channels; ++c) {
      w.running[c] = stretch_check::crc32c(std::as_bytes(block[c].subspan(at, take)), w.running[c]);
      if (filled + take == kCheckFrames) w.checks[c].push_back(std::exchange(w.running[c], 0));
    }
    at += take;
  }
  w.frames += frames;
  return {};
}

std::expected<void, std::string> Builder::finish(const SourceStamp& stamp, std::uint32_t sample_rate) {
  Writing& w = *writing_;
  // More room left than a cache may keep (much shorter than said): the channels are moved together.
  if (w.room - w.frames > spare_allowed(w.frames)) {
    if (auto made = w.make_room(w.frames); !made) return made;
  }
  const auto layout = layout_of(w.channels, w.frames, w.room);
  if (!layout) return not_cached();
  std::vector<std::vector<std::uint32_t>> checks = w.checks;
  if (w.frames % kCheckFrames != 0) {
    for (std::size_t c = 0; c < checks.size(); ++c) checks[c].push_back(w.running[c]);
  }
  const int fd = w.temporary.fd();
  if (auto claimed = claim_room(fd, layout->file_bytes); !claimed) return claimed;
  const Header header =
      header_of(*layout, w.channels, w.frames, w.room, sample_rate, stamp);
  std::array<std::byte, kSamplesAt> head{};
  std::memcpy(head.data(), &header, sizeof header);
  if (auto error = davud_anchored::write_all(fd, bytes_at(head.data(), head.size()), 0)) {
    return std::unexpected(sys_text(error.value()));
  }
  // The overviews are built from the samples where they lie and written
  // piece by piece where they stay, each level read back from the file to
  // make the one above: what the build holds is one piece, however long the audio.
  if (::ftruncate(fd, static_cast<off_t>(layout->file_bytes)) != 0) return std::unexpected(sys_text(errno));
  void* mapped = ::mmap(nullptr, layout->file_bytes, PROT_READ, MAP_SHARED, w.reader, 0);
  if (mapped == MAP_FAILED) return std::unexpected(sys_text(errno));
  const auto* base = static_cast<const std::byte*>(mapped);
  auto written = write_overviews_in_place(fd, base, *layout, w.channels, w.frames, w.room, checks);
  ::munmap(mapped, layout->file_bytes);
  if (!written) return written;
  return w.temporary.commit();
}

}  // namespace davud_audio_io::decoded_cache
