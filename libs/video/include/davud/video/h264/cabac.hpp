#pragma once
// CABAC arithmetic decoding engine and context variables.

#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "davud/video/h264/bits.hpp"

namespace davud_video::h264::cabac {

inline constexpr int kContexts = 436;

// The standard's state transition and range tables, shared with tests.
extern const uint8_t kRangeLps[64][4];
extern const uint8_t kTransLps[64];
// The same tables by whole context state (pStateIdx * 2 + valMPS), in one
// record so that one base address reaches them all. `word[state]` holds in
// byte q (0..3) the range of the least probable symbol for (codIRange >> 6)
// & 3 == q, in bytes 4 and 5 the next state after the most and the least
// probable symbol, and in byte 6 the state itself: the range of a bin comes
// from the word alone and a shift by codIRange, with no table read waiting
// for codIRange, and a loop can carry one word where it would carry the
// state and its ranges. At [(codIRange & 0xC0) * 2 + state]: that range
// renormalised (doubled until it is at least 256) and the number of
// doublings.
struct BinTables {
  std::array<uint64_t, 128> word;
  std::array<uint8_t, 512> lps_shift;
  std::array<uint16_t, 512> lps_renormed;
};
extern const BinTables kBinTables;

// `if_set` where `cond` is not 0, else `if_clear`, without a branch: where
// the condition is a bin just decoded, a branch would be mispredicted about
// as often as the bin is hard to foresee. (The compiler may turn a plain
// select into a branch.)
template <class T>
inline T pick(unsigned cond, T if_set, T if_clear) {
#if defined(__x86_64__)
  static_assert(sizeof(T) == 4 || sizeof(T) == 8);
  asm("test %[cond], %[cond]\n\t"
      "cmovne %[set], %[out]"
      : [out] "+r"(if_clear)
      : [cond] "r"(cond), [set] "r"(if_set)
      : "cc");
  return if_clear;
#else
  return cond ? if_set : if_clear;
#endif
}

class Engine;

// The arithmetic decoder's registers. codIOffset is held with the next
// `k` bits of the stream below it, read ahead four bytes at a time, so that
// a bin costs no bit reads. A copy kept in a function's own variable stays
// in registers across the context stores (byte stores, which may alias
// anything in memory): the hot residual loops work on one and put it back.
class Coder {
 public:
  int decision(uint8_t& context) { return decision(context, context); }
  // The same with the context's state `s` already at hand (read ahead of
  // the bin before it, say).
  int decision(unsigned s, uint8_t& context) { return decision_by_word(kBinTables.word[s], context); }
  // The same with the state's word (BinTables::word) at hand instead.
  int decision_by_word(uint64_t word, uint8_t& context) {
    // Both outcomes are worked out side by side and one is picked: the
    // least probable symbol's range comes renormalised from the table, the
    // most probable's needs at most one doubling. Which symbol comes is hard
    // to foresee, so no branch depends on it.
    const BinTables& t = kBinTables;
    const uint32_t range_in = range_;
    const unsigned s = static_cast<uint8_t>(word >> 48);
    const unsigned at = (range_in & 0xC0) * 2 + s;
    const uint32_t mps_range = range_in - static_cast<uint8_t>(word >> ((range_in >> 3) & 0x18));
    const uint32_t lps_range = t.lps_renormed[at];
    const uint32_t lps_shift = t.lps_shift[at];
    const uint64_t scaled = uint64_t{mps_range} << k_;
    uint32_t shift = mps_range < 256 ? 1 : 0;
    uint32_t range = mps_range << shift;
    uint64_t value = value_;
    const uint64_t lps_value = value - scaled;
    unsigned is_lps;
#if defined(__x86_64__)
    // Conditional moves, which the compiler may turn into a branch.
    uint8_t flag;
    asm("cmp %[scaled], %[value]\n\t"
        "setae %[flag]\n\t"
        "cmovae %[lps_value], %[value]\n\t"
        "cmovae %[lps_range], %[range]\n\t"
        "cmovae %[lps_shift], %[shift]"
        : [value] "+r"(value), [range] "+r"(range), [shift] "+r"(shift), [flag] "=&q"(flag)
        : [scaled] "r"(scaled), [lps_value] "r"(lps_value), [lps_range] "r"(lps_range), [lps_shift] "r"(lps_shift)
        : "cc");
    is_lps = flag;
#else
    is_lps = value >= scaled;
    const uint32_t mask = 0u - is_lps;
    value -= scaled & (uint64_t{0} - is_lps);
    range ^= (range ^ lps_range) & mask;
    shift ^= (shift ^ lps_shift) & mask;
#endif
    value_ = value;
    range_ = range;
    k_ -= static_cast<int>(shift);
    context = static_cast<uint8_t>(word >> (32 + 8 * is_lps));
    if (k_ < kLow) [[unlikely]] refill();
    return static_cast<int>((s & 1) ^ is_lps);
  }
  int bypass() {
    --k_;
    const uint64_t scaled = uint64_t{range_} << k_;
    uint64_t value = value_;
    unsigned bin;
#if defined(__x86_64__)
    uint8_t flag;
    const uint64_t less = value - scaled;
    asm("cmp %[scaled], %[value]\n\t"
        "setae %[flag]\n\t"
        "cmovae %[less], %[value]"
        : [value] "+r"(value), [flag] "=&q"(flag)
        : [scaled] "r"(scaled), [less] "r"(less)
        : "cc");
    bin = flag;
#else
    bin = value >= scaled;
    value -= scaled & (uint64_t{0} - bin);
#endif
    value_ = value;
    if (k_ < kLow) [[unlikely]] refill();
    return static_cast<int>(bin);
  }
  int terminate() {
    range_ -= 2;
    if (value_ >= uint64_t{range_} << k_) return 1;
    const int n = shift_of(range_);
    range_ <<= n;
    k_ -= n;
    if (k_ < kLow) [[unlikely]] refill();
    return 0;
  }

