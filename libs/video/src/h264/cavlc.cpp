#include "davud/video/h264/cavlc.hpp"

#include <algorithm>
#include <bit>
#include <cstring>
#include <limits>
#include <mutex>
#include <type_traits>

namespace davud_video::h264::cavlc {

namespace {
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
  t.run_before_short[0].fill(128);
  for (int i = 0; i < 7; ++i)
    for (int run = 0; run < 15; ++run) {
      const char* code = kRunBefore[i][run];
      if (!code) continue;
      const std::string_view bits(code);
      if (bits.size() > 3) continue;
      unsigned value = 0;
      for (const char c : bits) value = value * 2 + (c == '1');
      // Every look whose first bits are the code.
      const unsigned span = 1u << (3 - bits.size());
      for (unsigned rest = 0; rest < span; ++rest)
        t.run_before_short[i + 1][value * span + rest] = static_cast<uint8_t>(128 + 16 * bits.size() + run);
    }
  return t;
}

Tables* g_tables = nullptr;
std::once_flag g_once;

}  // namespace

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

// The next bits are kept in a register, so that a code's look needs no load
// after the code before it: a skip loads the data at the position it leaves
// (known as the code it ends starts, so that the load runs alongside that
// code's decoding) and shifts it by the code's length, where a load at the
// new position would lie on the chain from one code to the next. The load
// holds at least 57 bits from the position, so that after a skip of up to
// 25 bits (every code and level but an escaped level prefix) the next 32
// are there; a longer skip loads at the new position.
class RoomyBits {
 public:
  explicit RoomyBits(const bits::Reader& r) : data_(r.data()), pos_(r.pos()), next_(at(pos_)) {}
  uint32_t peek32() const { return static_cast<uint32_t>(next_ >> 32); }
  // Up to 25 bits.
  uint32_t bits(unsigned n) {
    if (n == 0) return 0;
    const auto v = static_cast<uint32_t>(next_ >> (64 - n));
    skip(n);
    return v;
  }
  // Up to 25 bits.
  void skip(size_t n) {
    next_ = at(pos_) << n;
    pos_ += n;
  }
  void skip_long(size_t n) { set_pos(pos_ + n); }
  size_t pos() const { return pos_; }
  void set_pos(size_t p) {
    pos_ = p;
    next_ = at(p);
  }

 private:
  uint64_t at(size_t p) const {
    uint64_t w;
    std::memcpy(&w, data_ + (p >> 3), 8);
    if constexpr (std::endian::native == std::endian::little) w = std::byteswap(w);
    return w << (p & 7);
  }
  const uint8_t* data_;
  size_t pos_;
  uint64_t next_;
};

// Whether reads of `Bits` can reach the end of the data.
template <class Bits>
constexpr bool kChecked = std::is_same_v<Bits, bits::Reader>;

