/*
 * Builds, opens and rebinds an index kept beside a 32-bit float WAV, so that its samples can be
 * used straight from a mapping, with peaks for drawing and CRC32C checks for every stretch.
 * Building runs one way: the WAV's chunks give a layout, the samples are read once for level 0 and
 * their checks, the upper levels are made from level 0, and the header and checks are written
 * before the temporary is committed. Opening maps the index, recomputes its layout from channels
 * and frames, compares stamps with the WAV and hands out spans into both mappings. Writer produces
 * WAV and index together, while copy_for and follow rewrite only the header for a WAV whose
 * samples are already indexed. The header's stamps tie all this together: one of the WAV itself,
 * one of the file its audio came from.
 */
#include "davud/audio-io/float_wav_index.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <optional>
#include <system_error>
#include <utility>

#include "davud/anchored/descriptor.h"
#include "davud/anchored/folder.h"
#include "davud/audio-io/decoded_cache_folder.h"
#include "davud/audio-io/wav.h"
#include "stretch_check.h"

namespace davud_audio_io::float_wav_index {
namespace {

using decoded_cache::Refusal;
using decoded_cache::SourceStamp;

constexpr std::array<char, 8> kMagic = {'D', 'A', 'V', 'U', 'D', 'I', 'D', 'X'};
// Readers refuse any other number as damaged, so a change to Header, to the order of the parts or
// to the block format needs a new one.
constexpr std::uint32_t kVersion = 1;
// Being a multiple of 16, this keeps the blocks that follow aligned in a page-aligned mapping, and
// the 32-bit checks after them too.
constexpr std::uint64_t kOverviewAt = 256;       // the header's room
constexpr std::uint64_t kOverviewCheckBytes = 16384;  // as a cache checks its overview
// A whole number of check stretches, and it must be a whole number of overview blocks too:
// LevelZero finds a piece's place by dividing its first frame by the block length.
constexpr std::uint64_t kPieceFrames = kCheckFrames * 32;  // what one read takes in
constexpr std::uint32_t kFormatFloat = 3;
constexpr std::uint32_t kFormatExtensible = 0xFFFE;
constexpr std::size_t kHeadBytes = 65536;  // where the chunks before the samples must end

// The index as it lies at the start of its file, in the machine's byte order.
struct Header {
  std::array<char, 8> magic{};
  std::uint32_t version = 0;
  std::uint32_t channels = 0;
  std::uint64_t frames = 0;
  std::uint32_t sample_rate = 0;
  // Fills the four bytes before the 64-bit data_at, which would otherwise be padding.
  std::uint32_t unused = 0;
  // Byte offset of the first sample in the WAV, not in the index.
  std::uint64_t data_at = 0;
  SourceStamp wav;        // the file indexed, as it was
  // The same stamp as `wav` when the WAV holds its own audio; opening without a made_from depends
  // on that.
  SourceStamp made_from;  // the file its audio was decoded from
  // This and the next two repeat what index_layout derives from channels and frames. Readers
  // compute them again and refuse an index where they differ, so a damaged offset is not followed.
  std::uint64_t overview_at = 0;
  std::uint64_t checks_at = 0;
  std::uint64_t file_bytes = 0;
};
// The overview begins at kOverviewAt, so a longer header would be written over the first channel's
// blocks.
static_assert(sizeof(Header) <= kOverviewAt);
// Blocks are stored as they lie in memory and cast back from the mapping, so their size is part of
// the file format.
static_assert(sizeof(peaks::Block) == 16);

std::string sys_text(int err) { return std::error_code(err, std::generic_category()).message(); }

// Little-endian whatever the machine: the bytes 22 56 (hex) give 0x5622, or 22050. Nothing here
// checks the range; the caller must know that at + 1 lies inside `bytes`.
std::uint32_t u16_at(std::span<const std::byte> bytes, std::size_t at) {
  return std::to_integer<std::uint32_t>(bytes[at]) | std::to_integer<std::uint32_t>(bytes[at + 1]) << 8;
}
std::uint32_t u32_at(std::span<const std::byte> bytes, std::size_t at) { return u16_at(bytes, at) | u16_at(bytes, at + 2) << 16; }
std::uint64_t u64_at(std::span<const std::byte> bytes, std::size_t at) {
  return std::uint64_t{u32_at(bytes, at)} | std::uint64_t{u32_at(bytes, at + 4)} << 32;
}
// Compares exactly four bytes, so `id` must have four characters, as in "fmt " with its space, and
// `bytes` must reach at + 4.
bool id_at(std::span<const std::byte> bytes, std::size_t at, std::string_view id) {
  return std::memcmp(bytes.data() + at, id.data(), 4) == 0;
}

// Both times become one count of nanoseconds, so 2 s and 5 ns is 2,000,000,005. Every stamp of a
// WAV that is stored or compared here is made this way.
SourceStamp stamp_from(const struct stat& st) {
  return SourceStamp{.size = static_cast<std::uint64_t>(st.st_size),
                     .mtime_ns = st.st_mtim.tv_sec * 1'000'000'000LL + st.st_mtim.tv_nsec,
                     .ctime_ns = st.st_ctim.tv_sec * 1'000'000'000LL + st.st_ctim.tv_nsec,
                     .inode = static_cast<std::uint64_t>(st.st_ino),
                     .device = static_cast<std::uint64_t>(st.st_dev)};
}

// Where the overview and the checks lie in an index, and its length.
struct IndexLayout {
  std::uint64_t overview_bytes = 0;  // per channel
  std::uint64_t checks_at = 0;
  std::uint64_t sample_checks = 0;
  std::uint64_t overview_checks = 0;  // per channel
  std::uint64_t file_bytes = 0;
};

// The single source of the index's geometry, for writing and reading alike. With two channels of
// 1,600 overview bytes each, the checks begin at 256 + 3,200 = 3,456; three sample checks and one
// overview check per channel end the file at 3,456 + 5 * 4 = 3,476.
std::optional<IndexLayout> index_layout(std::uint64_t channels, std::uint64_t frames) {
  constexpr std::uint64_t kMaxFrames = std::uint64_t{1} << 44;
  // The limits also keep later products within 64 bits: 2^44 frames of 65,535 channels at four
  // bytes each stay below 2^62 bytes.
  if (channels == 0 || channels > 65'535 || frames > kMaxFrames) return std::nullopt;
  IndexLayout layout;
  // Levels lie one after another without gaps, level 0 first; upper_levels and in_place_of walk
  // them by the same sizes.
  for (const std::size_t size : peaks::Peaks::level_sizes(frames)) layout.overview_bytes += size * sizeof(peaks::Block);
  layout.checks_at = kOverviewAt + channels * layout.overview_bytes;
  layout.sample_checks = stretch_check::count(frames, kCheckFrames);
  layout.overview_checks = stretch_check::count(layout.overview_bytes, kOverviewCheckBytes);
  layout.file_bytes = layout.checks_at + (layout.sample_checks + channels * layout.overview_checks) * sizeof(std::uint32_t);
  return layout;
}

// Writes at an explicit offset, so the parts of the index can be written in whatever order they
// are ready.
std::expected<void, std::string> pwrite_all(int fd, const void* data, std::size_t bytes, std::uint64_t at) {
  const std::error_code error = davud_anchored::write_all(fd, {static_cast<const char*>(data), bytes}, at);
  if (error) return std::unexpected(error.message());
  return {};
}

// Reads exactly `bytes` bytes at `at`; fewer only where the file ends.
std::expected<std::size_t, std::string> pread_full(int fd, void* data, std::size_t bytes, std::uint64_t at) {
  auto* to = static_cast<char*>(data);
  std::size_t got = 0;
  while (got < bytes) {
    // One read may return less than asked, so each round asks for the rest, from where the last
    // one ended.
    const ssize_t n = ::pread(fd, to + got, bytes - got, static_cast<off_t>(at + got));
    // A signal arrived before anything was read; nothing is lost by asking again.
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return std::unexpected(sys_text(errno));
    // The end of the file is no error here: callers compare the count returned with what they
    // asked for and word the failure themselves.
    if (n == 0) break;
    got += static_cast<std::size_t>(n);
  }
  return got;
}

// The file at `path` opened for reading when it may be read in place: a
// regular file of the user's that no one else may write.
std::expected<davud_anchored::Descriptor, std::string> open_wav(const std::filesystem::path& path, struct stat& st) {
  // A symbolic link as the last part of the path is refused. The tests below use fstat on the open
  // descriptor, so they judge the very file that will be read, even if the path is replaced
  // meanwhile.
  davud_anchored::Descriptor file(::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC));
  if (!file) return std::unexpected(sys_text(errno));
  if (::fstat(file.get(), &st) != 0) return std::unexpected(sys_text(errno));
  if (!S_ISREG(st.st_mode)) return std::unexpected(std::string("not a regular file"));
  // Mode 0644 passes and 0664 does not: others may read the file, but only the user may be able to
  // change it.
  if (st.st_uid != ::geteuid() || (st.st_mode & (S_IWGRP | S_IWOTH)) != 0) {
    return std::unexpected(std::string(decoded_cache::kNotPrivate));
  }
  return file;
}

// Each channel's overview of one piece of interleaved samples starting at
// frame `first` (a whole number of blocks in), written where it stays in
// the index: the blocks a whole build makes, whatever the pieces.
class LevelZero {
 public:
  LevelZero(int fd, std::size_t channels, std::uint64_t overview_bytes)
      : fd_(fd), channels_(channels), overview_bytes_(overview_bytes), channel_(kPieceFrames),
        blocks_(kPieceFrames / peaks::BLOCK_SAMPLES) {}