 private:
  friend class Engine;
  // Bits kept below codIOffset: a bin takes at most seven.
  static constexpr int kLow = 8;
  // The renormalisation's shift: codIRange is never 0.
  static int shift_of(uint32_t range) { return __builtin_clz(range) - 23; }
  void refill() {
    if (end_ - ptr_ >= 4) {
      uint32_t word;
      std::memcpy(&word, ptr_, 4);
      if constexpr (std::endian::native == std::endian::little) word = std::byteswap(word);
      value_ = (value_ << 32) | word;
      ptr_ += 4;
      k_ += 32;
    } else {
      *this = refill_near_end(*this);
    }
  }
  // The last bytes and what lies past them; taken by value so that the
  // caller's copy stays out of memory.
  [[gnu::noinline]] static Coder refill_near_end(Coder c);

  uint64_t value_ = 0;    // codIOffset << k_ | the next k_ bits
  uint32_t range_ = 510;  // codIRange
  int k_ = kLow;
  const uint8_t* ptr_ = nullptr;  // next byte to read ahead
  const uint8_t* end_ = nullptr;
  Engine* engine_ = nullptr;
};

class Engine {
 public:
  // Bins decoded before init_decoder read as past the end of the data.
  explicit Engine(bits::Reader& r) : r_(r) { coder_.engine_ = this; }
  Engine(const Engine&) = delete;
  Engine& operator=(const Engine&) = delete;

  // Context variables for an I slice (`init_idc` ignored) or a P/B slice with
  // cabac_init_idc `init_idc`, at slice QP `qp`.
  void init_contexts(bool intra_slice, unsigned init_idc, int qp);
  // Reads the nine bits of codIOffset at the reader's position.
  void init_decoder();

  int decision(int ctx) { return coder_.decision(state[ctx]); }
  int bypass() { return coder_.bypass(); }
  int terminate() { return coder_.terminate(); }

  // The registers, for a loop to work on its own copy and put back.
  Coder coder() const { return coder_; }
  void set_coder(const Coder& c) { coder_ = c; }

  // The reader, at the position of the next bit the decoder has not taken
  // (as after PCM samples' alignment); past the end of the data once bins
  // have read on into the zeros that stand in for missing bytes.
  bits::Reader& reader();
  // Bits of the data the standard's decoder has taken so far, counted from
  // the start of the data (the nine bits of codIOffset included).
  size_t taken_bits() const;
  // The end of the bytes the standard's engine would have loaded by now,
  // four at a time from where the decoder last started: how far a slice has
  // run past its end is bounded by this.
  size_t load_end() const;

  // Context state: pStateIdx * 2 + valMPS.
  std::array<uint8_t, kContexts> state{};

 private:
  friend class Coder;
  bits::Reader& r_;
  Coder coder_;
  // Zero bits read ahead past the end of the data: missing bytes read as zero.
  int past_end_ = 0;
  // The byte at which the decoder last started (slice data, or after PCM samples).
  size_t start_ = 0;
};

}  // namespace davud_video::h264::cabac
