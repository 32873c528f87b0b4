/*
 * Takes coded video apart: a buffer is split into NAL units at start codes or by length prefixes,
 * escape bytes are removed, and a BitReader then reads bits and Exp-Golomb numbers, top bit of
 * each byte first. The splitters return views into the caller's buffer, which must outlive them,
 * while unescape_rbsp returns its own copy. Unescaping has to come before bit reading, since a
 * left-in escape byte would shift the fields after it.
 */
#include "davud/media/bitstream.h"

#include <bit>
#include <cstring>
#include <limits>

namespace davud_media::bitstream {

std::string_view to_string(BitError error) {
  switch (error) {
    case BitError::EndOfData: return "unexpected end of bitstream";
    case BitError::InvalidExpGolomb: return "invalid Exp-Golomb code";
    case BitError::BadLengthSize: return "NAL length prefix must be 1 to 4 bytes";
  }
  return "unexpected end of bitstream";
}

// Finds the last 1 bit, searching from the back past trailing zero bytes. For 68 80 00 it stops at
// byte 1 and stores 8 * 1 + (7 - 7) = 8. Empty or all-zero data leaves stop_bit_ at its initial
// value.
BitReader::BitReader(Bytes data) : data_(data) {
  for (std::size_t i = data.size(); i-- > 0;) {
    if (data[i] != 0) {
      stop_bit_ = 8 * static_cast<std::uint64_t>(i) + (7 - static_cast<unsigned>(std::countr_zero(data[i])));
      break;
    }
  }
}

std::uint64_t BitReader::bits_left() const {
  constexpr std::uint64_t max = std::numeric_limits<std::uint64_t>::max();
  const std::uint64_t total = data_.size() > max / 8 ? max : 8 * static_cast<std::uint64_t>(data_.size());
  return total > pos_ ? total - pos_ : 0;
}

// Gives the next 64 bits without moving, zero-filled past the end, so callers must check bits_left
// to tell padding from data.
std::uint64_t BitReader::peek64() const {
  const std::uint64_t byte = pos_ >> 3;
  const unsigned shift = static_cast<unsigned>(pos_ & 7);
  if (byte >= data_.size()) return 0;
  std::uint64_t word = 0;
  const std::size_t avail = data_.size() - static_cast<std::size_t>(byte);
  if (avail >= 8) {
    std::uint8_t raw[8];
    std::memcpy(raw, data_.data() + byte, 8);
    for (const std::uint8_t b : raw) word = (word << 8) | b;
  } else {
    for (std::size_t i = 0; i < 8; ++i) word = (word << 8) | (i < avail ? data_[byte + i] : 0);
  }
  if (shift != 0) {
    word <<= shift;
    // The shift emptied the low bits, so a ninth byte fills them: its top 3 bits when shift is 3.
    if (avail > 8) word |= data_[byte + 8] >> (8 - shift);
  }
  return word;
}

std::expected<std::uint64_t, BitError> BitReader::read_bits_u64(unsigned n) {
  // Without this, n = 0 would shift by 64 below, which is undefined.
  if (n == 0) return 0;
  if (n > 64 || bits_left() < n) return std::unexpected(BitError::EndOfData);
  const std::uint64_t value = peek64() >> (64 - n);
  pos_ += n;
  return value;
}

std::expected<std::uint32_t, BitError> BitReader::read_bits(unsigned n) {
  auto value = read_bits_u64(n);
  if (!value) return std::unexpected(value.error());
  return static_cast<std::uint32_t>(*value);
}

std::expected<bool, BitError> BitReader::read_flag() {
  auto value = read_bits_u64(1);
  if (!value) return std::unexpected(value.error());
  return *value != 0;
}

std::expected<std::uint64_t, BitError> BitReader::read_code_number() {
  const std::uint32_t peek = static_cast<std::uint32_t>(peek64() >> 32);
  // Fast path for at most 15 leading zeros, where the code fits the 32-bit peek. For 00101, zeros
  // is 2 and length 5, giving 5 - 1 = 4. A code cut off by the end falls through to the loop,
  // which reports the error.
  if (peek >= 0x10000) {
    const unsigned zeros = static_cast<unsigned>(std::countl_zero(peek));
    const unsigned length = 2 * zeros + 1;
    if (bits_left() >= length) {
      pos_ += length;
      return (std::uint64_t{peek} >> (32 - length)) - 1;
    }
  }
  unsigned zeros = 0;
  while (true) {
    auto bit = read_bits_u64(1);
    if (!bit) return std::unexpected(bit.error());
    if (*bit) break;
    // 32 zeros are still allowed, because read_se needs code 2^32 for -2^31; read_ue checks its
    // own smaller range.
    if (++zeros > 32) return std::unexpected(BitError::InvalidExpGolomb);
  }
  auto suffix = read_bits_u64(zeros);
  if (!suffix) return std::unexpected(suffix.error());
  return ((std::uint64_t{1} << zeros) - 1) + *suffix;
}

std::expected<std::uint32_t, BitError> BitReader::read_ue() {
  auto code = read_code_number();
  if (!code) return std::unexpected(code.error());
  if (*code > std::numeric_limits<std::uint32_t>::max()) return std::unexpected(BitError::InvalidExpGolomb);
  return static_cast<std::uint32_t>(*code);
}

std::expected<std::int32_t, BitError> BitReader::read_se() {
  auto code = read_code_number();
  if (!code) return std::unexpected(code.error());
  // Odd codes are positive, even ones negative or zero: 1, 2, 3, 4 become 1, -1, 2, -2.
  const std::int64_t value =
      (*code & 1) ? static_cast<std::int64_t>((*code + 1) / 2) : -static_cast<std::int64_t>(*code / 2);
  if (value < std::numeric_limits<std::int32_t>::min() || value > std::numeric_limits<std::int32_t>::max()) {
    return std::unexpected(BitError::InvalidExpGolomb);
  }
  return static_cast<std::int32_t>(value);
}

std::vector<Bytes> annexb_nals(Bytes data) {
  std::vector<std::size_t> starts;
  for (std::size_t i = 0; i + 3 <= data.size();) {
    if (data[i] == 0 && data[i + 1] == 0 && data[i + 2] == 1) {
      starts.push_back(i + 3);
      i += 3;
    } else {
      ++i;
    }
  }
  std::vector<Bytes> units;
  for (std::size_t k = 0; k < starts.size(); ++k) {
    const std::size_t begin = starts[k];
    // Ends before the next start code, then loses trailing zeros, which also removes the extra
    // zero of a four-byte start code. Units left empty are dropped.
    std::size_t end = k + 1 < starts.size() ? starts[k + 1] - 3 : data.size();
    while (end > begin && data[end - 1] == 0) --end;
    if (end > begin) units.push_back(data.subspan(begin, end - begin));
  }
  return units;
}

std::expected<std::vector<Bytes>, BitError> length_prefixed_nals(Bytes data, unsigned prefix_len) {
  if (prefix_len < 1 || prefix_len > 4) return std::unexpected(BitError::BadLengthSize);
  std::vector<Bytes> units;
  std::size_t pos = 0;
  while (pos < data.size()) {
    if (data.size() - pos < prefix_len) return std::unexpected(BitError::EndOfData);
    std::size_t length = 0;
    for (unsigned i = 0; i < prefix_len; ++i) length = (length << 8) | data[pos + i];
    pos += prefix_len;
    // One bad length fails the whole call, while a zero length yields an empty unit.
    if (data.size() - pos < length) return std::unexpected(BitError::EndOfData);
    units.push_back(data.subspan(pos, length));
    pos += length;
  }
  return units;
}

std::vector<std::uint8_t> unescape_rbsp(Bytes data) {
  std::vector<std::uint8_t> out;
  out.reserve(data.size());
  if (data.size() < 3) {
    out.assign(data.begin(), data.end());
    return out;
  }
  std::size_t copied = 0;  // start of the run not yet copied
  std::size_t i = 2;
  while (i < data.size()) {
    if (data[i] == 0) {
      ++i;
      continue;
    }
    // 00 00 03 01 becomes 00 00 01: the run is copied up to the 03, and the next run starts after
    // it.
    if (data[i] == 3 && data[i - 1] == 0 && data[i - 2] == 0) {
      out.insert(out.end(), data.begin() + static_cast<std::ptrdiff_t>(copied),
                 data.begin() + static_cast<std::ptrdiff_t>(i));
      copied = i + 1;
    }
    // An escape needs two zeros before it, so none lies in the next two places.
    i += 3;
  }
  out.insert(out.end(), data.begin() + static_cast<std::ptrdiff_t>(copied), data.end());
  return out;
}

}  // namespace davud_media::bitstream