  // Takes at most kPieceFrames frames, since the two buffers are that long and are reused for
  // every channel and piece. Each channel is picked out of the interleaved samples, reduced to
  // blocks and written to its own part of the index.
  std::expected<void, std::string> piece(std::span<const float> interleaved, std::uint64_t first) {
    const std::size_t frames = interleaved.size() / channels_;
    // Rounded up, so that a last piece ending inside a block still gets one for its remainder. Any
    // earlier piece has to end on a block's boundary, or the next would not continue where it
    // stopped.
    const std::size_t blocks = (frames + peaks::BLOCK_SAMPLES - 1) / peaks::BLOCK_SAMPLES;
    for (std::size_t c = 0; c < channels_; ++c) {
      for (std::size_t f = 0; f < frames; ++f) channel_[f] = interleaved[f * channels_ + c];
      const std::span<peaks::Block> out(blocks_.data(), blocks);
      peaks::Peaks::level0_blocks(std::span<const float>(channel_.data(), frames), 0, out);
      // For channel 1 with 1,600 overview bytes per channel, a piece starting three blocks in goes
      // to 256 + 1,600 + 3 * 16 = 1,904.
      const std::uint64_t at = kOverviewAt + c * overview_bytes_ + first / peaks::BLOCK_SAMPLES * sizeof(peaks::Block);
      if (auto put = pwrite_all(fd_, out.data(), out.size_bytes(), at); !put) return put;
    }
    return {};
  }

