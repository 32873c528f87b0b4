#include "davud/video/h264/cavlc.hpp"

#include <bit>
#include <cstring>
#include <mutex>
#include <type_traits>

namespace davud_video::h264::cavlc {

namespace cavlc_detail {
#include "cavlc_tables.inc"

Tables build_all() {
  Tables t;
  for (int col = 0; col < 6; ++col) {
    std::vector<std::pair<std::string_view, uint8_t>> codes;
    for (const auto& row : kCoeffTokenRows)
      codes.emplace_back(row.codes[col], static_cast<uint8_t>(row.trailing_ones * 32 + row.total_coeff));
    t.coeff_token[col] = VlcTable::build(codes);
  }
  auto simple = [](const char* const* list, int n) {
    std::vector<std::pair<std::string_view, uint8_t>> codes;
    for (int i = 0; i < n; ++i)
      if (list[i]) codes.emplace_back(list[i], static_cast<uint8_t>(i));
    return VlcTable::build(codes);
  };
  for (int i = 0; i < 15; ++i) t.total_zeros_4x4[i] = simple(kTotalZeros4x4[i], 16);
  for (int i = 0; i < 3; ++i) t.total_zeros_2x2[i] = simple(kTotalZerosDc2x2[i], 4);
  for (int i = 0; i < 7; ++i) t.total_zeros_2x4[i] = simple(kTotalZerosDc2x4[i], 8);
  for (int i = 0; i < 7; ++i) t.run_before[i] = simple(kRunBefore[i], 15);
  return t;
}

Tables* g_tables = nullptr;
std::once_flag g_once;

}  // namespace cavlc_detail

using namespace cavlc_detail;

VlcTable VlcTable::build(const std::vector<std::pair<std::string_view, uint8_t>>& codes) {
  VlcTable t;
  for (const auto& [code, value] : codes) {
    if (code.empty()) continue;
    const size_t first_one = code.find('1');
    if (first_one == std::string_view::npos) {
      const size_t len = code.size();
      for (size_t row = len; row <= 16; ++row)
        for (int c = 0; c < 32; ++c) t.entries[row * 32 + c] = static_cast<uint16_t>(len * 256 + value);
      continue;
    }
    const size_t k = first_one;
    const size_t s = code.size() - k - 1;
    unsigned b = 0;
    for (size_t i = k + 1; i < code.size(); ++i) b = b * 2 + (code[i] == '1');
    const unsigned span = 1u << (5 - s);
    for (unsigned c = 0; c < span; ++c)
      t.entries[k * 32 + b * span + c] = static_cast<uint16_t>((k + 1 + s) * 256 + value);
  }
  return t;
}

namespace {

// A block's bits where the reader holds more than any block can take: no
// read needs the reader's checks for its end. A 4x4 block takes at most
// some 950 bits (a 16-bit coeff_token, three signs, sixteen levels of up to
// 48 bits, total_zeros and fourteen run_before codes of up to 11); the
// margin covers that and the eight bytes the last read loads.
constexpr size_t kRoomBits = 2048;

class RoomyBits {
 public:
  explicit RoomyBits(const bits::Reader& r) : data_(r.data()), pos_(r.pos()) {}
  uint32_t peek32() const { return static_cast<uint32_t>((word() << (pos_ & 7)) >> 32); }
  uint32_t bits(unsigned n) {
    if (n == 0) return 0;
    const uint32_t v = static_cast<uint32_t>((word() << (pos_ & 7)) >> (64 - n));
    pos_ += n;
    return v;
  }
  void skip(size_t n) { pos_ += n; }
  size_t pos() const { return pos_; }

