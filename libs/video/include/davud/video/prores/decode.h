#pragma once
// The ProRes frame decoder: one compressed frame in, 16-bit planes out. The
// macroblock rows of a frame (bands) are independent and decode in parallel.

#include <array>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <memory_resource>
#include <optional>
#include <span>
#include <utility>
#include <vector>

#include "davud/video/prores/error.h"
#include "davud/video/prores/frame.h"
#include "davud/video/prores/header.h"

namespace davud_video::prores::decode {

struct DecodeOptions {
  // Depth of the output samples, 8 to 16; absent means 10 for 4:2:2 and 12
  // for 4:4:4.
  std::optional<std::uint8_t> output_depth;
  // Decode the macroblock rows on the data-parallel pool; otherwise one after
  // the other on the calling thread.
  bool parallel = false;
};

// Decodes one frame into a new Frame.
std::expected<Frame, Error> decode_frame_with(std::span<const std::uint8_t> data, const DecodeOptions& options);

// Decodes one frame into `frame`, reusing its sample buffers. On a failure
// before any slice is decoded the frame is untouched; on a corrupt slice it is
// left with empty planes and no alpha, its other fields unchanged.
std::expected<void, Error> decode_frame_into(std::span<const std::uint8_t> data, const DecodeOptions& options,
                                             Frame& frame);

// Decodes one frame at depth 8 into `frame`, reusing its buffers: the
// samples decode_frame_into gives at output depth 8, a byte each, written as
// the bands are decoded. On a failure the frame holds no picture (width and
// height 0) and keeps its buffers.
std::expected<void, Error> decode_frame8_into(std::span<const std::uint8_t> data, bool parallel, Frame8& frame);

// --- Picture layout -------------------------------------------------------

// One picture of a frame (one field of an interlaced frame).
struct Picture {
  // (offset from the start of the frame data, size in bytes) per slice, in
  // slice order: row by row from the top, left to right within a row.
  std::pmr::vector<std::pair<std::size_t, std::size_t>> slices;
  // The first frame line of this picture: 0, or 1 for the lower field.
  std::size_t line_offset = 0;
};

struct PictureLayout {
  Picture picture;
  std::pmr::vector<std::size_t> row_widths;
};

// Finds the pictures of a frame and the byte range of every slice; nothing
// is decoded. The arrays come from `memory`.
std::expected<std::pmr::vector<PictureLayout>, Error> lay_out_pictures(
    std::span<const std::uint8_t> data, const header::FrameHeader& header,
    std::pmr::memory_resource* memory = std::pmr::get_default_resource());

// --- Coefficients ---------------------------------------------------------

// Coding orders of the 64 coefficients of a block, as raster indices
// (SMPTE RDD 36 progressive and interlaced block scans).
inline constexpr std::array<std::uint8_t, 64> progressive_scan{
    0,  1,  8,  9,  2,  3,  10, 11, 16, 17, 24, 25, 18, 19, 26, 27, 4,  5,  12, 20, 13, 6,
    7,  14, 21, 28, 29, 22, 15, 23, 30, 31, 32, 33, 40, 48, 41, 34, 35, 42, 49, 56, 57, 50,
    43, 36, 37, 44, 51, 58, 59, 52, 45, 38, 39, 46, 53, 60, 61, 54, 47, 55, 62, 63};
inline constexpr std::array<std::uint8_t, 64> interlaced_scan{
    0,  8,  1,  9,  16, 24, 17, 25, 2,  10, 3,  11, 18, 26, 19, 27, 32, 40, 33, 34, 41, 48,
    56, 49, 42, 35, 43, 50, 57, 58, 51, 59, 4,  12, 5,  6,  13, 20, 28, 21, 14, 7,  15, 22,
    29, 36, 44, 37, 30, 23, 31, 38, 45, 52, 60, 53, 46, 39, 47, 54, 61, 62, 55, 63};

// A Rice / exp-Golomb codebook: Rice order, exp-Golomb order, switch value.
struct Codebook {
  unsigned rice = 0;
  unsigned golomb = 0;
  unsigned switch_at = 0;
  friend bool operator==(const Codebook&, const Codebook&) = default;
};

inline constexpr Codebook first_dc_codebook{5, 6, 0};
// Codebooks chosen by the previous DC code (capped at 6), run (capped at 15)
// and level (capped at 9).
Codebook dc_codebook(std::uint64_t previous_code);
Codebook run_codebook(std::uint64_t previous_run);
Codebook level_codebook(std::uint64_t previous_level);

// Reads a component's bits most significant first; bits past the end read
// as 0 and still count as consumed, so bits_left() may become negative.
class CodeReader {
 public:
  explicit CodeReader(std::span<const std::uint8_t> data) : data_(data) {}