 private:
  int fd_;
  std::size_t channels_;
  std::uint64_t overview_bytes_;
  std::vector<float> channel_;
  std::vector<peaks::Block> blocks_;
};

// The levels above level 0 of every channel's overview, each made from the
// one below as it lies in the index (seen through `base`, a mapping of it),
// then the checks of each channel's whole overview.
std::expected<std::vector<std::uint32_t>, std::string> upper_levels(int fd, const std::byte* base,
                                                                    std::size_t channels, std::uint64_t frames,
                                                                    const IndexLayout& layout) {
  const std::vector<std::size_t> sizes = peaks::Peaks::level_sizes(frames);
  constexpr std::size_t kPiece = 4096;
  std::vector<peaks::Block> piece(kPiece);
  std::vector<std::uint32_t> checks;
  for (std::size_t c = 0; c < channels; ++c) {
    const std::uint64_t channel_at = kOverviewAt + c * layout.overview_bytes;
    std::uint64_t level_at = channel_at;
    for (std::size_t l = 1; l < sizes.size(); ++l) {
      const std::span<const peaks::Block> below(reinterpret_cast<const peaks::Block*>(base + level_at), sizes[l - 1]);
      // `below` was taken before this step: level_at now moves from the level being read to the
      // one being written. A level is finished before the next is made from it.
      level_at += sizes[l - 1] * sizeof(peaks::Block);
      for (std::size_t first = 0; first < sizes[l]; first += kPiece) {
        // The last piece of a level is shorter: 5,000 blocks are made as 4,096 and then 904.
        const std::span<peaks::Block> out(piece.data(), std::min(kPiece, sizes[l] - first));
        peaks::Peaks::upper_blocks(below, first, out);
        if (auto put = pwrite_all(fd, out.data(), out.size_bytes(), level_at + first * sizeof(peaks::Block)); !put) {
          return std::unexpected(put.error());
        }
      }
    }
    stretch_check::Checker checker(kOverviewCheckBytes);
    // Fed only after the channel's last level is written, since the checks run over the stored
    // bytes of all its levels.
    checker.feed({base + channel_at, static_cast<std::size_t>(layout.overview_bytes)});
    const std::vector<std::uint32_t> made = checker.finish();
    checks.insert(checks.end(), made.begin(), made.end());
  }
  return checks;
}

// Writes the index of the WAV open at `wav_fd` (with `wav_stat`, laid out as
// `layout`) to `index`. `sample_checks`, when given, are the checks of the
// samples made as they were written; otherwise they are made as the samples
// are read.
std::expected<void, std::string> write_index(const std::filesystem::path& index, int wav_fd, const struct stat& wav_stat,
                                             const Layout& wav, const SourceStamp& made_from,
                                             std::optional<std::vector<std::uint32_t>> sample_checks) {
  const auto layout = index_layout(wav.channels, wav.frames);
  if (!layout) return std::unexpected(std::string("audio of this shape is not indexed"));
  auto folder = decoded_cache::private_folder(index.parent_path());
  if (!folder) return std::unexpected(std::move(folder.error()));
  auto temporary = folder->temporary(index.filename().string());
  if (!temporary) return std::unexpected(std::move(temporary.error()));
  const int fd = temporary->fd();
  if (::fchmod(fd, 0600) != 0) return std::unexpected(sys_text(errno));
  // The full length is set first because the parts are written out of order, and because touching
  // a mapping beyond a file's end would raise SIGBUS.
  if (::ftruncate(fd, static_cast<off_t>(layout->file_bytes)) != 0) return std::unexpected(sys_text(errno));
  // Reserves the space now, so that a full disk shows here and not in the middle of the work.
  // posix_fallocate returns its error instead of setting errno; the two codes let through come
  // from file systems that cannot reserve, where the writes are left to find out.
  if (const int err = ::posix_fallocate(fd, 0, static_cast<off_t>(layout->file_bytes));
      err != 0 && err != EOPNOTSUPP && err != EINVAL) {
    return std::unexpected(sys_text(err));
  }
  // The samples, front to back in large reads, the kernel told to read ahead.
  (void)::posix_fadvise(wav_fd, static_cast<off_t>(wav.data_at), 0, POSIX_FADV_SEQUENTIAL);
  const std::size_t channels = wav.channels;
  std::vector<float> piece(kPieceFrames * channels);
  LevelZero level0(fd, channels, layout->overview_bytes);
  stretch_check::Checker checker(kCheckFrames * channels * sizeof(float));
  // Each piece starts on a multiple of kPieceFrames, and only the last can be shorter, as
  // LevelZero needs.
  for (std::uint64_t first = 0; first < wav.frames; first += kPieceFrames) {
    const std::uint64_t frames = std::min(kPieceFrames, wav.frames - first);
    const std::size_t bytes = static_cast<std::size_t>(frames * channels * sizeof(float));
    auto got = pread_full(wav_fd, piece.data(), bytes, wav.data_at + first * channels * sizeof(float));
    if (!got) return std::unexpected(got.error());
    // pread_full stops early only at the file's end, so a smaller count means that the file shrank
    // after its layout was read.
    if (*got != bytes) return std::unexpected(std::string("the file was cut short while it was read"));
    const std::span<const float> samples(piece.data(), static_cast<std::size_t>(frames * channels));
    // Checks that came with the call cover the same samples already; the pass is then needed for
    // the overview alone.
    if (!sample_checks) checker.feed(std::as_bytes(samples));
    if (auto put = level0.piece(samples, first); !put) return put;
  }
  // Pages of a file the kernel keeps for no one are let go as they are used.
  (void)::posix_fadvise(wav_fd, 0, 0, POSIX_FADV_NORMAL);
  struct stat after {};
  if (::fstat(wav_fd, &after) != 0) return std::unexpected(sys_text(errno));
  // Overview and checks could otherwise mix old and new samples under a stamp that fits neither.
  // The comparison comes after the last read, so that it covers all of them.
  if (stamp_from(after) != stamp_from(wav_stat)) return std::unexpected(std::string("the file changed while it was read"));
  std::vector<std::uint32_t> samples_checked = sample_checks ? std::move(*sample_checks) : checker.finish();
  // The layout left room for exactly this many, and the overview's checks are placed right behind
  // them; another count would put those where readers do not look.
  if (samples_checked.size() != layout->sample_checks) return std::unexpected(std::string("the checks do not fit the file"));

  // The length is at least the header's 256 bytes, so even a WAV without frames gives a mapping
  // that is not empty.
  void* mapped = ::mmap(nullptr, layout->file_bytes, PROT_READ, MAP_SHARED, fd, 0);
  if (mapped == MAP_FAILED) {
    // A temporary opened for writing only is read through a descriptor of its own.
    const std::string again = "/proc/self/fd/" + std::to_string(fd);
    davud_anchored::Descriptor reader(::open(again.c_str(), O_RDONLY | O_CLOEXEC));
    if (!reader) return std::unexpected(sys_text(errno));
    // The mapping holds on to the file by itself, so it stays valid when `reader` closes at the
    // end of this block.
    mapped = ::mmap(nullptr, layout->file_bytes, PROT_READ, MAP_SHARED, reader.get(), 0);
    if (mapped == MAP_FAILED) return std::unexpected(sys_text(errno));
  }
  // The result is looked at only after the unmapping below, so the mapping is released on failure
  // too.
  auto overview_checks = upper_levels(fd, static_cast<const std::byte*>(mapped), channels, wav.frames, *layout);
  ::munmap(mapped, layout->file_bytes);
  if (!overview_checks) return std::unexpected(overview_checks.error());

  Header header;
  header.magic = kMagic;
  header.version = kVersion;
  header.channels = wav.channels;
  header.frames = wav.frames;
  header.sample_rate = wav.sample_rate;
  header.data_at = wav.data_at;
  // The stamp from before the reading, which the comparison above found equal to the one after it.
  header.wav = stamp_from(wav_stat);
  header.made_from = made_from;
  header.overview_at = kOverviewAt;
  header.checks_at = layout->checks_at;
  header.file_bytes = layout->file_bytes;
  if (auto put = pwrite_all(fd, &header, sizeof header, 0); !put) return put;
  if (auto put = pwrite_all(fd, samples_checked.data(), samples_checked.size() * sizeof(std::uint32_t), layout->checks_at);
      !put) {
    return put;
  }
  if (auto put = pwrite_all(fd, overview_checks->data(), overview_checks->size() * sizeof(std::uint32_t),
                            layout->checks_at + samples_checked.size() * sizeof(std::uint32_t));
      !put) {
    return put;
  }
  // Last of all, once header, overview and checks are in the temporary.
  return temporary->commit();
}

// Reads at most kHeadBytes from the start, or the whole file if it is shorter, and leaves the
// parsing to layout_of. The file's full length goes along, since the samples may reach far beyond
// the bytes read.
std::expected<Layout, std::string> layout_at(int fd, std::uint64_t file_bytes) {
  std::vector<std::byte> head(static_cast<std::size_t>(std::min<std::uint64_t>(kHeadBytes, file_bytes)));
  auto got = pread_full(fd, head.data(), head.size(), 0);
  if (!got) return std::unexpected(got.error());
  head.resize(*got);
  return layout_of(head, file_bytes);
}

std::expected<std::shared_ptr<const decoded_cache::Mapping>, Refusal> map(const std::filesystem::path& path,
                                                                            decoded_cache::Mapping::Readers readers) {
  std::error_code error;
  // symlink_status looks at the name itself, so a link that leads nowhere is not reported as
  // missing but goes on to Mapping::open.
  if (!std::filesystem::exists(std::filesystem::symlink_status(path, error))) return std::unexpected(Refusal::Missing);
  auto mapping = decoded_cache::Mapping::open(path, readers);
  if (!mapping) {
    // Mapping::open explains itself in words; this one text is told apart because callers get a
    // refusal of its own for it.
    return std::unexpected(mapping.error() == decoded_cache::kNotPrivate ? Refusal::NotPrivate : Refusal::Damaged);
  }
  return std::move(*mapping);
}

// The header of the index at `index`, opened with `flags`, when it is an
// index of the user's own that no one else may write and its header fits
// the file's length; why not otherwise.
struct OpenIndex {
  davud_anchored::Descriptor file;
  Header header;
  struct stat st {};
};

// Reads the header with plain reads and maps nothing, which is enough for callers that do not need
// the overview. `flags` is the access mode; follow passes O_RDWR to rewrite the header through the
// same descriptor. The stat is kept so that it can later tell whether the name still leads to this
// file.
std::expected<OpenIndex, Refusal> open_index(const std::filesystem::path& index, int flags) {
  OpenIndex found{davud_anchored::Descriptor(::open(index.c_str(), flags | O_NOFOLLOW | O_CLOEXEC)), {}, {}};
  if (!found.file) return std::unexpected(errno == ENOENT || errno == ENOTDIR ? Refusal::Missing : Refusal::Damaged);
  if (::fstat(found.file.get(), &found.st) != 0 || !S_ISREG(found.st.st_mode)) return std::unexpected(Refusal::Damaged);
  if (found.st.st_uid != ::geteuid() || (found.st.st_mode & (S_IWGRP | S_IWOTH)) != 0) {
    return std::unexpected(Refusal::NotPrivate);
  }
  auto got = pread_full(found.file.get(), &found.header, sizeof found.header, 0);
  if (!got || *got != sizeof found.header) return std::unexpected(Refusal::Damaged);
  const Header& header = found.header;
  // Worked out from the header's own channels and frames, then held against its offsets and the
  // real length. Zero channels give no layout, so they are refused as well.
  const auto layout = index_layout(header.channels, header.frames);
  if (header.magic != kMagic || header.version != kVersion || !layout || header.overview_at != kOverviewAt ||
      header.checks_at != layout->checks_at || header.file_bytes != layout->file_bytes ||
      static_cast<std::uint64_t>(found.st.st_size) != layout->file_bytes) {
    return std::unexpected(Refusal::Damaged);
  }
  return found;
}

}  // namespace

// Clips at the end instead of failing: with 100 stereo frames, run(90, 20) gives 10 frames, which
// is 20 floats, and run(100, 1) gives none. Testing `first` beforehand keeps the subtraction from
// wrapping.
std::span<const float> Interleaved::run(std::uint64_t first, std::uint64_t count) const {
  if (first >= frames) return {};
  const std::uint64_t n = std::min(count, frames - first);
  return {data + first * channels, static_cast<std::size_t>(n * channels)};
}

// Walks the chunks from byte 12, each an id, a 32-bit size and a body, until it meets the samples.
// In a plain file with a 16-byte format chunk, "fmt " is at 12 with its body at 20, "data" is at
// 36, and the samples start at 44. `head` need only hold the chunks before the samples;
// `file_bytes` is the length of the whole file.
std::expected<Layout, std::string> layout_of(std::span<const std::byte> head, std::uint64_t file_bytes) {
  if (head.size() < 12 || !(id_at(head, 0, "RIFF") || id_at(head, 0, "RF64")) || !id_at(head, 8, "WAVE")) {
    return std::unexpected(std::string("not a WAV file"));
  }
  const bool rf64 = id_at(head, 0, "RF64");
  std::optional<std::uint64_t> long_data;  // an RF64 file's data size, from its ds64 chunk
  std::optional<Layout> format;
  for (std::size_t at = 12; at + 8 <= head.size();) {
    const std::uint64_t size = u32_at(head, at + 4);
    const std::size_t body = at + 8;
    if (id_at(head, at, "ds64") && rf64 && size >= 16 && body + 16 <= head.size()) {
      // The chunk opens with the 64-bit size of the whole file; the size of the data follows eight
      // bytes in.
      long_data = u64_at(head, body + 8);
    } else if (id_at(head, at, "fmt ") && size >= 16 && body + 16 <= head.size()) {
      const std::uint32_t tag = u16_at(head, body);
      const std::uint32_t bits = u16_at(head, body + 14);
      // An extensible format names its real sample type in the first two bytes of the subformat,
      // 24 bytes into the body.
      const bool extensible_float = tag == kFormatExtensible && size >= 40 && body + 26 <= head.size() &&
                                    u16_at(head, body + 24) == kFormatFloat;
      if ((tag != kFormatFloat && !extensible_float) || bits != 32) {
        return std::unexpected(std::string("not a 32-bit float WAV file"));
      }
      Layout found;
      found.channels = u16_at(head, body + 2);
      found.sample_rate = u32_at(head, body + 4);
      // The frame size must be four bytes per channel, 8 for stereo, since samples are later
      // addressed by channel count alone with no padding between them.
      if (found.channels == 0 || found.sample_rate == 0 || u16_at(head, body + 12) != found.channels * 4) {
        return std::unexpected(std::string("a WAV file of no channels, rate or frame size"));
      }
      format = found;
    } else if (id_at(head, at, "data")) {
      if (!format) return std::unexpected(std::string("a WAV file whose samples come before their format"));
      // In an RF64 file a 32-bit size of all ones says that the real one is in the ds64 chunk. In
      // any other case the chunk's own size counts.
      const std::uint64_t bytes = rf64 && size == 0xFFFFFFFFu && long_data ? *long_data : size;
      Layout found = *format;
      found.data_at = body;
      // The samples are used in the mapping through a float pointer, which needs an address
      // divisible by four.
      if (found.data_at % sizeof(float) != 0) return std::unexpected(std::string("samples not on a float's boundary"));
      // data_at is compared first, so that the subtraction cannot wrap below zero. In a file of
      // 1,000 bytes with data_at 44, up to 956 bytes of samples are accepted.
      if (found.data_at > file_bytes || bytes > file_bytes - found.data_at) {
        return std::unexpected(std::string("a WAV file cut short"));
      }
      // Rounds down, so bytes short of a frame at the end are left out: 100 bytes of stereo are 12
      // frames with 4 bytes over.
      found.frames = bytes / (std::uint64_t{found.channels} * sizeof(float));
      return found;
    }
    // Chunks are padded to an even length, so one of 5 bytes takes 6. The step is capped at the
    // head's length, which is already enough to end the walk.
    at = body + static_cast<std::size_t>(std::min<std::uint64_t>(size + (size & 1), head.size()));
  }
  return std::unexpected(std::string("no samples found in the WAV file's first chunks"));
}

std::uint64_t InPlace::stretches() const { return stretch_check::count(samples.frames, kCheckFrames); }

// Checks interleaved samples that start on a stretch's boundary against one checksum per stretch.
// A number of checks that does not match the samples is a failure, so a short list cannot pass for
// a good one.
bool frames_intact(std::span<const float> frames, std::size_t channels, std::span<const std::uint32_t> checks) {
  // Testing for no channels first keeps the remainder from dividing by zero.
  if (channels == 0 || frames.size() % channels != 0) return false;
  const std::size_t stretch_floats = static_cast<std::size_t>(kCheckFrames) * channels;
  if (stretch_check::count(frames.size(), stretch_floats) != checks.size()) return false;
  // A few dozen stretches at a time, side by side.
  constexpr std::size_t kBatch = 48;
  std::array<std::span<const std::byte>, kBatch> pieces;
  std::array<std::uint32_t, kBatch> found{};
  for (std::size_t first = 0; first < checks.size(); first += kBatch) {
    // 100 checks are handled as 48, 48 and 4.
    const std::size_t n = std::min(kBatch, checks.size() - first);
    for (std::size_t i = 0; i < n; ++i) {
      const std::size_t at = (first + i) * stretch_floats;
      // Only the last stretch can be shorter, and its checksum was made over that shorter run too.
      pieces[i] = std::as_bytes(frames.subspan(at, std::min(stretch_floats, frames.size() - at)));
    }
    stretch_check::crc32c_each(std::span(pieces).first(n), std::span(found).first(n));
    if (!std::equal(found.begin(), found.begin() + static_cast<std::ptrdiff_t>(n), checks.begin() + static_cast<std::ptrdiff_t>(first))) {
      return false;
    }
  }
  return true;
}

// `first` counts stretches, not frames, while `frames` holds samples the caller has already read.
// Because those bytes are checked and not the mapping, the answer holds for the copy that will be
// used.
bool InPlace::samples_intact(std::uint64_t first, std::span<const float> frames) const {
  const std::size_t width = samples.channels;
  if (width == 0 || frames.size() % width != 0 || first > stretches()) return false;
  const std::uint64_t start = first * kCheckFrames;
  const std::uint64_t length = frames.size() / width;
  // The minimum turns a start beyond the end into no remaining frames instead of a wrapped, huge
  // number.
  if (length > samples.frames - std::min(samples.frames, start)) return false;
  // A stretch can be checked only in full. With audio of 2.5 stretches and `first` at 1, a length
  // of 1 or 1.5 stretches is accepted, but half a stretch is refused because it ends before the
  // audio does.
  if (length % kCheckFrames != 0 && start + length != samples.frames) return false;
  const std::uint64_t count = stretch_check::count(length, kCheckFrames);
  if (sample_checks.size() < first + count) return false;
  return frames_intact(frames, width, sample_checks.subspan(static_cast<std::size_t>(first), static_cast<std::size_t>(count)));
}

// Unlike samples_intact, this reads the samples through the mapping. At the audio's end run()
// gives a shorter stretch, just as it was when its checksum was made.
bool InPlace::stretch_intact(std::uint64_t stretch) const {
  if (stretch >= sample_checks.size()) return false;
  const std::span<const float> run = samples.run(stretch * kCheckFrames, kCheckFrames);
  return stretch_check::crc32c(std::as_bytes(run)) == sample_checks[stretch];
}

bool InPlace::overview_intact() const {
  // Read from the index by plain reads in large pieces, so that nothing of
  // it is mapped in for the check (a long project's overviews are hundreds
  // of megabytes, which page by page through the mapping took seconds).
  constexpr std::uint64_t kPiece = std::uint64_t{1} << 20;  // whole check stretches
  static_assert(kPiece % kOverviewCheckBytes == 0);
  std::vector<std::byte> piece;
  for (std::size_t c = 0; c < overviews.size(); ++c) {
    const std::span<const std::byte> overview = overviews[c];
    // Settles that every index into the checks below is in range.
    if (overview_checks[c].size() != stretch_check::count(overview.size(), kOverviewCheckBytes)) return false;
    if (index) index->will_need(overview);
    for (std::uint64_t at = 0; at < overview.size(); at += kPiece) {
      std::span<const std::byte> read = overview.subspan(at, std::min<std::uint64_t>(kPiece, overview.size() - at));
      piece.resize(read.size());
      // Where the index cannot be read, through the mapping, which tells lost pages.
      if (index && index->read(read, piece)) read = piece;
      for (std::uint64_t from = 0; from < read.size(); from += kOverviewCheckBytes) {
        const auto part = read.subspan(from, std::min<std::uint64_t>(kOverviewCheckBytes, read.size() - from));
        // The check's number counts from the start of the channel's overview: at 1 MiB plus 32,768
        // bytes it is 1,081,344 / 16,384 = 66.
        if (stretch_check::crc32c(part) != overview_checks[c][(at + from) / kOverviewCheckBytes]) return false;
      }
    }
  }
  return true;
}

namespace {

// Whether two stamps are of one file with the same length and modification time, whatever its change time.
bool same_content_stamp(const SourceStamp& a, const SourceStamp& b) {
  return a.device == b.device && a.inode == b.inode && a.size == b.size && a.mtime_ns == b.mtime_ns;
}

}  // namespace

std::expected<void, std::string> make(const std::filesystem::path& index, const std::filesystem::path& wav,
                                      std::uint32_t sample_rate) {
  // An empty stamp stands for audio that comes from the WAV itself; the other overload then
  // records the WAV's own stamp as made_from.
  return make(index, wav, decoded_cache::SourceStamp{}, sample_rate);
}

std::expected<void, std::string> make(const std::filesystem::path& index, const std::filesystem::path& wav,
                                      const decoded_cache::SourceStamp& made_from, std::uint32_t sample_rate) {
  struct stat st {};
  auto file = open_wav(wav, st);
  if (!file) return std::unexpected(std::move(file.error()));
  auto layout = layout_at(file->get(), static_cast<std::uint64_t>(st.st_size));
  if (!layout) return std::unexpected(std::move(layout.error()));
  // Nothing is resampled here, so the caller's rate has to be the file's exactly.
  if (layout->sample_rate != sample_rate) return std::unexpected(std::string("the file is at another sample rate"));
  return write_index(index, file->get(), st, *layout, made_from == SourceStamp{} ? stamp_from(st) : made_from,
                     std::nullopt);
}

std::expected<InPlace, decoded_cache::Refusal> open(const std::filesystem::path& index, const std::filesystem::path& wav,
                                                    std::uint32_t sample_rate) {
  return open(index, wav, decoded_cache::SourceStamp{}, sample_rate);
}

namespace {

// An index mapped, with its header and where its parts lie.
struct MappedIndex {
  std::shared_ptr<const decoded_cache::Mapping> mapping;
  Header header;
  IndexLayout layout;
};

// The index at `index` mapped, when it is whole and made at `sample_rate`.
std::expected<MappedIndex, Refusal> map_index(const std::filesystem::path& index, std::uint32_t sample_rate) {
  auto index_map = map(index, decoded_cache::Mapping::Readers::OwnerOnly);
  if (!index_map) return std::unexpected(index_map.error());
  const std::span<const std::byte> bytes = (*index_map)->bytes();
  Header header;
  if (bytes.size() < sizeof header) return std::unexpected(Refusal::Damaged);
  // Copied out, so that the tests and all later uses see the same values.
  std::memcpy(&header, bytes.data(), sizeof header);
  const auto layout = index_layout(header.channels, header.frames);
  if (header.magic != kMagic || header.version != kVersion || !layout || header.overview_at != kOverviewAt ||
      header.checks_at != layout->checks_at || header.file_bytes != layout->file_bytes ||
      bytes.size() != layout->file_bytes) {
    return std::unexpected(Refusal::Damaged);
  }
  // Such an index is whole but of no use at this rate, so it is called stale and not damaged.
  if (header.sample_rate != sample_rate) return std::unexpected(Refusal::Stale);
  return MappedIndex{std::move(*index_map), header, *layout};
}

// The audio `file` holds where `index` says its samples lie, with the
// overview and the checks of the index.
InPlace in_place_of(MappedIndex index, std::shared_ptr<const decoded_cache::Mapping> file) {
  const Header& header = index.header;
  const std::span<const std::byte> bytes = index.mapping->bytes();
  InPlace found;
  found.sample_rate = header.sample_rate;
  found.samples = Interleaved{reinterpret_cast<const float*>(file->bytes().data() + header.data_at), header.channels,
                              header.frames};
  const auto* blocks = reinterpret_cast<const peaks::Block*>(bytes.data() + kOverviewAt);
  const auto* checks = reinterpret_cast<const std::uint32_t*>(bytes.data() + index.layout.checks_at);
  found.sample_checks = {checks, static_cast<std::size_t>(index.layout.sample_checks)};
  const std::vector<std::size_t> sizes = peaks::Peaks::level_sizes(header.frames);
  for (std::uint32_t c = 0; c < header.channels; ++c) {
    // `blocks` stands at the start of channel c's overview here. The loop over the levels moves it
    // on by exactly overview_bytes, to where the next channel begins, so this line has to come
    // before that loop.
    found.overviews.emplace_back(reinterpret_cast<const std::byte*>(blocks), index.layout.overview_bytes);
    // The overviews' checks follow all the sample checks: with 10 of those and 3 per channel,
    // channel 1 starts at entry 13.
    found.overview_checks.emplace_back(checks + index.layout.sample_checks + c * index.layout.overview_checks,
                                       index.layout.overview_checks);
    peaks::Peaks overview;
    overview.len = header.frames;
    // The levels are only views, so each channel's peaks are given the mapping they point into.
    overview.storage = index.mapping;
    for (const std::size_t size : sizes) {
      overview.levels.emplace_back(blocks, size);
      blocks += size;
    }
    found.peaks.push_back(std::move(overview));
  }
  // Moving the pointers leaves the mapped bytes where they are, so the spans taken above stay
  // valid.
  found.file = std::move(file);
  found.index = std::move(index.mapping);
  return found;
}

}  // namespace

// Opens by what the index recorded and does not compare the WAV's present stamp. The recorded
// stamp is returned beside the audio, so that the caller can make that comparison.
std::expected<AsIndexed, decoded_cache::Refusal> open_as_indexed(const std::filesystem::path& index,
                                                                 const std::filesystem::path& wav,
                                                                 std::uint32_t sample_rate) {
  auto indexed = map_index(index, sample_rate);
  if (!indexed) return std::unexpected(indexed.error());
  const Header& header = indexed->header;
  // Only a file that holds its audio itself: a float copy of another file is
  // made again from that file instead.
  if (!same_content_stamp(header.made_from, header.wav)) return std::unexpected(Refusal::Stale);
  const std::uint64_t sample_bytes = header.frames * header.channels * sizeof(float);
  // Checked against the recorded size, since the WAV is not open yet. Comparing data_at first
  // keeps the subtraction from wrapping.
  if (header.data_at % sizeof(float) != 0 || header.data_at > header.wav.size ||
      header.wav.size - header.data_at < sample_bytes) {
    return std::unexpected(Refusal::Damaged);
  }
  std::error_code error;
  if (!std::filesystem::exists(std::filesystem::symlink_status(wav, error))) return std::unexpected(Refusal::Missing);
  // Asks only for the length up to the last sample, so a file that has grown since can still be
  // mapped.
  auto file = decoded_cache::Mapping::open_at_least(wav, decoded_cache::Mapping::Readers::AsTheyAre,
                                                    static_cast<std::size_t>(header.data_at + sample_bytes));
  if (!file) {
    return std::unexpected(file.error() == decoded_cache::kNotPrivate ? Refusal::NotPrivate : Refusal::Damaged);
  }
  // `header` refers into `indexed`, which the next line moves away, so the stamp is copied first.
  const SourceStamp was = header.wav;
  return AsIndexed{in_place_of(std::move(*indexed), std::move(*file)), was};
}

std::expected<InPlace, decoded_cache::Refusal> open(const std::filesystem::path& index, const std::filesystem::path& wav,
                                                    const decoded_cache::SourceStamp& made_from,
                                                    std::uint32_t sample_rate) {
  using Readers = decoded_cache::Mapping::Readers;
  auto indexed = map_index(index, sample_rate);
  if (!indexed) return std::unexpected(indexed.error());
  const Header& header = indexed->header;
  auto file = map(wav, Readers::AsTheyAre);
  if (!file) return std::unexpected(file.error());
  // The very file indexed, unchanged since: the same inode, length and
  // modification time. Its change time moves with every link made or
  // removed (an autosave or a save taking the file in), which changes no
  // sample; what changes one without touching the modification time is
  // found by the checks of every stretch read for use.
  struct stat st {};
  // Taken after the mapping and compared with the mapped file's inode and device. A file put under
  // this name in between is thus noticed, and the stamp does not vouch for a different mapping.
  if (::stat(wav.c_str(), &st) != 0) return std::unexpected(Refusal::Missing);
  const SourceStamp now = stamp_from(st);
  if (now.inode != (*file)->inode() || now.device != (*file)->device() || !same_content_stamp(now, header.wav)) {
    return std::unexpected(Refusal::Stale);
  }
  // Without a made_from, the index must say that the WAV is its own source, and the change time is
  // left out of that comparison. A given stamp has to equal the recorded one.
  if (made_from == SourceStamp{} ? !same_content_stamp(header.made_from, now) : header.made_from != made_from) {
    return std::unexpected(Refusal::Stale);
  }
  const std::uint64_t sample_bytes = header.frames * header.channels * sizeof(float);
  // A file too short for data_at is refused before the subtraction, which would otherwise wrap to
  // a huge length.
  if ((*file)->bytes().size() < header.data_at || (*file)->bytes().size() - header.data_at < sample_bytes ||
      header.data_at % sizeof(float) != 0) {
    return std::unexpected(Refusal::Damaged);
  }
  return in_place_of(std::move(*indexed), std::move(*file));
}

// The WAV's temporary while it is written: its header's room, then the
// samples interleaved as they come.
struct Writer::Writing {
  davud_anchored::Temporary temporary;
  // Leads to the same file whatever happens to its name, so finish can read the samples back after
  // the commit.
  davud_anchored::Descriptor reader;  // the temporary opened again for reading
  std::filesystem::path path;
  std::size_t channels = 0;
  std::uint32_t sample_rate = 0;
  // Counts only frames that are fully written; the next block's place is worked out from it.
  std::uint64_t frames = 0;
  std::uint64_t data_at = 0;
  std::vector<float> interleaved;
  // Gathers the samples' checks as they are written, in stretches of kCheckFrames frames however
  // long the appended blocks are.
  stretch_check::Checker checker;