// Inline in the residual reading, which takes a few codes a block. A code
// of 16 leading zeros has the whole last row of the table, so the column
// needs no test for it.
template <class Bits>
[[gnu::always_inline]] inline int decode_code(const VlcTable& t, Bits& r) {
  const uint32_t peek = r.peek32();
  const unsigned row = static_cast<unsigned>(std::countl_zero(peek | 0x8000u));
  const unsigned col = (peek << row << 1) >> 27;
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

// The coeff_token table of nC from -2 to 8 (index nC + 2), nC above 8 taken
// as 8: a conditional move, where a test of nC against 8 went wrong often
// enough to count (blocks of few and of many levels alternate).
constexpr uint8_t kTokenTableOfNc[11] = {5, 4, 0, 0, 1, 1, 2, 2, 2, 2, 3};

// Where the levels of a block go, fixed for each kind of block so that the
// placing of a level takes no test: scanned and scaled (the AC and 4x4
// blocks), scanned only (the Intra 16x16 DC, scaled by its transform) or
// as read (the chroma DC). The scaling is a copy, kept in registers rather
// than read again after each level is stored.
enum class PutKind : uint8_t { AsRead, Scanned, ScannedScaled };

template <PutKind kKind>
struct Put {
  Put(const Placement& p, int32_t* out) : out_(out), scan_(p.scan) {}
  void operator()(int at, int value) const { out_[kKind == PutKind::AsRead ? at : scan_[at]] = value; }
  int32_t* out_;
  const uint8_t* scan_;
};

template <>
struct Put<PutKind::ScannedScaled> {
  Put(const Placement& p, int32_t* out) : out_(out), scan_(p.scan), dequant_(*p.dequant) {}
  void operator()(int at, int value) const {
    const int k = scan_[at];
    out_[k] = dequant_(value, k);
  }
  int32_t* out_;
  const uint8_t* scan_;
  transform::Dequant dequant_;
};

// Inline in its caller, where the reader without end checks is a local
// whose position stays in a register from code to code.
template <class Bits, PutKind kKind>
[[gnu::always_inline]] inline error::Result<int> read_block(Bits& r, const Tables& t, int32_t* coeff_level,
                                                            int start_idx, int end_idx, int max_num_coeff, int nc,
                                                            const Placement& placement) {
  const int cls = kTokenTableOfNc[std::min(nc, 8) + 2];
  const int token = decode_code(t.coeff_token[cls], r);
  if (token == -2) return std::unexpected(error::end_of_data());
  if (token < 0) return error::invalid("invalid VLC code");
  const int total = token & 31, trailing = (token >> 5) & 7;
  if (total == 0) return 0;
  if (total > max_num_coeff) return error::invalid("TotalCoeff exceeds maxNumCoeff");
  int level[16];
  {
    // The trailing ones' signs, the first the most significant: all three
    // taken from one look, those past `trailing` overwritten below.
    // A sign bit spread over the word by the shift is 0 or -1, and with
    // the lowest bit set +1 or -1.
    const auto signs = static_cast<int32_t>(r.peek32());
    level[0] = (signs >> 31) | 1;
    level[1] = ((signs << 1) >> 31) | 1;
    level[2] = ((signs << 2) >> 31) | 1;
    r.skip(static_cast<size_t>(trailing));
  }
  // The next level's code (levelCode before the first level's bump). A
  // prefix past the longest the syntax allows marks the block refused and
  // takes no bits: the levels after it read on, each within its most, and
  // the refusal is given once they are read, so that no level tests for it.
  bool prefix_too_large = false;
  const auto level_code = [&r, &prefix_too_large](int suffix_length) {
    const uint32_t peek = r.peek32();
    const int prefix = std::countl_zero(peek);
    if (prefix < 14) [[likely]] {
      // The prefix, its one bit and suffix_length bits lie in the one look.
      const uint32_t after_one = peek << prefix << 1;
      r.skip(static_cast<size_t>(prefix + 1 + suffix_length));
      return (prefix << suffix_length) + static_cast<int>(uint64_t{after_one} >> (32 - suffix_length));
    }
    if (peek < 64) {
      prefix_too_large = true;
      return 0;
    }
    if constexpr (kChecked<Bits>)
      r.skip(static_cast<size_t>(prefix) + 1);
    else
      r.skip_long(static_cast<size_t>(prefix) + 1);
    int suffix_size = suffix_length;
    if (prefix == 14 && suffix_length == 0) suffix_size = 4;
    if (prefix >= 15) suffix_size = prefix - 3;
    const int suffix = static_cast<int>(r.bits(static_cast<unsigned>(suffix_size)));
    int code = ((prefix < 15 ? prefix : 15) << suffix_length) + suffix;
    if (prefix >= 15 && suffix_length == 0) code += 15;
    if (prefix >= 16) code += (1 << (prefix - 3)) - 4096;
    return code;
  };
  // Even codes are the positive levels 1, 2, ..., odd ones the negative.
  const auto level_of = [](int code) {
    const int negative = -(code & 1);
    return (((code + 2) >> 1) ^ negative) - negative;
  };
  // The suffix grows past magnitudes of 3 << (suffix_length - 1), that is
  // codes of 3 << suffix_length and more (the code is never negative), up
  // to 6 bits: the bound from a table, where a shift by the suffix length
  // and a test of the length came to a few instructions a level.
  static constexpr int kGrowsFrom[7] = {3, 6, 12, 24, 48, 96, std::numeric_limits<int>::max()};
  const auto grown = [](int suffix_length, int code) { return suffix_length + (code >= kGrowsFrom[suffix_length]); };
  if (trailing < total) {
    // The first level, out of the loop: with fewer than three trailing ones
    // it is not +-1 and its code is read two less, and a suffix that starts
    // empty grows to one bit after it.
    int suffix_length = (total > 10 && trailing < 3) ? 1 : 0;
    const int code = level_code(suffix_length) + (trailing < 3 ? 2 : 0);
    level[trailing] = level_of(code);
    suffix_length = grown(suffix_length + (suffix_length == 0), code);
    for (int i = trailing + 1; i < total; ++i) {
      const int next = level_code(suffix_length);
      level[i] = level_of(next);
      suffix_length = grown(suffix_length, next);
    }
    if (prefix_too_large) return error::invalid("level_prefix too large");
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
  const Put<kKind> put(placement, coeff_level);
  int p = start_idx + total + total_zeros - 1;
  int zeros_left = total_zeros;
  put(p, level[0]);
  for (int i = 1; i < total; ++i) {
    // Codes of up to three bits from one look, without a test for a code
    // that is not there or a run past the zeros left: neither happens with
    // them; with no zeros left the look is a run of 0 and takes no bits. A
    // longer code (a run of 7 or more) takes the full table.
    const int table = std::min(zeros_left, 7);
    const unsigned short_code = t.run_before_short[table][r.peek32() >> 29];
    int run;
    if (short_code != 0) [[likely]] {
      const unsigned length = (short_code >> 4) & 7;
      if constexpr (kChecked<Bits>) {
        if (r.bits_left() < length) {
          r.set_fail(bits::Fail::EndOfData);
          return std::unexpected(error::end_of_data());
        }
      }
      run = static_cast<int>(short_code & 15);
      r.skip(length);
    } else {
      run = decode_code(t.run_before[table - 1], r);
      if (run == -2) return std::unexpected(error::end_of_data());
      if (run < 0) return error::invalid("invalid VLC code");
      if (run > zeros_left) return error::invalid("run_before out of range");
    }
    p -= run;
    zeros_left -= run;
    put(--p, level[i]);
  }
  return total;
}

template <PutKind kKind>
error::Result<int> read_block_at(bits::Reader& r, const Tables& t, int32_t* coeff_level, int start_idx, int end_idx,
                                 int max_num_coeff, int nc, const Placement& placement) {
  if (r.bits_left() >= kRoomBits) {
    RoomyBits b(r);
    auto n = read_block<RoomyBits, kKind>(b, t, coeff_level, start_idx, end_idx, max_num_coeff, nc, placement);
    r.set_pos(b.pos());
    return n;
  }
  return read_block<bits::Reader, kKind>(r, t, coeff_level, start_idx, end_idx, max_num_coeff, nc, placement);
}

// Read where the macroblock's data holds room for all its blocks, kept out
// of line: the DC blocks are a few a macroblock at most. The reader goes in
// by value and its position comes back, so that the caller's reader never
// has its address taken and keeps its position in a register.
struct RoomyRead {
  error::Result<int> n;
  size_t pos;
};

template <PutKind kKind>
[[gnu::noinline]] RoomyRead read_roomy(RoomyBits r, const Tables& t, int32_t* coeff_level, int end_idx,
                                       int max_num_coeff, int nc, const Placement& placement) {
  auto n = read_block<RoomyBits, kKind>(r, t, coeff_level, 0, end_idx, max_num_coeff, nc, placement);
  return {std::move(n), r.pos()};
}

// A block's bits at most (some 950, see kRoomBits), rounded up.
constexpr size_t kBlockBits = 1024;

// The counts around the macroblock and in it, as nC reads them: luma at
// (y + 1) * 5 + x + 1, the left neighbours in column 0 and the ones above in
// row 0; chroma likewise 3 wide. -1 where a neighbour is not available.
struct NearCounts {
  int8_t luma[25];
  int8_t chroma[2][9];

  explicit NearCounts(const MacroblockBlocks& mb) {
    luma[0] = -1;
    for (int i = 0; i < 4; ++i) {
      luma[1 + i] = mb.top_luma ? static_cast<int8_t>(mb.top_luma[12 + i]) : int8_t{-1};
      luma[(1 + i) * 5] = mb.left_luma ? static_cast<int8_t>(mb.left_luma[4 * i + 3]) : int8_t{-1};
      for (int x = 0; x < 4; ++x) luma[(1 + i) * 5 + 1 + x] = static_cast<int8_t>(mb.luma_counts[4 * i + x]);
    }
    for (int c = 0; c < 2; ++c) {
      int8_t* cc = chroma[c];
      cc[0] = -1;
      for (int i = 0; i < 2; ++i) {
        cc[1 + i] = mb.top_chroma ? static_cast<int8_t>(mb.top_chroma[c][2 + i]) : int8_t{-1};
        cc[(1 + i) * 3] = mb.left_chroma ? static_cast<int8_t>(mb.left_chroma[c][2 * i + 1]) : int8_t{-1};
        for (int x = 0; x < 2; ++x) cc[(1 + i) * 3 + 1 + x] = static_cast<int8_t>(mb.chroma_counts[c][2 * i + x]);
      }
    }
  }
};

// nC of the block whose count is at `at` in a cache `width` wide.
[[gnu::always_inline]] inline int nc_at(const int8_t* counts, int at, int width) {
  const int na = counts[at - 1], nb = counts[at - width];
  if ((na | nb) >= 0) return (na + nb + 1) >> 1;
  return (na & nb) >= 0 ? na + nb + 1 : 0;  // the one available, or 0
}

// One block of a macroblock. Without end checks the luma and chroma AC
// blocks (`kHot`, most of them) are read inline, the DC blocks out of line;
// the checked reader takes each block as residual_block does.
template <PutKind kKind, bool kHot, class Bits>
[[gnu::always_inline]] inline error::Result<int> mb_block(Bits& r, const Tables& t, int32_t* out, int end_idx,
                                                          int max_num_coeff, int nc, const Placement& placement) {
  if constexpr (kChecked<Bits>)
    return read_block_at<kKind>(r, t, out, 0, end_idx, max_num_coeff, nc, placement);
  else if constexpr (kHot)
    return read_block<Bits, kKind>(r, t, out, 0, end_idx, max_num_coeff, nc, placement);
  else {
    auto read = read_roomy<kKind>(r, t, out, end_idx, max_num_coeff, nc, placement);
    r.set_pos(read.pos);
    return std::move(read.n);
  }
}

// What the reading of a macroblock's blocks came to: all of them read, or
// the block (its place in the syntax order: the Intra 16x16 DC block 0, the
// luma blocks 1 + 4 * quarter + k, the chroma DC blocks 17 and 18, the
// chroma AC blocks 19 + 4 * c + k) where the reader without end checks
// stopped, short of room for it.
constexpr int kAllRead = -1;

// Whether a block may not start here: without end checks, a block starts
// only where the data holds room for the most it can take; the checked
// reader starts one anywhere.
template <class Bits>
[[gnu::always_inline]] inline bool short_of_room(const Bits& r, size_t room_end) {
  if constexpr (kChecked<Bits>)
    return false;
  else
    return r.pos() > room_end;
}

// The blocks from `from` on (those before it were read already, their
// counts in `near`).
template <class Bits>
[[gnu::always_inline]] inline error::Result<int> read_macroblock(Bits& r, const Tables& t, const MacroblockBlocks& mb,
                                                                 NearCounts& near, int from, size_t room_end) {
  if (mb.intra16 && from == 0) {
    if (short_of_room(r, room_end)) return 0;
    auto n = mb_block<PutKind::Scanned, false>(r, t, mb.luma_dc, 15, 16, nc_at(near.luma, 6, 5), {mb.scan4x4, nullptr});
    if (!n) return std::unexpected(n.error());
  }
  const int ac = mb.intra16 ? 1 : 0;
  for (int q = 0; q < 4; ++q) {
    if (!(mb.luma_quarters & (1 << q))) continue;
    for (int k = 0; k < 4; ++k) {
      const int step = 1 + 4 * q + k;
      if (step < from) continue;
      if (short_of_room(r, room_end)) return step;
      const int blk = 8 * (q >> 1) + 2 * (q & 1) + 4 * (k >> 1) + (k & 1);
      const int at = ((blk >> 2) + 1) * 5 + (blk & 3) + 1;
      const Placement placement = mb.transform_8x8 ? Placement{mb.scan8x8_quarters[k], mb.luma8x8}
                                                   : Placement{mb.scan4x4 + ac, mb.luma4x4};
      int32_t* out = mb.transform_8x8 ? mb.luma8[q] : mb.luma[blk];
      auto n = mb_block<PutKind::ScannedScaled, true>(r, t, out, 15 - ac, 16 - ac, nc_at(near.luma, at, 5), placement);
      if (!n) return std::unexpected(n.error());
      near.luma[at] = static_cast<int8_t>(*n);
      mb.luma_counts[blk] = static_cast<uint8_t>(*n);
    }
  }
  if (mb.chroma_coded == 0) return kAllRead;
  for (int c = 0; c < 2; ++c) {
    const int step = 17 + c;
    if (step < from) continue;
    if (short_of_room(r, room_end)) return step;
    auto n = mb_block<PutKind::AsRead, false>(r, t, mb.chroma_dc[c], 3, 4, -1, Placement{});
    if (!n) return std::unexpected(n.error());
  }
  if (mb.chroma_coded < 2) return kAllRead;
  for (int c = 0; c < 2; ++c) {
    for (int blk = 0; blk < 4; ++blk) {
      const int step = 19 + 4 * c + blk;
      if (step < from) continue;
      if (short_of_room(r, room_end)) return step;
      const int at = ((blk >> 1) + 1) * 3 + (blk & 1) + 1;
      auto n = mb_block<PutKind::ScannedScaled, true>(r, t, mb.chroma[c][blk], 14, 15, nc_at(near.chroma[c], at, 3),
                                                      {mb.scan4x4 + 1, mb.chroma_ac[c]});
      if (!n) return std::unexpected(n.error());
      near.chroma[c][at] = static_cast<int8_t>(*n);
      mb.chroma_counts[c][blk] = static_cast<uint8_t>(*n);
    }
  }
  return kAllRead;
}

// Near the end of the data, out of line: the reader with end checks, from
// the block where the reader without them stopped.
[[gnu::noinline]] error::Result<void> read_checked_macroblock(bits::Reader& r, const Tables& t,
                                                              const MacroblockBlocks& mb, NearCounts& near, int from) {
  auto e = read_macroblock(r, t, mb, near, from, 0);
  if (!e) return std::unexpected(e.error());
  return {};
}

// Inline in each of the builds below.
[[gnu::always_inline]] inline error::Result<void> read_blocks(bits::Reader& r, const MacroblockBlocks& mb) {
  static const Tables& t = tables();
  NearCounts near(mb);
  int from = 0;
  // Each block is read without end checks where the data holds room for
  // the most a block can take and for the eight bytes the last read loads;
  // the blocks past that point, in the last thousand bits or so of the
  // slice data, with them.
  constexpr size_t kRoom = kBlockBits + 64;
  if (r.bits_left() >= kRoom) {
    RoomyBits b(r);
    auto e = read_macroblock(b, t, mb, near, 0, r.size_bits() - kRoom);
    r.set_pos(b.pos());
    if (!e) return std::unexpected(e.error());
    if (*e == kAllRead) return {};
    from = *e;
  }
  return read_checked_macroblock(r, t, mb, near, from);
}

// Built also for processors with BMI2 and LZCNT: every code's leading zeros
// and the shifts by its length lie on the chain from one code's position to
// the next, where a count of leading zeros in one instruction and shifts by
// any register take a few cycles a code off it.
[[gnu::target("bmi,bmi2,lzcnt")]] error::Result<void> read_blocks_bit_ops(bits::Reader& r, const MacroblockBlocks& mb) {
  return read_blocks(r, mb);
}

error::Result<void> read_blocks_plain(bits::Reader& r, const MacroblockBlocks& mb) { return read_blocks(r, mb); }

bool has_bit_ops() {
  static const bool yes = __builtin_cpu_supports("bmi2") && __builtin_cpu_supports("lzcnt");
  return yes;
}

}  // namespace

error::Result<void> macroblock_blocks(bits::Reader& r, const MacroblockBlocks& mb, SimdPath path) {
  if (path == SimdPath::kAvx2 && has_bit_ops()) return read_blocks_bit_ops(r, mb);
  return read_blocks_plain(r, mb);
}

error::Result<int> residual_block(bits::Reader& r, int32_t* coeff_level, int start_idx, int end_idx, int max_num_coeff,
                                  int nc, const Placement& placement) {
  // Fetched once: the residual reading takes several blocks a macroblock.
  static const Tables& t = tables();
  if (placement.dequant)
    return read_block_at<PutKind::ScannedScaled>(r, t, coeff_level, start_idx, end_idx, max_num_coeff, nc, placement);
  if (placement.scan)
    return read_block_at<PutKind::Scanned>(r, t, coeff_level, start_idx, end_idx, max_num_coeff, nc, placement);
  return read_block_at<PutKind::AsRead>(r, t, coeff_level, start_idx, end_idx, max_num_coeff, nc, placement);
}

}  // namespace davud_video::h264::cavlc
