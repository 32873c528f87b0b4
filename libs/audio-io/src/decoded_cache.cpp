#include "davud/audio-io/decoded_cache.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <functional>
#include <optional>
#include <system_error>
#include <utility>

#include "davud/anchored/own_folder.h"
#include "davud/audio-io/peaks_into.h"

namespace davud_audio_io::decoded_cache {
namespace detail_cache {

constexpr std::array<char, 8> kMagic = {'D', 'A', 'V', 'U', 'D', 'P', 'C', 'M'};
constexpr std::uint32_t kVersion = 1;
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
  std::uint64_t file_bytes = 0;
};
static_assert(sizeof(Header) <= kSamplesAt);
static_assert(sizeof(peaks::Block) == 16 && alignof(peaks::Block) <= 8);

std::string sys_text(int err) { return std::error_code(err, std::generic_category()).message(); }

std::uint64_t overview_blocks(std::uint64_t frames) {
  std::uint64_t blocks = 0;
  for (const std::size_t size : peaks::Peaks::level_sizes(frames)) blocks += size;
  return blocks;
}

// Where the overview starts and where the file ends, or none when the
// counts cannot describe a file on this machine.
struct Layout {
  std::uint64_t overview_at = 0;
  std::uint64_t file_bytes = 0;
};

std::optional<Layout> layout_of(std::uint64_t channels, std::uint64_t frames) {
  constexpr std::uint64_t kMax = std::uint64_t{1} << 50;
  if (channels == 0 || channels > 65'535 || frames > kMax / channels / sizeof(float)) return std::nullopt;
  Layout layout;
  layout.overview_at = (kSamplesAt + channels * frames * sizeof(float) + 7) / 8 * 8;
  layout.file_bytes = layout.overview_at + channels * overview_blocks(frames) * sizeof(peaks::Block);
  return layout;
}

struct Fd {
  int fd = -1;
  ~Fd() {
    if (fd >= 0) ::close(fd);
  }
};

std::expected<void, std::string> write_all(int fd, const void* data, std::size_t bytes) {
  const auto* at = static_cast<const char*>(data);
  while (bytes > 0) {
    const ssize_t n = ::write(fd, at, std::min<std::size_t>(bytes, std::size_t{1} << 30));
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return std::unexpected(sys_text(errno));
    if (n == 0) return std::unexpected(sys_text(EIO));
    at += n;
    bytes -= static_cast<std::size_t>(n);
  }
  return {};
}

// Every cache file is written here: the cache folder and the one holding it
// ("DAVUD FREE/Decoded Audio") are the program's own (made with the user's
// permissions, used only when they are the user's), a new
// temporary is made inside that opened folder (exclusively, never through a
// link), filled by `fill`, then renamed over `path` inside the same folder.
// On any failure the temporary is removed and `path` is as it was.
std::expected<void, std::string> write_through_temporary(const std::filesystem::path& path,
                                                         const std::function<std::expected<void, std::string>(int)>& fill) {
  auto folder = davud_anchored::own_folder(path.parent_path(), 2);
  if (!folder) return std::unexpected(std::move(folder.error()));
  auto temporary = folder->temporary(path.filename().string());
  if (!temporary) return std::unexpected(std::move(temporary.error()));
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

}  // namespace detail_cache

std::expected<SourceStamp, std::string> stamp_of(const std::filesystem::path& source) {
  struct stat st {};
  if (::stat(source.c_str(), &st) != 0) return std::unexpected(detail_cache::sys_text(errno));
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
      detail_cache::fnv1a(std::to_string(sample_rate), detail_cache::fnv1a((error ? source : absolute).string()));
  std::array<char, 17> hex{};
  for (int i = 0; i < 16; ++i) hex[static_cast<std::size_t>(i)] = "0123456789abcdef"[(hash >> (60 - 4 * i)) & 0xF];
  return std::string(hex.data(), 16) + ".pcm";
}

std::expected<std::shared_ptr<const Mapping>, std::string> Mapping::open(const std::filesystem::path& path) {
  detail_cache::Fd file{::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC)};
  if (file.fd < 0) return std::unexpected(detail_cache::sys_text(errno));
  struct stat st {};
  if (::fstat(file.fd, &st) != 0) return std::unexpected(detail_cache::sys_text(errno));
  if (!S_ISREG(st.st_mode) || st.st_size <= 0) return std::unexpected(std::string("not a cache file"));
  const auto size = static_cast<std::size_t>(st.st_size);
  void* data = ::mmap(nullptr, size, PROT_READ, MAP_SHARED, file.fd, 0);
  if (data == MAP_FAILED) return std::unexpected(detail_cache::sys_text(errno));
  // A file another program cuts short must not take the program down with it.
  auto watch = davud_fault_pages::Watch::begin(data, size);
  if (!watch) {
    ::munmap(data, size);
    return std::unexpected(std::string("too many caches are mapped at once"));
  }
  return std::shared_ptr<const Mapping>(new Mapping(static_cast<const std::byte*>(data), size, std::move(*watch)));
}

Mapping::~Mapping() {
  watch_.end();
  ::munmap(const_cast<std::byte*>(data_), size_);
}

std::string_view describe(Refusal refusal) {
  switch (refusal) {
    case Refusal::Missing: return "missing";
    case Refusal::Stale: return "made from an older version of the file";
    case Refusal::Damaged: return "damaged";
  }
  return "damaged";
}

std::expected<Cached, Refusal> open(const std::filesystem::path& path, const SourceStamp& stamp,
                                    std::uint32_t sample_rate) {
  std::error_code error;
  if (!std::filesystem::exists(std::filesystem::symlink_status(path, error))) return std::unexpected(Refusal::Missing);
  auto mapping = Mapping::open(path);
  if (!mapping) return std::unexpected(Refusal::Damaged);
  const std::span<const std::byte> bytes = (*mapping)->bytes();
  detail_cache::Header header;
  if (bytes.size() < sizeof header) return std::unexpected(Refusal::Damaged);
  std::memcpy(&header, bytes.data(), sizeof header);
  const auto layout = detail_cache::layout_of(header.channels, header.frames);
  if (header.magic != detail_cache::kMagic || header.version != detail_cache::kVersion || !layout ||
      header.overview_at != layout->overview_at || header.file_bytes != layout->file_bytes ||
      bytes.size() != layout->file_bytes) {
    return std::unexpected(Refusal::Damaged);
  }
  if (header.stamp != stamp || header.sample_rate != sample_rate) return std::unexpected(Refusal::Stale);
  Cached cached;
  cached.sample_rate = header.sample_rate;
  const auto frames = static_cast<std::size_t>(header.frames);
  const auto* samples = reinterpret_cast<const float*>(bytes.data() + detail_cache::kSamplesAt);
  const auto* blocks = reinterpret_cast<const peaks::Block*>(bytes.data() + layout->overview_at);
  const std::vector<std::size_t> sizes = peaks::Peaks::level_sizes(header.frames);
  for (std::uint32_t c = 0; c < header.channels; ++c) {
    cached.channels.emplace_back(samples + std::size_t{c} * frames, frames);
    peaks::Peaks overview;
    overview.len = header.frames;
    overview.storage = *mapping;
    for (const std::size_t size : sizes) {
      overview.levels.emplace_back(blocks, size);
      blocks += size;
    }
    cached.peaks.push_back(std::move(overview));
  }
  cached.mapping = std::move(*mapping);
  return cached;
}

namespace detail_cache {

// Copies `bytes` bytes from the start of `from` to the end of `to`, in the
// kernel where it can, so the samples never pass through private memory.
std::expected<void, std::string> copy_file(int from, int to, std::uint64_t bytes) {
  loff_t in = 0;
  while (bytes > 0) {
    const ssize_t n = ::copy_file_range(from, &in, to, nullptr, std::min<std::uint64_t>(bytes, std::uint64_t{1} << 30), 0);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && (errno == EXDEV || errno == ENOSYS || errno == EINVAL || errno == EOPNOTSUPP)) break;
    if (n < 0) return std::unexpected(sys_text(errno));
    if (n == 0) return std::unexpected(sys_text(EIO));
    bytes -= static_cast<std::uint64_t>(n);
  }
  std::array<std::byte, 1 << 16> chunk{};
  while (bytes > 0) {
    const ssize_t n = ::pread(from, chunk.data(), std::min<std::uint64_t>(bytes, chunk.size()), in);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return std::unexpected(sys_text(errno));
    if (n == 0) return std::unexpected(sys_text(EIO));
    if (auto done = write_all(to, chunk.data(), static_cast<std::size_t>(n)); !done) return done;
    in += n;
    bytes -= static_cast<std::uint64_t>(n);
  }
  return {};
}

using SampleWriter = std::function<std::expected<void, std::string>(int)>;
// The overview of one channel, made only when it is written, so that a
// cache of many channels holds one channel's overview in memory at a time.
using OverviewSource = std::function<std::expected<peaks::Peaks, std::string>(std::size_t channel)>;

std::expected<void, std::string> not_cached() { return std::unexpected(std::string("audio of this shape is not cached")); }

// The one write of every cache: header, the samples `write_samples` puts
// after it, padding, then each channel's overview, into a temporary renamed
// over `path`.
std::expected<void, std::string> write_cache(const std::filesystem::path& path, const SourceStamp& stamp,
                                             std::uint32_t sample_rate, std::size_t channels, std::uint64_t frames,
                                             const SampleWriter& write_samples, const OverviewSource& overview_for) {
  const auto layout = layout_of(channels, frames);
  if (!layout) return not_cached();
  const std::vector<std::size_t> sizes = peaks::Peaks::level_sizes(frames);
  Header header;
  header.magic = kMagic;
  header.version = kVersion;
  header.channels = static_cast<std::uint32_t>(channels);
  header.frames = frames;
  header.sample_rate = sample_rate;
  header.stamp = stamp;
  header.overview_at = layout->overview_at;
  header.file_bytes = layout->file_bytes;
  return write_through_temporary(path, [&](int fd) -> std::expected<void, std::string> {
    // Claimed whole first, so that a disk too small fails before any writing.
    if (const int err = ::posix_fallocate(fd, 0, static_cast<off_t>(layout->file_bytes));
        err != 0 && err != EOPNOTSUPP && err != EINVAL) {
      return std::unexpected(sys_text(err));
    }
    std::array<std::byte, kSamplesAt> head{};
    std::memcpy(head.data(), &header, sizeof header);
    if (auto done = write_all(fd, head.data(), head.size()); !done) return done;
    if (auto done = write_samples(fd); !done) return done;
    const std::array<std::byte, 8> pad{};
    const std::uint64_t written = kSamplesAt + channels * frames * sizeof(float);
    if (auto done = write_all(fd, pad.data(), layout->overview_at - written); !done) return done;
    for (std::size_t c = 0; c < channels; ++c) {
      auto one = overview_for(c);
      if (!one) return std::unexpected(one.error());
      if (one->len != frames || !std::ranges::equal(one->levels, sizes, {}, &std::span<const peaks::Block>::size)) {
        return not_cached();
      }
      for (const std::span<const peaks::Block> level : one->levels) {
        if (auto done = write_all(fd, level.data(), level.size_bytes()); !done) return done;
      }
    }
    return {};
  });
}

// A nameless temporary file in the opened `folder`, or where the file
// system cannot make nameless ones, the folder writer's temporary, whose
// name is removed at once.
std::expected<int, std::string> nameless_file(const davud_anchored::Folder& folder) {
  const int fd = ::openat(folder.fd(), ".", O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
  if (fd >= 0) return fd;
  if (errno != EOPNOTSUPP && errno != EISDIR) return std::unexpected(sys_text(errno));
  auto named = folder.temporary("channel");
  if (!named) return std::unexpected(std::move(named.error()));
  const int kept = ::dup(named->fd());
  if (kept < 0) return std::unexpected(sys_text(errno));
  return kept;  // the temporary's name goes with it
}

// The overview of the `frames` samples in channel file `fd`, read through a
// mapping so that the samples stay in the page cache, and built into the
// same temporary past its samples (claimed first, so that a full disk fails
// here rather than on a write through the mapping): an hour's overview is
// about a hundred megabytes, which would otherwise be private memory while
// the cache is written, one for each cache made at the same time.
std::expected<peaks::Peaks, std::string> overview_of(int fd, std::uint64_t frames) {
  if (frames == 0) return peaks::Peaks::build({});
  const std::uint64_t sample_bytes = frames * sizeof(float);
  const long page_size = ::sysconf(_SC_PAGESIZE);
  const std::uint64_t page = page_size > 0 ? static_cast<std::uint64_t>(page_size) : 4096;
  const std::uint64_t overview_at = (sample_bytes + page - 1) / page * page;
  const std::uint64_t blocks = overview_blocks(frames);
  const auto bytes = static_cast<std::size_t>(overview_at + blocks * sizeof(peaks::Block));
  if (const int err = ::posix_fallocate(fd, static_cast<off_t>(overview_at),
                                        static_cast<off_t>(blocks * sizeof(peaks::Block)));
      err != 0) {
    return std::unexpected(sys_text(err));
  }
  void* data = ::mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
  if (data == MAP_FAILED) return std::unexpected(sys_text(errno));
  std::shared_ptr<void> region(data, [bytes](void* at) { ::munmap(at, bytes); });
  auto* first = reinterpret_cast<peaks::Block*>(static_cast<std::byte*>(data) + overview_at);
  auto built = peaks::build_into({static_cast<const float*>(data), static_cast<std::size_t>(frames)},
                                        {first, static_cast<std::size_t>(blocks)});
  if (!built) return std::unexpected(std::string("audio of this shape is not cached"));
  built->storage = std::move(region);
  return std::move(*built);
}

}  // namespace detail_cache

std::expected<void, std::string> store(const std::filesystem::path& path, const SourceStamp& stamp,
                                       std::uint32_t sample_rate, ChannelSpans channels,
                                       std::span<const peaks::Peaks> overview) {
  const std::uint64_t frames = channels.empty() ? 0 : channels.front().size();
  const bool even = std::all_of(channels.begin(), channels.end(), [&](auto c) { return c.size() == frames; });
  if (!even || overview.size() != channels.size()) return detail_cache::not_cached();
  const auto write_samples = [&](int fd) -> std::expected<void, std::string> {
    for (const std::span<const float> channel : channels) {
      if (auto done = detail_cache::write_all(fd, channel.data(), channel.size_bytes()); !done) return done;
    }
    return {};
  };
  return detail_cache::write_cache(path, stamp, sample_rate, channels.size(), frames, write_samples,
                                   [&](std::size_t c) -> std::expected<peaks::Peaks, std::string> { return overview[c]; });
}

std::expected<Builder, std::string> Builder::begin(const std::filesystem::path& folder, std::size_t channels) {
  if (channels == 0) return std::unexpected(std::string("audio of this shape is not cached"));
  // The folder is the caches' own, as write_through_temporary opens it.
  auto opened = davud_anchored::own_folder(folder, 2);
  if (!opened) return std::unexpected(std::move(opened.error()));
  Builder builder{std::vector<int>{}};
  for (std::size_t c = 0; c < channels; ++c) {
    auto file = detail_cache::nameless_file(*opened);
    if (!file) return std::unexpected(file.error());
    builder.files_.push_back(*file);
  }
  return builder;
}

Builder::Builder(Builder&& other) noexcept : files_(std::move(other.files_)), frames_(other.frames_) {
  other.files_.clear();
}

Builder::~Builder() {
  for (const int fd : files_) ::close(fd);
}

std::expected<void, std::string> Builder::append(ChannelSpans block) {
  const std::size_t frames = block.empty() ? 0 : block.front().size();
  if (block.size() != files_.size() ||
      !std::all_of(block.begin(), block.end(), [&](auto c) { return c.size() == frames; })) {
    return std::unexpected(std::string("audio of this shape is not cached"));
  }
  for (std::size_t c = 0; c < files_.size(); ++c) {
    if (auto done = detail_cache::write_all(files_[c], block[c].data(), block[c].size_bytes()); !done) return done;
  }
  frames_ += frames;
  return {};
}

std::expected<void, std::string> Builder::finish(const std::filesystem::path& path, const SourceStamp& stamp,
                                                 std::uint32_t sample_rate) {
  const auto write_samples = [&](int fd) -> std::expected<void, std::string> {
    for (const int channel : files_) {
      if (auto done = detail_cache::copy_file(channel, fd, frames_ * sizeof(float)); !done) return done;
    }
    return {};
  };
  return detail_cache::write_cache(path, stamp, sample_rate, files_.size(), frames_, write_samples,
                                   [&](std::size_t c) { return detail_cache::overview_of(files_[c], frames_); });
}

}  // namespace davud_audio_io::decoded_cache
