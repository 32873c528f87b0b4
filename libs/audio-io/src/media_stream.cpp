/*
 * Delivers an audio file to a visitor as blocks of per-channel float samples, and reads lengths
 * from headers alone. A checked open comes first, then a temporary mapping lets the WAV and AIFF
 * parsers look for a plain PCM layout. If they find one, blocks are read straight from the
 * descriptor with bounded memory. Otherwise the whole file is loaded by path and goes to the
 * decoder. The visitor ends the stream by returning false, and the spans it receives should be
 * used only during the call.
 */
#include "davud/audio-io/media_stream.h"

#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <filesystem>
#include <new>
#include <optional>
#include <vector>

#include "davud/audio-io/aiff.h"
#include "davud/audio-io/decode.h"
#include "davud/audio-io/format.h"
#include "davud/audio-io/pcm.h"
#include "davud/audio-io/wav.h"
#include "media_open.h"

namespace davud_audio_io {
namespace {

constexpr std::size_t DEFAULT_BLOCK_FRAMES = 4096;
// Interleaved bytes read per block at most, so very wide frames stay bounded.
constexpr std::uint64_t MAX_BLOCK_BYTES = std::uint64_t{1} << 20;

// A read-only mapping of a whole file, used only to walk its headers: the
// samples are read with pread, so a file cut short while it is scanned ends
// the walk instead of faulting.
class Mapping {
 public:
  Mapping(int fd, std::uint64_t size) : size_(static_cast<std::size_t>(size)) {
    // mmap refuses a length of zero, so an empty file stays unmapped and valid() returns false, as
    // it does after a failed mapping.
    if (size_ == 0) return;
    void* at = ::mmap(nullptr, size_, PROT_READ, MAP_PRIVATE, fd, 0);
    if (at != MAP_FAILED) data_ = static_cast<const std::uint8_t*>(at);
  }
  Mapping(const Mapping&) = delete;
  Mapping& operator=(const Mapping&) = delete;
  ~Mapping() {
    if (data_ != nullptr) ::munmap(const_cast<std::uint8_t*>(data_), size_);
  }
  bool valid() const { return data_ != nullptr; }
  std::span<const std::uint8_t> bytes() const { return {data_, size_}; }

