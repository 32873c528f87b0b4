/*
 * Recovers recordings whose files were left under a kept name, by making the WAV header match the
 * audio that reached the disk. name_left_takes walks a folder, claims each kept file, reads its
 * format with take_format, rewrites the header through repair_open_take and only then gives the
 * file its name. Both readers rely on looks_like_take, which compares the file with a header
 * freshly built for the same format. A file that fails a step is passed over and the walk goes on.
 */
#include "davud/engine/io/take_repair.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <string_view>
#include <system_error>
#include <vector>

#include "davud/anchored/descriptor.h"
#include "davud/anchored/kept_file.h"
#include "davud/anchored/listing.h"
#include "davud/audio-io/wav.h"

namespace davud_engine::io::record {

namespace {

TakeError invalid(std::string text) { return TakeError{TakeError::Kind::InvalidData, std::move(text)}; }
TakeError system_error(int error) {
  return TakeError{TakeError::Kind::Io, std::error_code(error, std::generic_category()).message()};
}

// Fills the whole buffer from the start of the file or returns false; an end of file before that
// counts as failure. pread leaves the descriptor's own position alone, and an interrupted read is
// tried again.
bool read_exact(int fd, std::uint8_t* into, std::size_t size) {
  std::size_t done = 0;
  while (done < size) {
    const ssize_t got = ::pread(fd, into + done, size - done, static_cast<off_t>(done));
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) return false;
    done += static_cast<std::size_t>(got);
  }
  return true;
}

// Whether `bytes` start like the header the recorder writes for a take:
// RIFF or RF64, WAVE, the same "fmt " chunk, "data" at the same place.
bool looks_like_take(const std::vector<std::uint8_t>& bytes, const std::vector<std::uint8_t>& expected) {
  auto id_at = [&](std::size_t at, const char* id) { return std::memcmp(bytes.data() + at, id, 4) == 0; };
  if (!(id_at(0, "RIFF") || id_at(0, "RF64")) || !id_at(8, "WAVE")) return false;
  static constexpr std::array<std::uint8_t, 4> kFmt = {'f', 'm', 't', ' '};
  const auto fmt = std::search(expected.begin(), expected.end(), kFmt.begin(), kFmt.end());
  if (fmt == expected.end() || expected.end() - fmt < 8) return false;
  const auto at = static_cast<std::size_t>(fmt - expected.begin());
  // The chunk size is stored little-endian and counts only the body, so the compared span is 8
  // bytes of id and size plus this many.
  const std::uint32_t size = expected[at + 4] | (expected[at + 5] << 8) | (expected[at + 6] << 16) |
                             (static_cast<std::uint32_t>(expected[at + 7]) << 24);
  if (at + 8 + size > expected.size()) return false;
  if (!std::equal(expected.begin() + static_cast<std::ptrdiff_t>(at), expected.begin() + static_cast<std::ptrdiff_t>(at + 8 + size),
                  bytes.begin() + static_cast<std::ptrdiff_t>(at))) {
    return false;
  }
  // In the expected header the last 8 bytes are the "data" id and its size, so the samples begin
  // right after them.
  return id_at(expected.size() - 8, "data");
}

}  // namespace

