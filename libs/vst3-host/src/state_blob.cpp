/*
 * Packs two byte strings, the component's and the controller's state, into one blob and takes them
 * apart again. The layout is a four-byte mark, then each half behind its own 32-bit little-endian
 * length, so write_blob and read_blob must change together.
 */
#include "davud/vst3_host/state_blob.h"

#include <cstring>
#include <limits>

namespace davud_vst3_host {

namespace {

constexpr std::uint8_t kMagic[4] = {'S', 'C', 'V', '3'};

// Built byte by byte, because the second length can sit at an unaligned offset. The casts come
// before the shifts: a high byte shifted by 24 as a signed int could reach the sign bit.
std::uint32_t read_le32(const std::uint8_t* p) {
  return static_cast<std::uint32_t>(p[0]) | (static_cast<std::uint32_t>(p[1]) << 8) |
         (static_cast<std::uint32_t>(p[2]) << 16) | (static_cast<std::uint32_t>(p[3]) << 24);
}

void write_le32(std::vector<std::uint8_t>& out, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
}

}  // namespace

std::optional<BlobParts> read_blob(std::span<const std::uint8_t> blob) {
  if (blob.empty() || blob.size() > kMaxBlobBytes) return std::nullopt;
  if (blob.size() < 4 || std::memcmp(blob.data(), kMagic, 4) != 0) {
    // Data without the mark is not an error: it is handed back whole as the first part, and the
    // flag is false.
    return BlobParts{blob, {}, false};
  }
  if (blob.size() < 8) return std::nullopt;
  const std::size_t a = read_le32(blob.data() + 4);
  // Proves that the second length field, at 8 + a, lies inside the blob before it is read.
  if (a > kMaxHalfBytes || blob.size() < 12 + a) return std::nullopt;
  const std::size_t n = read_le32(blob.data() + 8 + a);
  // The size must match exactly, so trailing bytes are refused. Halves of 3 and 2 bytes make 17:
  // the second length is at 11 and its data at 15.
  if (n > kMaxHalfBytes || blob.size() != 12 + a + n) return std::nullopt;
  return BlobParts{blob.subspan(8, a), blob.subspan(12 + a, n), true};
}

std::optional<std::vector<std::uint8_t>> write_blob(std::span<const std::uint8_t> component,
                                                    std::span<const std::uint8_t> controller) {
  constexpr std::size_t kMax = std::numeric_limits<std::uint32_t>::max();
  // Checked before the casts below, which would cut a longer size down to a wrong length.
  if (component.size() > kMax || controller.size() > kMax) return std::nullopt;
  std::vector<std::uint8_t> out;
  out.reserve(12 + component.size() + controller.size());
  out.insert(out.end(), kMagic, kMagic + 4);
  write_le32(out, static_cast<std::uint32_t>(component.size()));
  out.insert(out.end(), component.begin(), component.end());
  write_le32(out, static_cast<std::uint32_t>(controller.size()));
  out.insert(out.end(), controller.begin(), controller.end());
  return out;
}

}  // namespace davud_vst3_host