 private:
  uint64_t word() const {
    uint64_t w;
    std::memcpy(&w, data_ + (pos_ >> 3), 8);
    if constexpr (std::endian::native == std::endian::little) w = std::byteswap(w);
    return w;
  }
  const uint8_t* data_;
  size_t pos_;
};

// Whether reads of `Bits` can reach the end of the data.
template <class Bits>
constexpr bool kChecked = std::is_same_v<Bits, bits::Reader>;

// Inline in the residual reading, which takes a few codes a block.
template <class Bits>
[[gnu::always_inline]] inline int decode_code(const VlcTable& t, Bits& r) {
  const uint32_t peek = r.peek32();
  const unsigned row = static_cast<unsigned>(std::countl_zero(peek | 0x8000u));
  const unsigned col = row <= 15 ? (peek << (row + 1)) >> 27 : 0;
  const uint16_t e = t.entries[row * 32 + col];
  if (e == 0) return -1;
  if constexpr (kChecked<Bits>) {
    if (r.bits_left() < (e >> 8u)) {
      r.set_fail(bits::Fail::EndOfData);
      return -2;
    }
  }
  r.skip(e >> 8);
  return e & 0xFF;
}

}  // namespace

int VlcTable::decode(bits::Reader& r) const { return decode_code(*this, r); }

void init_tables() {
  std::call_once(g_once, [] { g_tables = new Tables(build_all()); });
}

const Tables& tables() {
  init_tables();
  return *g_tables;
}

namespace {

template <class Bits>
error::Result<int> read_block(Bits& r, const Tables& t, int32_t* coeff_level, int start_idx, int end_idx,
                              int max_num_coeff, int nc, const Placement& placement) {
  const int cls = nc == -1 ? 4 : nc == -2 ? 5 : nc < 2 ? 0 : nc < 4 ? 1 : nc < 8 ? 2 : 3;
  const int token = decode_code(t.coeff_token[cls], r);
  if (token == -2) return std::unexpected(error::end_of_data());
  if (token < 0) return error::invalid("invalid VLC code");
  const int total = token & 31, trailing = (token >> 5) & 7;
  if (total == 0) return 0;
  if (total > max_num_coeff) return error::invalid("TotalCoeff exceeds maxNumCoeff");
  int level[16];
  int suffix_length = (total > 10 && trailing < 3) ? 1 : 0;
  if (trailing > 0) {
    // The trailing ones' signs in one read, the first the most significant.
    const uint32_t signs = r.bits(static_cast<unsigned>(trailing));
    for (int i = 0; i < trailing; ++i) level[i] = (signs >> (trailing - 1 - i)) & 1 ? -1 : 1;
  }
  for (int i = trailing; i < total; ++i) {
    const uint32_t peek = r.peek32();
    if (peek < 64) return error::invalid("level_prefix too large");
    const int prefix = std::countl_zero(peek);
    r.skip(static_cast<size_t>(prefix) + 1);
    int suffix_size = suffix_length;
    if (prefix == 14 && suffix_length == 0) suffix_size = 4;
    if (prefix >= 15) suffix_size = prefix - 3;
    const int suffix = static_cast<int>(r.bits(static_cast<unsigned>(suffix_size)));
    int code = ((prefix < 15 ? prefix : 15) << suffix_length) + suffix;
    if (prefix >= 15 && suffix_length == 0) code += 15;
    if (prefix >= 16) code += (1 << (prefix - 3)) - 4096;
    if (i == trailing && trailing < 3) code += 2;
    level[i] = (code & 1) == 0 ? (code + 2) >> 1 : (-code - 1) >> 1;
    if (suffix_length == 0) suffix_length = 1;
    if (suffix_length < 6 && (level[i] < 0 ? -level[i] : level[i]) > (3 << (suffix_length - 1))) ++suffix_length;
  }
  if constexpr (kChecked<Bits>) {
    if (r.failed()) return std::unexpected(error::end_of_data());
  }
  int total_zeros = 0;
  const int span = end_idx - start_idx + 1;
  if (total < span) {
    const VlcTable& tz = max_num_coeff == 4   ? t.total_zeros_2x2[total - 1]
                         : max_num_coeff == 8 ? t.total_zeros_2x4[total - 1]
                                              : t.total_zeros_4x4[total - 1];
    total_zeros = decode_code(tz, r);
    if (total_zeros == -2) return std::unexpected(error::end_of_data());
    if (total_zeros < 0) return error::invalid("invalid VLC code");
  }
  if (total + total_zeros > span) return error::invalid("total_zeros out of range");
  int p = start_idx + total + total_zeros - 1;
  int zeros_left = total_zeros;
  const auto put = [&](int at, int value) {
    const int k = placement.scan ? placement.scan[at] : at;
    coeff_level[k] = placement.dequant ? (*placement.dequant)(value, k) : value;
  };
  for (int i = 0; i < total; ++i) {
    put(p, level[i]);
    if (i == total - 1) break;
    if (zeros_left > 0) {
      const int run = decode_code(t.run_before[(zeros_left < 7 ? zeros_left : 7) - 1], r);
      if (run == -2) return std::unexpected(error::end_of_data());
      if (run < 0) return error::invalid("invalid VLC code");
      if (run > zeros_left) return error::invalid("run_before out of range");
      p -= run + 1;
      zeros_left -= run;
    } else {
      p -= 1;
    }
  }
  return total;
}

}  // namespace

error::Result<int> residual_block(bits::Reader& r, int32_t* coeff_level, int start_idx, int end_idx,
                                  int max_num_coeff, int nc, const Placement& placement) {
  // Fetched once: the residual reading takes several blocks a macroblock.
  static const Tables& t = tables();
  if (r.bits_left() >= kRoomBits) {
    RoomyBits b(r);
    auto n = read_block(b, t, coeff_level, start_idx, end_idx, max_num_coeff, nc, placement);
    r.set_pos(b.pos());
    return n;
  }
  return read_block(r, t, coeff_level, start_idx, end_idx, max_num_coeff, nc, placement);
}

}  // namespace davud_video::h264::cavlc
