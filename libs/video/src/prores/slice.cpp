// Decoding the slices of one band: slice header, the three components, their
// transform and placement, and the alpha channel.

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

#include "davud/video/prores/dct.h"
#include "davud/video/prores/decode.h"

namespace davud_video::prores::decode {

namespace {

// Turns the compressed slices of one macroblock row into samples in the planes of a band.
// decode_band enters decode_band_into, which walks the slices across the row for each picture,
// checks the slice header, and decodes luma, Cb, Cr and any alpha in that order. Coefficient
// blocks go through transform_and_put, which either transforms straight into the plane or takes
// the clipping way through put_block. The context is only read, but scratch is overwritten from
// slice to slice, so calls running at once need a Scratch each.
std::size_t be16(const std::uint8_t* p) { return std::size_t{p[0]} << 8 | p[1]; }

// A coefficient's sample: scaled, offset, truncated toward zero and held
// within [low, high], NaN as low. With whole-number bounds, clamping before
// the truncation gives what clamping after it would, and the loop over a
// line becomes vector code.
inline std::uint16_t to_sample_clamped(float coefficient, float low, float high, const OutputScale& s) {
  const float scaled = coefficient * s.scale;
  const float shifted = scaled + s.offset;
  const float above = shifted > low ? shifted : low;
  const float inside = above < high ? above : high;
  return std::uint16_t(std::int32_t(inside));
}

// The samples of a block are made in a local array and then copied to the
// plane: stores through a byte plane could otherwise alias the block and the
// scale, and the loop would stay scalar.
template <class Sample>
[[gnu::always_inline]] inline void put_block_into(std::span<const float, 64> block, std::span<Sample> plane, std::size_t row_length, std::size_t x,
                    std::size_t y0, std::size_t rows, std::size_t pictures, std::size_t line_offset,
                    const OutputScale& scale) {
  // A block wholly right of the plane has nothing to store, and row_length - x below would wrap
  // for it.
  if (x >= row_length) return;
  const OutputScale s = scale;
  const float low = float(s.low), high = float(s.high);
  Sample samples[64];
  for (std::size_t i = 0; i < 64; ++i) samples[i] = Sample(to_sample_clamped(block[i], low, high, s));
  const std::size_t n = std::min<std::size_t>(8, row_length - x);
  for (std::size_t r = 0; r < 8; ++r) {
    const std::size_t line = pictures * (y0 + r) + line_offset;
    if (line >= rows) return;
    Sample* out = plane.data() + line * row_length + x;
    if (n == 8) {
      std::memcpy(out, samples + 8 * r, 8 * sizeof(Sample));
    } else {
      std::memcpy(out, samples + 8 * r, n * sizeof(Sample));
    }
  }
}

}  // namespace

// Indices up to 128 stand for themselves, with 0 taken as 1; above that each step adds 4. So 128
// gives 128, 129 gives 132 and 255 gives 636.
unsigned quant_scale(std::uint8_t quant_index) {
  const unsigned q = quant_index == 0 ? 1 : quant_index;
  return q <= 128 ? q : 4 * q - 384;
}

// Maps coefficients to samples of the given depth. Depth 10 gives scale 0.25, offset 512.5 and the
// range 4 to 1019; depth 8 gives 0.0625, 128.5 and 1 to 254. The extra 0.5 in the offset makes the
// later truncation round to nearest.
OutputScale OutputScale::for_depth(unsigned depth) {
  OutputScale s;
  s.scale = std::ldexp(1.0f, int(depth) - 12);
  s.offset = std::ldexp(1.0f, int(depth) - 1) + 0.5f;
  s.low = depth >= 10 ? 4 : 1;
  s.high = std::int32_t((1u << depth) - 1) - s.low;
  return s;
}

// Cloned for AVX2 like the transform: the same float operations in wider
// lanes, so the same samples.
__attribute__((target_clones("avx2", "default"))) void put_block(
    std::span<const float, 64> block, std::span<std::uint16_t> plane, std::size_t row_length, std::size_t x,
    std::size_t y0, std::size_t rows, std::size_t pictures, std::size_t line_offset, const OutputScale& scale) {
  // put_block_into is always inlined, so its loop is compiled inside each clone; an ordinary call
  // would lead both clones to one shared body.
  put_block_into(block, plane, row_length, x, y0, rows, pictures, line_offset, scale);
}

__attribute__((target_clones("avx2", "default"))) void put_block(
    std::span<const float, 64> block, std::span<std::uint8_t> plane, std::size_t row_length, std::size_t x,
    std::size_t y0, std::size_t rows, std::size_t pictures, std::size_t line_offset, const OutputScale& scale) {
  put_block_into(block, plane, row_length, x, y0, rows, pictures, line_offset, scale);
}

// Fills out with 256 values per macroblock, in lines of 16 * mb_count, from coded differences and
// runs of repeats. out must hold them all. The caller takes true as a corrupt slice.
bool decode_slice_alpha(std::span<const std::uint8_t> data, std::uint8_t alpha_type, std::size_t mb_count,
                        std::span<std::uint16_t> out) {
  const std::size_t total = 256 * mb_count;
  const unsigned n = alpha_type == 1 ? 8 : 16;
  const unsigned m = alpha_type == 1 ? 4 : 7;
  const std::uint32_t mask = (1u << n) - 1;
  // Past the end the reader yields 0 bits and its bits left go negative.
  CodeReader bits(data);
  // The first difference is taken from the highest value: with 8 bits, 255 plus 1 wraps to 0 under
  // the mask.
  std::uint32_t value = mask;
  std::size_t idx = 0;
  for (;;) {
    std::uint32_t d;
    if (bits.read_bits(1)) {
      d = bits.read_bits(n);
    } else {
      // The short form keeps the sign in its lowest bit and the magnitude less one above it: c = 4
      // gives 3 and c = 5 gives -3. It cannot express 0; repeats are left to the runs. The
      // negative wraps as unsigned, and the mask brings the sum back into range.
      const std::uint32_t c = bits.read_bits(m);
      d = (c >> 1) + 1;
      if (c & 1) d = 0u - d;
    }
    value = (value + d) & mask;
    out[idx++] = std::uint16_t(value);
    if (idx == total) break;
    // A 1 bit means another difference follows at once; a 0 bit means a run length does.
    if (bits.bits_left() > 0 && bits.read_bits(1)) continue;
    std::size_t run = bits.read_bits(4);
    // Lengths 1 to 15 fit the four bits; 0 there announces an 11-bit length, which may itself be 0
    // and then repeats nothing.
    if (run == 0) run = bits.read_bits(11);
    // A run longer than the slice is cut, so the fill stays within total.
    run = std::min(run, total - idx);
    std::fill_n(out.begin() + std::ptrdiff_t(idx), run, std::uint16_t(value));
    idx += run;
    if (idx == total) break;
    // After a run the next difference starts without a flag bit. When the data is used up instead,
    // the last value fills the rest.
    if (bits.bits_left() > 0) continue;
    std::fill(out.begin() + std::ptrdiff_t(idx), out.begin() + std::ptrdiff_t(total), std::uint16_t(value));
    break;
  }
  return bits.bits_left() < -64;
}

// Eight-bit alpha is widened by repeating its top bits below it, so that full stays full: at depth
// 10, 255 becomes 1020 | 3 = 1023, and 128 becomes 514. Sixteen-bit alpha just loses its low bits.
// The shifts need a depth from 8 to 16.
std::uint16_t alpha_to_depth(std::uint16_t value, std::uint8_t alpha_type, unsigned depth) {
  if (alpha_type == 1) {
    const unsigned s = std::min(16u - depth, 8u);
    return std::uint16_t(((unsigned{value} << (depth - 8)) | (unsigned{value} >> s)) & ((1u << depth) - 1));
  }
  return std::uint16_t(value >> (16 - depth));
}

namespace {

// idct8x8 and put_block of one block: a block wholly inside the band's
// lines goes to its samples in one pass, the rest the two steps' way.
template <class Sample>
void transform_and_put(std::span<float, 64> block, std::span<Sample> plane, std::size_t row_length, std::size_t x,
                       std::size_t y0, std::size_t rows, std::size_t pictures, std::size_t line_offset,
                       const OutputScale& scale, const dct::SampleScale& samples) {
  const std::size_t first_line = pictures * y0 + line_offset;
  // first_line + 7 * pictures is the block's last line. The direct way does no clipping of its
  // own, so a block crossing the right or lower edge must take the other.
  if (x + 8 <= row_length && first_line + 7 * pictures < rows) {
    dct::idct8x8_into(block, samples, plane.data() + first_line * row_length + x, pictures * row_length);
    return;
  }
  dct::idct8x8(block);
  put_block(block, plane, row_length, x, y0, rows, pictures, line_offset, scale);
}

// Decodes row band_index of the slices of each picture into one band; with two pictures, their
// lines alternate in it. band_index must be a valid macroblock row, as the slice index made from
// it is not checked. The first corrupt slice ends the call, leaving the samples already stored in
// the band.
template <class Sample>
std::expected<void, Error> decode_band_into(const DecodeContext& context, std::size_t band_index,
                                            const PlaneBand<Sample>& band, Scratch& scratch) {
  const std::size_t pictures = context.pictures.size();
  const bool has_alpha = context.alpha_type != 0;
  std::array<float, 64> luma_q;
  std::array<float, 64> chroma_q;
  const dct::SampleScale samples{context.scale.scale, context.scale.offset, float(context.scale.low),
                                 float(context.scale.high)};
  for (std::size_t p = 0; p < pictures; ++p) {
    const PictureLayout& layout = context.pictures[p];
    const std::size_t per_row = layout.row_widths.size();
    const std::size_t line_offset = layout.picture.line_offset;
    std::size_t mx = 0;
    for (std::size_t pos = 0; pos < per_row; ++pos) {
      // Slices are numbered across, then down: with 8 per row, position 2 of band 3 is slice 26.
      const std::size_t index = band_index * per_row + pos;
      const std::size_t k = layout.row_widths[pos];
      const std::size_t first_mb = mx;
      // Moved on before any continue below, so the next slice still starts in its own column.
      mx += k;
      const auto corrupt = [&] { return std::unexpected(Error::corrupt_slice(p, index)); };
      const auto [offset, size] = layout.picture.slices[index];
      if (size < 6) return corrupt();
      const std::uint8_t* s = context.data.data() + offset;
      const std::size_t header_size = s[0] >> 3;
      // Alpha needs two more header bytes, since the Cr size is read from bytes 6 and 7.
      if (header_size < (has_alpha ? 8u : 6u) || header_size > size) return corrupt();
      const std::size_t payload = size - header_size;
      const std::size_t y_size = be16(s + 2);
      const std::size_t cb_size = be16(s + 4);
      std::size_t cr_size;
      if (has_alpha) {
        cr_size = be16(s + 6);
      } else {
        // Without alpha, Cr takes what luma and Cb leave: a payload of 1000 with 600 and 200
        // leaves 200. Checking first keeps the subtraction from wrapping.
        if (y_size + cb_size > payload) return corrupt();
        cr_size = payload - y_size - cb_size;
      }
      if (y_size + cb_size + cr_size > payload) return corrupt();

      // The scale belongs to the slice, so both weighted matrices are rebuilt for each one.
      const float q = float(quant_scale(s[1]));
      for (std::size_t i = 0; i < 64; ++i) {
        luma_q[i] = float(context.luma_matrix[i]) * q;
        chroma_q[i] = float(context.chroma_matrix[i]) * q;
      }
      const std::uint8_t* y_data = s + header_size;
      const std::uint8_t* cb_data = y_data + y_size;
      const std::uint8_t* cr_data = cb_data + cb_size;
      // This is the logarithm only when k is a power of two: 8 macroblocks give 3, and adding 2
      // stands for their 32 luma blocks.
      const unsigned log2_mbs = unsigned(std::countr_zero(k));
      std::span<Block> blocks(scratch.blocks);

      // Luma: four blocks per macroblock, top left, top right, bottom left,
      // bottom right.
      const std::size_t y_blocks = 4 * k;
      // decode_component returns true on failure, whereas the chroma lambda below returns true on
      // success.
      if (decode_component({y_data, y_size}, log2_mbs + 2, context.scan, luma_q, blocks, y_blocks))
        return corrupt();
      for (std::size_t j = 0; j < y_blocks; ++j)
        transform_and_put(blocks[j], band.y, context.width, 16 * first_mb + 16 * (j / 4) + 8 * (j % 2),
                          8 * ((j / 2) % 2), band.rows, pictures, line_offset, context.scale, samples);
      // Chroma: 4:2:2 has an upper and a lower block per macroblock; 4:4:4
      // goes top left, bottom left, top right, bottom right.
      const std::size_t c_blocks = context.chroma_444 ? 4 * k : 2 * k;
      const unsigned c_log2 = log2_mbs + (context.chroma_444 ? 2 : 1);
      const auto chroma = [&](const std::uint8_t* bytes, std::size_t length, std::span<Sample> plane) {
        if (decode_component({bytes, length}, c_log2, context.scan, chroma_q, blocks, c_blocks)) return false;
        for (std::size_t j = 0; j < c_blocks; ++j) {
          // Block 6 in 4:4:4 is the top right of the second macroblock, 24 samples in; block 5 in
          // 4:2:2 is the lower block of the third, 16 samples in.
          const std::size_t x = context.chroma_444 ? 16 * first_mb + 16 * (j / 4) + 8 * ((j / 2) % 2)
                                                   : 8 * first_mb + 8 * (j / 2);
          transform_and_put(blocks[j], plane, context.chroma_width, x, 8 * (j % 2), band.rows, pictures,
                            line_offset, context.scale, samples);
        }
        return true;
      };
      // Both planes share the blocks in scratch, so Cb has to be placed before Cr is decoded.
      if (!chroma(cb_data, cb_size, band.cb) || !chroma(cr_data, cr_size, band.cr)) return corrupt();

      if (has_alpha) {
        const std::uint8_t* a_data = cr_data + cr_size;
        const std::size_t a_size = payload - y_size - cb_size - cr_size;
        if (decode_slice_alpha({a_data, a_size}, context.alpha_type, k, scratch.alpha)) return corrupt();
        if (!band.alpha) continue;
        // Decoded alpha lines stay 16 * k values long even where x_end cuts the slice at the
        // frame's width, so the index into scratch must use this length.
        const std::size_t line_values = 16 * k;
        const std::size_t x_end = std::min(16 * (first_mb + k), context.width);
        for (std::size_t l = 0; l < 16; ++l) {
          const std::size_t line = l * pictures + line_offset;
          if (line >= band.rows) break;
          Sample* out = band.alpha->data() + line * context.width;
          for (std::size_t x = 16 * first_mb; x < x_end; ++x)
            out[x] = Sample(alpha_to_depth(scratch.alpha[l * line_values + (x - 16 * first_mb)], context.alpha_type,
                                    context.depth));
        }
      }
    }
  }
  return {};
}

}  // namespace

// The band's type settles Sample, and with it the put_block overload used for clipped blocks.
std::expected<void, Error> decode_band(const DecodeContext& context, std::size_t band_index, const Band& band,
                                       Scratch& scratch) {
  return decode_band_into(context, band_index, band, scratch);
}

std::expected<void, Error> decode_band(const DecodeContext& context, std::size_t band_index, const Band8& band,
                                       Scratch& scratch) {
  return decode_band_into(context, band_index, band, scratch);
}

}  // namespace davud_video::prores::decode
