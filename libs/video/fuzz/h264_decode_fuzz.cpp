// Fuzz entry for the H.264 decoder: whatever the bytes, decoding fails
// cleanly or gives pictures, and every picture has the planes its size says.
// The first byte chooses what is fed: 0 an Annex B stream, 1 an avcC record
// and length-prefixed samples on two threads with pictures lent (as the
// movie reader has them, the last one held while the next sample decodes),
// 2 a sequence parameter set, 3 a picture parameter set.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>
#include <vector>

#include "davud/video/h264/decoder.h"
#include "davud/video/h264/params.hpp"

namespace h264_decode_fuzz {

using davud_video::h264::Picture;

void check(const std::vector<Picture>& pictures) {
  for (const auto& p : pictures) {
    const size_t cw = p.width - p.width / 2, ch = p.height - p.height / 2;
    if (p.lent) {
      // Lent planes reach the last sample of the crop, rows a stride apart.
      const auto reaches = [](std::span<const uint8_t> plane, size_t stride, size_t w, size_t h) {
        return h == 0 || (stride >= w && plane.size() >= (h - 1) * stride + w);
      };
      if (!reaches(p.y_plane(), p.y_stride, p.width, p.height) || !reaches(p.u_plane(), p.uv_stride, cw, ch) ||
          !reaches(p.v_plane(), p.uv_stride, cw, ch) || !p.y.empty()) {
        std::abort();
      }
      continue;
    }
    if (p.y.size() != size_t{p.width} * p.height || p.u.size() != cw * ch || p.v.size() != cw * ch) std::abort();
  }
}

// A held picture's samples are read again after more decoding: its frame
// must not have been reused meanwhile.
uint32_t sum(const Picture& p) {
  uint32_t s = 0;
  for (size_t r = 0; r < p.height; ++r)
    for (const uint8_t v : p.y_plane().subspan(r * p.y_stride, p.width)) s += v;
  return s;
}

void annexb(std::span<const uint8_t> data) {
  auto d = davud_video::h264::decoder::Decoder::with_threads(1);
  // Two calls, so a picture may also be cut in two.
  const size_t half = data.size() / 2;
  if (auto r = d.decode(data.first(half), 1)) check(*r);
  if (auto r = d.decode(data.subspan(half), 2)) check(*r);
  check(d.flush());
}

void avcc(std::span<const uint8_t> data) {
  if (data.empty()) return;
  const size_t record_len = std::min<size_t>(data[0], data.size() - 1);
  auto d = davud_video::h264::decoder::Decoder::with_threads(2);
  d.set_lending(true);
  (void)d.configure_avcc(data.subspan(1, record_len));
  data = data.subspan(1 + record_len);
  uint64_t tag = 0;
  std::vector<Picture> held;
  uint32_t held_sum = 0;
  const auto take = [&](std::vector<Picture> pictures) {
    check(pictures);
    if (!held.empty() && sum(held.back()) != held_sum) std::abort();
    if (pictures.empty()) return;
    held = std::move(pictures);
    held_sum = sum(held.back());
  };
  while (data.size() >= 2) {
    const size_t n = std::min<size_t>((size_t{data[0]} << 8) | data[1], data.size() - 2);
    if (auto r = d.decode(data.subspan(2, n), tag++)) take(std::move(*r));
    data = data.subspan(2 + n);
  }
  take(d.flush());
}

void parameter_sets(std::span<const uint8_t> data, bool pps) {
  using namespace davud_video::h264::params;
  if (!pps) {
    (void)Sps::parse(data);
    return;
  }
  // PPS against the High profile SPS (id 0) of a one-macroblock x264 stream.
  static const std::vector<uint8_t> sps_rbsp = {0x64, 0x00, 0x0A, 0xAC, 0xD9, 0x5E, 0xC0, 0x44, 0x00, 0x00, 0x00,
                                                0x04, 0x00, 0x00, 0x00, 0xC8, 0x3C, 0x48, 0x96, 0x58};
  Pps::SpsTable table{};
  auto sps = Sps::parse(sps_rbsp);
  if (!sps) std::abort();
  table[sps->seq_parameter_set_id] = std::make_shared<const Sps>(*sps);
  (void)Pps::parse(data, table);
}

}  // namespace h264_decode_fuzz

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const std::span<const uint8_t> rest(data + 1, size - 1);
  switch (data[0] % 4) {
    case 0: h264_decode_fuzz::annexb(rest); break;
    case 1: h264_decode_fuzz::avcc(rest); break;
    case 2: h264_decode_fuzz::parameter_sets(rest, false); break;
    default: h264_decode_fuzz::parameter_sets(rest, true); break;
  }
  return 0;
}