  Writing(davud_anchored::Temporary made, std::size_t channel_count)
      : temporary(std::move(made)), channels(channel_count), checker(kCheckFrames * channel_count * sizeof(float)) {}
};

Writer::Writer(std::unique_ptr<Writing> writing) : writing_(std::move(writing)) {}
// Defined here, as is the destructor, because the unique_ptr can destroy a Writing only where that
// type is complete.
Writer::Writer(Writer&& other) noexcept = default;
Writer::~Writer() = default;

// A Writer that was moved from has no Writing and reports zero. append and finish do not test for
// this, so they need a Writer that still holds one.
std::uint64_t Writer::frames() const { return writing_ ? writing_->frames : 0; }

std::expected<Writer, std::string> Writer::begin(const std::filesystem::path& wav, std::size_t channels,
                                                 std::uint32_t sample_rate) {
  // The length is not known yet, so this header is for zero frames; it tells how much room to
  // leave before the samples.
  auto header = wav_float_header(channels, sample_rate, 0);
  if (!header) return std::unexpected(header.error().display());
  auto folder = decoded_cache::private_folder(wav.parent_path());
  if (!folder) return std::unexpected(std::move(folder.error()));
  auto temporary = folder->temporary(wav.filename().string());
  if (!temporary) return std::unexpected(std::move(temporary.error()));
  if (::fchmod(temporary->fd(), 0600) != 0) return std::unexpected(sys_text(errno));
  auto writing = std::make_unique<Writing>(std::move(*temporary), channels);
  const std::string again = "/proc/self/fd/" + std::to_string(writing->temporary.fd());
  // Opening the descriptor's entry in /proc gives a separate descriptor for reading, which does
  // not depend on how the temporary was opened.
  writing->reader = davud_anchored::Descriptor(::open(again.c_str(), O_RDONLY | O_CLOEXEC));
  if (!writing->reader) return std::unexpected(sys_text(errno));
  writing->path = wav;
  writing->sample_rate = sample_rate;
  writing->data_at = header->size();
  // The header is written again once the length is known; it keeps its size.
  if (auto put = pwrite_all(writing->temporary.fd(), header->data(), header->size(), 0); !put) {
    return std::unexpected(put.error());
  }
  return Writer(std::move(writing));
}

std::expected<void, std::string> Writer::append(ChannelSpans block) {
  Writing& w = *writing_;
  const std::optional<std::size_t> even = even_block(block, w.channels);
  if (!even) return std::unexpected(std::string("audio of this shape is not indexed"));
  const std::size_t frames = *even;
  w.interleaved.resize(frames * w.channels);
  for (std::size_t c = 0; c < w.channels; ++c) {
    const std::span<const float> channel = block[c];
    // In stereo, frame 2 of channel 1 lands at 2 * 2 + 1 = 5.
    for (std::size_t f = 0; f < frames; ++f) w.interleaved[f * w.channels + c] = channel[f];
  }
  const std::span<const std::byte> bytes = std::as_bytes(std::span<const float>(w.interleaved));
  // With 100 stereo frames already written, this block goes 800 bytes behind data_at.
  if (auto put = pwrite_all(w.temporary.fd(), bytes.data(), bytes.size(), w.data_at + w.frames * w.channels * sizeof(float));
      !put) {
    return put;
  }
  // Checks and count move on only after the write succeeded. If it failed, both still describe the
  // frames before this block, and another append would write to the same place.
  w.checker.feed(bytes);
  w.frames += frames;
  return {};
}

std::expected<void, std::string> Writer::finish(const std::filesystem::path& index,
                                                const decoded_cache::SourceStamp& made_from) {
  Writing& w = *writing_;
  auto header = wav_float_header(w.channels, w.sample_rate, w.frames);
  if (!header) return std::unexpected(header.error().display());
  // The samples already lie at data_at; a longer header would overwrite the first of them, and a
  // shorter one would leave a gap.
  if (header->size() != w.data_at) return std::unexpected(std::string("the header changed its size"));
  if (auto put = pwrite_all(w.temporary.fd(), header->data(), header->size(), 0); !put) return put;
  // The index comes after the commit, so that the stamp it records is taken from the finished
  // file.
  if (auto committed = w.temporary.commit(); !committed) return committed;
  struct stat st {};
  // Gathered in one lambda so that a failure at any of its steps reaches the same cleanup below.
  auto indexed = [&]() -> std::expected<void, std::string> {
    if (::fstat(w.reader.get(), &st) != 0) return std::unexpected(sys_text(errno));
    const Layout layout{w.data_at, w.frames, static_cast<std::uint32_t>(w.channels), w.sample_rate};
    // The finished checks go along, so write_index reads the samples back only to make the
    // overview.
    return write_index(index, w.reader.get(), st, layout, made_from == SourceStamp{} ? stamp_from(st) : made_from,
                       w.checker.finish());
  }();
  if (!indexed) {
    // A file without its index is of no use to anyone: it goes too.
    struct stat now {};
    // The name is removed only while it still leads to the file written here; another file that
    // has taken it since is left alone.
    if (::lstat(w.path.c_str(), &now) == 0 && now.st_ino == st.st_ino && now.st_dev == st.st_dev) {
      ::unlink(w.path.c_str());
    }
  }
  return indexed;
}

// Answers from the index alone: the WAV is not looked at, so the stamp says what was recorded and
// not whether it still holds.
std::expected<decoded_cache::SourceStamp, decoded_cache::Refusal> made_from(const std::filesystem::path& index) {
  auto found = open_index(index, O_RDONLY);
  if (!found) return std::unexpected(found.error());
  return found->header.made_from;
}

// Gives a second WAV an index without building it anew, by copying one and replacing its header.
// Only the layout is compared, so the caller must know that the samples are the same; where they
// differ, the copied checks will not match them.
std::expected<void, std::string> copy_for(const std::filesystem::path& from, const std::filesystem::path& to,
                                          const std::filesystem::path& wav) {
  auto found = open_index(from, O_RDONLY);
  if (!found) return std::unexpected(std::string(decoded_cache::describe(found.error())));
  struct stat st {};
  auto file = open_wav(wav, st);
  if (!file) return std::unexpected(std::move(file.error()));
  const auto layout = layout_at(file->get(), static_cast<std::uint64_t>(st.st_size));
  if (!layout) return std::unexpected(std::move(layout.error()));
  const Header& was = found->header;
  if (layout->data_at != was.data_at || layout->frames != was.frames || layout->channels != was.channels ||
      layout->sample_rate != was.sample_rate) {
    return std::unexpected(std::string("the file is not laid out as the one indexed"));
  }
  // The paths are compared as they are written, so "a" and "./a" count as different folders.
  if (from.parent_path() != to.parent_path()) return std::unexpected(std::string("an index stays in its folder"));
  auto folder = decoded_cache::private_folder(to.parent_path());
  if (!folder) return std::unexpected(std::move(folder.error()));
  auto temporary = folder->temporary(to.filename().string());
  if (!temporary) return std::unexpected(std::move(temporary.error()));
  if (::fchmod(temporary->fd(), 0600) != 0) return std::unexpected(sys_text(errno));
  // The index's bytes in large pieces, then its header as the new file's.
  constexpr std::size_t kPiece = std::size_t{1} << 20;
  std::vector<std::byte> piece(kPiece);
  // An index of 2.5 MiB is copied as 1, 1 and 0.5 MiB. open_index found file_bytes equal to the
  // file's length, so a short read means that it changed since.
  for (std::uint64_t at = 0; at < was.file_bytes; at += kPiece) {
    const auto n = static_cast<std::size_t>(std::min<std::uint64_t>(kPiece, was.file_bytes - at));
    auto got = pread_full(found->file.get(), piece.data(), n, at);
    if (!got) return std::unexpected(got.error());
    if (*got != n) return std::unexpected(std::string("the index was cut short while it was read"));
    if (auto put = pwrite_all(temporary->fd(), piece.data(), n, at); !put) return put;
  }
  Header header = was;
  header.wav = stamp_from(st);
  // The new WAV counts as its own source, so the copy can be opened without a made_from. The
  // header must be written after the loop, which has just copied the old one to the same place.
  header.made_from = header.wav;
  if (auto put = pwrite_all(temporary->fd(), &header, sizeof header, 0); !put) return put;
  return temporary->commit();
}

// Keeps an index in step with a WAV that was renamed or linked, which moves its change time but no
// sample. With `from` equal to `to`, only the stamps are renewed.
std::expected<void, std::string> follow(const std::filesystem::path& from, const std::filesystem::path& to,
                                        const std::filesystem::path& wav) {
  auto found = open_index(from, O_RDWR);
  if (!found) return std::unexpected(std::string(decoded_cache::describe(found.error())));
  struct stat st {};
  auto file = open_wav(wav, st);
  if (!file) return std::unexpected(std::move(file.error()));
  const SourceStamp now = stamp_from(st);
  const SourceStamp& was = found->header.wav;
  // The change time is left out because it is what may have moved; a difference in the other four
  // means a different or rewritten file.
  if (now.device != was.device || now.inode != was.inode || now.size != was.size || now.mtime_ns != was.mtime_ns) {
    return std::unexpected(std::string("the file is not the one indexed"));
  }
  if (from.parent_path() != to.parent_path()) return std::unexpected(std::string("an index stays in its folder"));
  // Only the header changes: the overview and the checks stay where they lie
  // (and where any mapping of the index reads them). Should the rename not
  // follow, the index under its old name describes neither file and is made again.
  Header header = found->header;
  header.wav = now;
  // Whatever source was recorded before is replaced: from now on the WAV stands for itself.
  header.made_from = now;
  if (auto put = pwrite_all(found->file.get(), &header, sizeof header, 0); !put) return put;
  struct stat named {};
  // rename works on names and not on the open descriptor, so the name must still lead to the index
  // whose header was just rewritten; otherwise a different file would be moved.
  if (::lstat(from.c_str(), &named) != 0 || named.st_ino != found->st.st_ino || named.st_dev != found->st.st_dev) {
    return std::unexpected(std::string("the index was replaced while it was followed"));
  }
  // An index already at `to` is replaced in one step, and mappings of the moved one stay valid,
  // since only its name changes.
  if (from != to && ::rename(from.c_str(), to.c_str()) != 0) return std::unexpected(sys_text(errno));
  return {};
}

}  // namespace davud_audio_io::float_wav_index