  // One codeword; nothing when it needs more than 56 bits or its value
  // reaches 2^32.
  std::optional<std::uint32_t> read_codeword(Codebook book);
  std::uint32_t read_bits(unsigned n);  // n from 0 to 32
  // The next 64 bits without consuming them.
  std::uint64_t peek64() const;
  std::int64_t bits_left() const { return std::int64_t(data_.size()) * 8 - std::int64_t(consumed_); }
  std::uint64_t consumed() const { return consumed_; }

 private:
  std::span<const std::uint8_t> data_;
  std::uint64_t consumed_ = 0;
};

using Block = std::array<float, 64>;

// Decodes the coded bytes of one component of one slice into the first
// `count` (= 2^log2_blocks) blocks, dequantised by `qmat`. Returns true when
// the data is bad.
bool decode_component(std::span<const std::uint8_t> data, unsigned log2_blocks,
                      std::span<const std::uint8_t, 64> scan, std::span<const float, 64> qmat,
                      std::span<Block> blocks, std::size_t count);

// --- Slices ---------------------------------------------------------------

// Quantisation scale of a slice's quantisation index (0 counts as 1).
unsigned quant_scale(std::uint8_t quant_index);

// From transform output to samples of depth D: output x 2^(D-12) + 2^(D-1),
// rounded half up and clamped to [low, high].
struct OutputScale {
  float scale = 1.0f;
  float offset = 2048.5f;
  std::int32_t low = 4;
  std::int32_t high = 4091;
  static OutputScale for_depth(unsigned depth);
};

// Consecutive whole lines of the planes: one macroblock row of every picture.
// Without alpha lines, a frame's alpha is still decoded, and checked, but
// not kept.
template <class Sample>
struct PlaneBand {
  std::span<Sample> y;
  std::span<Sample> cb;
  std::span<Sample> cr;
  std::optional<std::span<Sample>> alpha;
  std::size_t rows = 0;
};
using Band = PlaneBand<std::uint16_t>;
using Band8 = PlaneBand<std::uint8_t>;  // depth 8 only

// Working memory of one decoding job, zeroed.
struct Scratch {
  std::array<Block, 32> blocks{};          // a slice of 8 macroblocks, 4 blocks each
  std::array<std::uint16_t, 2048> alpha{};  // 16 lines of 128 values
};

// Stores one transformed block into a band's lines of one plane; parts
// beyond the right edge or below the band's last line are dropped.
void put_block(std::span<const float, 64> block, std::span<std::uint16_t> plane, std::size_t row_length,
               std::size_t x, std::size_t y0, std::size_t rows, std::size_t pictures, std::size_t line_offset,
               const OutputScale& scale);
// The same into 8-bit lines, for scales whose samples fit a byte.
void put_block(std::span<const float, 64> block, std::span<std::uint8_t> plane, std::size_t row_length,
               std::size_t x, std::size_t y0, std::size_t rows, std::size_t pictures, std::size_t line_offset,
               const OutputScale& scale);

// Decodes the alpha of a slice of `mb_count` macroblocks (16 lines of
// 16 x mb_count values) into `out`. Returns true when the data is overrun by
// more than 64 bits.
bool decode_slice_alpha(std::span<const std::uint8_t> data, std::uint8_t alpha_type, std::size_t mb_count,
                        std::span<std::uint16_t> out);

// An alpha value of the coded width (8 or 16 bits) at the output depth.
std::uint16_t alpha_to_depth(std::uint16_t value, std::uint8_t alpha_type, unsigned depth);

// What every band job of one frame reads; nothing writes to it meanwhile.
struct DecodeContext {
  std::span<const std::uint8_t> data;
  std::span<const PictureLayout> pictures;
  std::array<std::uint8_t, 64> luma_matrix{};
  std::array<std::uint8_t, 64> chroma_matrix{};
  std::span<const std::uint8_t, 64> scan = progressive_scan;
  OutputScale scale;
  bool chroma_444 = false;
  std::uint8_t alpha_type = 0;
  unsigned depth = 10;
  std::size_t width = 0;
  std::size_t chroma_width = 0;
};

// Decodes every slice of band `band_index`; the first failing slice ends it
// with a CorruptSlice error.
std::expected<void, Error> decode_band(const DecodeContext& context, std::size_t band_index, const Band& band,
                                       Scratch& scratch);
// The same into 8-bit lines; the context's depth is 8.
std::expected<void, Error> decode_band(const DecodeContext& context, std::size_t band_index, const Band8& band,
                                       Scratch& scratch);

}  // namespace davud_video::prores::decode