 private:
  const std::uint8_t* data_ = nullptr;
  std::size_t size_ = 0;
};

// The plain PCM layout a reader of ours found, if it found one.
std::optional<ParsedPcm> plain_pcm_of(const ParseResult& parsed) {
  if (!parsed) return std::nullopt;
  if (const auto* pcm_file = std::get_if<ParsedPcm>(&*parsed)) return *pcm_file;
  return std::nullopt;
}

// The file's plain PCM layout, when our own readers take it (as `decode` decides).
std::optional<ParsedPcm> parsed_pcm(std::span<const std::uint8_t> bytes, const std::string& path) {
  // Content wins over the name: the extension is consulted only when the leading bytes identify
  // nothing.
  std::optional<FileFormat> found = detect_by_magic(bytes, false);
  const std::string extension = std::filesystem::path(path).extension().string();
  // extension() keeps its dot, so ".wav" is passed on as "wav".
  if (!found && !extension.empty()) found = from_extension(std::string_view(extension).substr(1));
  const FileFormat format = found.value_or(FileFormat::Other);
  // The format may have come from the name alone, so the bytes must confirm it before the parser
  // runs.
  if (format == FileFormat::Wav && wav::is_wav(bytes)) return plain_pcm_of(wav::parse(bytes));
  if (format == FileFormat::Aiff && aiff::is_aiff(bytes)) return plain_pcm_of(aiff::parse(bytes));
  return std::nullopt;
}

// Reads up to `out.size()` bytes at `offset`: fewer only at the end of the file.
std::expected<std::size_t, AudioError> read_at(int fd, std::uint64_t offset, std::span<std::uint8_t> out) {
  std::size_t got = 0;
  while (got < out.size()) {
    // pread may return less than asked, so the loop goes on from offset + got. It leaves the
    // descriptor's file position alone.
    const ssize_t n = ::pread(fd, out.data() + got, out.size() - got, static_cast<off_t>(offset + got));
    if (n < 0) {
      if (errno == EINTR) continue;
      return std::unexpected(AudioError::io_error({errno, std::generic_category()}));
    }
    if (n == 0) break;
    got += static_cast<std::size_t>(n);
  }
  return got;
}

std::expected<AudioInfo, AudioError> stream_pcm(int fd, const ParsedPcm& parsed, std::size_t block_frames,
                                                const BlockVisitor& visit) {
  AudioInfo info = parsed.info;
  const std::size_t channels = parsed.info.channels;
  const std::uint64_t frame_size = parsed.layout.bytes_per_sample * channels;
  // From here on frames counts what was delivered, not what the header promised.
  info.frames = 0;
  if (frame_size == 0) return info;
  // The smaller of the two lengths wins. With 1003 data bytes and 4-byte frames only 250 frames
  // fit, and the last 3 bytes are ignored.
  const std::uint64_t total = std::min<std::uint64_t>(parsed.data_len / frame_size, parsed.info.frames);
  // Stereo 24-bit frames take 6 bytes, so a block of 4096 is far below the cap. A frame of 262140
  // bytes cuts the block to 4. The minimum of 1 keeps the loop moving when a single frame exceeds
  // the cap.
  const auto block = static_cast<std::size_t>(
      std::max<std::uint64_t>(1, std::min<std::uint64_t>(block_frames, MAX_BLOCK_BYTES / frame_size)));

  std::vector<std::uint8_t> raw;
  std::vector<std::vector<float>> planes;
  std::vector<float*> outputs;
  std::vector<std::span<const float>> views;
  try {
    raw.resize(static_cast<std::size_t>(block * frame_size));
    planes.assign(channels, std::vector<float>(block));
    // These pointers lead into the planes' storage, so the planes must not be resized after this.
    for (auto& p : planes) outputs.push_back(p.data());
    views.resize(channels);
  } catch (const std::bad_alloc&) {
    return std::unexpected(AudioError::too_large("cannot allocate a block of audio"));
  }

  std::uint64_t done = 0;
  while (done < total) {
    const auto want = static_cast<std::size_t>(std::min<std::uint64_t>(block, total - done));
    auto got = read_at(fd, parsed.data_offset + done * frame_size,
                       std::span(raw).first(static_cast<std::size_t>(want * frame_size)));
    if (!got) return std::unexpected(std::move(got.error()));
    // Only the bytes actually read are passed on, so stale data from the previous block is never
    // converted. The returned count sizes the views.
    const std::size_t frames =
        pcm::deinterleave_into(std::span(raw).first(*got), parsed.layout, outputs, want);
    if (frames == 0) break;
    for (std::size_t c = 0; c < channels; ++c) views[c] = std::span<const float>(planes[c]).first(frames);
    done += frames;
    // Updated before the visit, so a block on which the visitor stops is still counted.
    info.frames = done;
    if (!visit(views)) break;
    if (frames < want) break;  // the file ended early
  }
  return info;
}

// Decodes everything before the first visit, so memory grows with the file's length. block_frames
// must not be zero, or the loop below would never advance; the caller replaces zero with the
// default.
std::expected<AudioInfo, AudioError> stream_decoded(const std::string& path, std::size_t block_frames,
                                                    const BlockVisitor& visit, std::uint64_t max_bytes) {
  auto bytes = read_media_file(path, max_bytes);
  if (!bytes) return std::unexpected(std::move(bytes.error()));
  const std::string extension = std::filesystem::path(path).extension().string();
  auto decoded = decode(*bytes, extension.empty() ? std::nullopt
                                                  : std::optional<std::string_view>(
                                                        std::string_view(extension).substr(1)));
  if (!decoded) return std::unexpected(std::move(decoded.error()));
  // Bound by reference: the views point into the decoded buffer without copying, and info is
  // adjusted in place.
  auto& [info, buffer] = *decoded;
  const std::size_t frames = buffer.frames();
  std::vector<std::span<const float>> views(buffer.channels.size());
  for (std::size_t at = 0; at < frames; at += block_frames) {
    // 10000 frames in blocks of 4096 come out as 4096, 4096 and 1808.
    const std::size_t count = std::min(block_frames, frames - at);
    for (std::size_t c = 0; c < views.size(); ++c) {
      views[c] = std::span<const float>(buffer.channels[c]).subspan(at, count);
    }
    if (!visit(views)) {
      info.frames = at + count;
      return info;
    }
  }
  return info;
}

// The opened file's plain PCM layout when our own readers take it.
std::optional<ParsedPcm> pcm_layout(const media_open::Opened& opened, const std::string& path) {
  // The mapping ends with this function; the samples are later found through the layout's
  // data_offset, not through mapped memory.
  const Mapping mapping(opened.fd.get(), opened.size);
  if (!mapping.valid()) return std::nullopt;
  return parsed_pcm(mapping.bytes(), path);
}

// The length a FLAC stream's info names (its first metadata block, right
// after "fLaC"), read with pread: none where the file starts otherwise (an
// ID3 tag first, say) or the total is unknown (0).
std::optional<HeaderLength> flac_header_length(int fd) {
  // Covers the 4-byte marker, the 4-byte block header and the first 18 bytes of the stream info,
  // which end with the total sample count.
  std::array<std::uint8_t, 26> head{};
  auto got = read_at(fd, 0, head);
  if (!got || *got < head.size() || head[0] != 'f' || head[1] != 'L' || head[2] != 'a' || head[3] != 'C') {
    return std::nullopt;
  }
  // The top bit only marks the last metadata block, so it is masked off; type 0 is the stream
  // info.
  if ((head[4] & 0x7F) != 0) return std::nullopt;  // the stream info comes first
  // The rate is 20 bits wide. Bytes 0A C4 4x give 40960 + 3136 + 4 = 44100; the low half of the
  // third byte belongs to other fields.
  const std::uint32_t rate = (std::uint32_t{head[18]} << 12) | (std::uint32_t{head[19]} << 4) | (head[20] >> 4);
  // The total is 36 bits wide: the low four bits of byte 21, then four whole bytes, most
  // significant first.
  const std::uint64_t frames = (std::uint64_t{head[21] & 0x0Fu} << 32) | (std::uint64_t{head[22]} << 24) |
                               (std::uint64_t{head[23]} << 16) | (std::uint64_t{head[24]} << 8) | head[25];
  if (rate == 0 || frames == 0) return std::nullopt;
  return HeaderLength{frames, rate};
}

}  // namespace

// Decodes no samples. A file that cannot be opened, is over the size limit or has no usable header
// gives an empty result, with no reason reported.
std::optional<HeaderLength> header_length(const std::string& path) {
  auto opened = media_open::open_checked(path, MEDIA_READ_LIMIT);
  if (!opened) return std::nullopt;
  if (const auto pcm_file = pcm_layout(*opened, path)) {
    if (pcm_file->info.sample_rate == 0) return std::nullopt;
    return HeaderLength{pcm_file->info.frames, pcm_file->info.sample_rate};
  }
  return flac_header_length(opened->fd.get());
}

std::expected<AudioInfo, AudioError> stream_media_file(const std::string& path, std::size_t block_frames,
                                                       const BlockVisitor& visit, std::uint64_t max_bytes) {
  if (block_frames == 0) block_frames = DEFAULT_BLOCK_FRAMES;
  auto opened = media_open::open_checked(path, max_bytes);
  if (!opened) return std::unexpected(std::move(opened.error()));
  // The PCM path goes on with the descriptor that was checked. The fallback opens the path again,
  // and read_media_file repeats the checks.
  if (const auto pcm_file = pcm_layout(*opened, path)) return stream_pcm(opened->fd.get(), *pcm_file, block_frames, visit);
  return stream_decoded(path, block_frames, visit, max_bytes);
}

// Like stream_media_file, but accept sees the stream's info before any block is visited. A refusal
// is a success with an empty optional, which keeps it distinct from an error.
std::expected<std::optional<AudioInfo>, AudioError> stream_audio_file(const std::string& path, std::size_t block_frames,
                                                                      const InfoGate& accept, const BlockVisitor& visit,
                                                                      std::uint64_t max_bytes) {
  if (block_frames == 0) block_frames = DEFAULT_BLOCK_FRAMES;
  auto opened = media_open::open_checked(path, max_bytes);
  if (!opened) return std::unexpected(std::move(opened.error()));
  if (const auto pcm_file = pcm_layout(*opened, path)) {
    // The info shown here carries the header's frame count; the one returned by stream_pcm carries
    // the frames delivered.
    if (!accept(pcm_file->info)) return std::nullopt;
    return stream_pcm(opened->fd.get(), *pcm_file, block_frames, visit);
  }
  auto bytes = read_media_file(path, max_bytes);
  if (!bytes) return std::unexpected(std::move(bytes.error()));
  const std::string extension = std::filesystem::path(path).extension().string();
  // Both callbacks go to the decoder, since the info of a file that is not plain PCM is not known
  // at this point.
  return decode_blocks(*bytes,
                       extension.empty() ? std::nullopt
                                         : std::optional<std::string_view>(std::string_view(extension).substr(1)),
                       BlockHandOff{accept, visit});
}

}  // namespace davud_audio_io