// Returns the number of whole frames now stated in the header. The descriptor must allow reading
// and writing. Nothing is written until the old header has been recognised and the new one has
// proved to be the same size.
std::expected<std::uint64_t, TakeError> repair_open_take(int fd, std::uint64_t channels, std::uint32_t rate) {
  // Zero frames will do here: this header serves only for its layout and format fields.
  auto expected = davud_audio_io::wav_float_header(channels, rate, 0);
  if (!expected) return std::unexpected(TakeError{TakeError::Kind::Other, expected.error().display()});
  std::vector<std::uint8_t> head(expected->size());
  if (!read_exact(fd, head.data(), head.size()) || !looks_like_take(head, *expected)) {
    return std::unexpected(invalid("not a take DAVUD recorded"));
  }
  struct stat info{};
  if (::fstat(fd, &info) != 0) return std::unexpected(system_error(errno));
  const auto length = static_cast<std::uint64_t>(info.st_size);
  std::uint64_t frame_bytes = 0;
  if (__builtin_mul_overflow(channels, std::uint64_t{4}, &frame_bytes)) {
    return std::unexpected(invalid("not a take DAVUD recorded"));
  }
  // Samples are 4-byte floats, so a stereo frame takes 8 bytes: 803 bytes after the header give
  // 100 frames, and the 3 left over are not counted. A file holding just the header gives 0.
  const std::uint64_t frames = length > head.size() ? (length - head.size()) / frame_bytes : 0;
  auto header = davud_audio_io::wav_float_header(channels, rate, frames);
  if (!header) return std::unexpected(TakeError{TakeError::Kind::Other, header.error().display()});
  if (header->size() != head.size()) return std::unexpected(invalid("not a take DAVUD recorded"));  // never shift the audio
  const auto* bytes = reinterpret_cast<const char*>(header->data());
  if (auto error = davud_anchored::write_all(fd, std::string_view(bytes, header->size()), 0)) {
    return std::unexpected(TakeError{TakeError::Kind::Io, davud_anchored::write_failure_text(error)});
  }
  // The header is flushed before success is reported, so name_left_takes does not name a file
  // whose repair is still only in memory.
  if (::fsync(fd) != 0) return std::unexpected(system_error(errno));
  return frames;
}

// Reads channel count and sample rate from the file itself, for callers that do not know them, and
// returns nothing unless the whole header matches that format.
std::optional<std::pair<std::uint64_t, std::uint32_t>> take_format(int fd) {
  std::array<std::uint8_t, 512> head{};
  std::size_t got = 0;
  while (got < head.size()) {
    const ssize_t n = ::pread(fd, head.data() + got, head.size() - got, static_cast<off_t>(got));
    if (n < 0 && errno == EINTR) continue;
    // A short file is no error here; the checks below work with the bytes that arrived.
    if (n <= 0) break;
    got += static_cast<std::size_t>(n);
  }
  static constexpr std::array<std::uint8_t, 4> kFmt = {'f', 'm', 't', ' '};
  const auto fmt = std::search(head.begin(), head.begin() + static_cast<std::ptrdiff_t>(got), kFmt.begin(), kFmt.end());
  const auto at = static_cast<std::size_t>(fmt - head.begin());
  // When "fmt " is not found, `at` equals `got` and this test fails as well, so one check covers
  // both a missing and a cut-off chunk.
  if (at + 16 > got) return std::nullopt;
  const std::uint64_t channels = head[at + 10] | (head[at + 11] << 8);
  // Little-endian: the bytes 80 BB 00 00 in hexadecimal give 128 + 187 * 256 = 48000.
  const std::uint32_t rate = head[at + 12] | (head[at + 13] << 8) | (head[at + 14] << 16) |
                             (static_cast<std::uint32_t>(head[at + 15]) << 24);
  auto expected = davud_audio_io::wav_float_header(channels, rate, 0);
  if (!expected || expected->size() > got) return std::nullopt;
  const std::vector<std::uint8_t> start(head.begin(), head.begin() + static_cast<std::ptrdiff_t>(expected->size()));
  if (!looks_like_take(start, *expected)) return std::nullopt;
  return std::pair{channels, rate};
}

void name_left_takes(const davud_anchored::Folder& folder) {
  const auto entries = davud_anchored::list_folder(folder.fd());
  if (!entries) return;
  for (const davud_anchored::Listed& entry : *entries) {
    const std::optional<std::string> target = davud_anchored::kept_target(entry.name);
    if (!target) continue;
    const davud_anchored::Descriptor kept = davud_anchored::claim_kept(folder, *target);
    if (!kept) continue;  // not the program's, or its writer is at work
    const auto format = take_format(kept.get());
    if (!format) continue;
    auto frames = repair_open_take(kept.get(), format->first, format->second);
    if (!frames) continue;
    // A header without a single whole frame is dropped instead of being named as an empty take.
    if (*frames == 0) {
      davud_anchored::discard_kept(folder, *target, kept.get());  // nothing was recorded
      continue;
    }
    (void)davud_anchored::name_kept(folder, *target, kept.get());
  }
}

}  // namespace davud_engine::io::record
