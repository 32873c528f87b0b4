/*
 * Builds movies from the inside out: functions fill a Buf with a box body, wrap it through box or
 * full_box, and parents concatenate finished children. There are two routes to a track. trak makes
 * equal samples in one chunk at a chosen file offset, while track_box works from a TrackSpec and
 * is what movie_file uses to assemble a complete file. Sizes come from the wrapped bodies, but
 * counts and offsets are written as given.
 */
#pragma once

// Whole movie files built box by box for the tests.

#include <string>
#include <utility>
#include <vector>

#include "bytes_util.h"

namespace media_test {

inline Buf mvhd(std::uint32_t timescale, std::uint32_t duration) {
  Buf b(8, 0);
  put_u32(b, timescale);
  put_u32(b, duration);
  // The 80 bytes cover rate, volume, reserved space, matrix, predefined fields and next track id,
  // all left zero.
  b.resize(b.size() + 80, 0);
  return full_box("mvhd", 0, 0, b);
}

inline Buf tkhd(std::uint32_t track_id, std::uint32_t flags = 1, std::uint32_t width = 64, std::uint32_t height = 48) {
  Buf b(8, 0);
  put_u32(b, track_id);
  b.resize(b.size() + 4 + 4 + 8 + 8, 0);
  // The identity matrix: its first two diagonal terms are 16.16 fixed point, the last is 2.30, so
  // 0x40000000 is 1.0. Width and height below are 16.16 too.
  for (std::uint32_t m : {0x10000u, 0u, 0u, 0u, 0x10000u, 0u, 0u, 0u, 0x40000000u}) put_u32(b, m);
  put_u32(b, width << 16);
  put_u32(b, height << 16);
  return full_box("tkhd", 0, flags, b);
}

// The language packs three letters into 5 bits each, counted from 0x60: u, n, d are 21, 14 and 4,
// giving 0x55C4.
inline Buf mdhd(std::uint32_t timescale, std::uint16_t language = 0x55C4) {
  Buf b(8, 0);
  put_u32(b, timescale);
  put_u32(b, 0);
  put_u16(b, language);
  put_u16(b, 0);
  return full_box("mdhd", 0, 0, b);
}

inline Buf hdlr(std::string_view type, const Buf& name = {0}) {
  Buf b(4, 0);
  put_cc(b, type);
  b.resize(b.size() + 12, 0);
  put(b, name);
  return full_box("hdlr", 0, 0, b);
}

inline Buf stsd(std::string_view code, const Buf& entry_body) {
  Buf b;
  put_u32(b, 1);
  put(b, box(code, entry_body));
  return full_box("stsd", 0, 0, b);
}

inline Buf words_box(std::string_view type, std::initializer_list<std::uint32_t> words) {
  Buf b;
  for (auto w : words) put_u32(b, w);
  return full_box(type, 0, 0, b);
}

// One track with `n` samples of `size` bytes from `offset`, one chunk.
inline Buf trak(std::uint32_t id, std::string_view handler, std::string_view code, const Buf& entry, std::uint32_t n,
         std::uint32_t size, std::uint32_t offset, const Buf& extra = {}) {
  // A nonzero size in stsz applies to all samples, so no size list follows. The stco offset counts
  // from the start of the file, so the caller must know where the data will lie.
  const Buf stbl = box("stbl", cat({stsd(code, entry), words_box("stts", {1, n, 100}), words_box("stsc", {1, 1, n, 1}),
                                    words_box("stsz", {size, n}), words_box("stco", {1, offset})}));
  return box("trak", cat({tkhd(id), extra, box("mdia", cat({mdhd(1000), hdlr(handler), box("minf", stbl)}))}));
}

inline Buf ftyp(std::string_view brand) {
  Buf b;
  put_cc(b, brand);
  put_u32(b, 0x200);
  put_cc(b, "isom");
  return box("ftyp", b);
}

// A track described field by field; every sample is one byte at offset 0.
struct TrackSpec {
  std::uint32_t id = 1;
  bool enabled = true;
  std::string handler = "vide";
  std::string code = "jpeg";
  Buf entry = video_entry(64, 48);
  std::uint32_t timescale = 1000;
  // Goes into stsc and stsz only; nothing here makes it agree with the counts in stts or ctts.
  std::uint32_t samples = 0;
  std::vector<std::pair<std::uint32_t, std::uint32_t>> stts;  // (count, delta)
  std::vector<std::pair<std::uint32_t, std::uint32_t>> ctts;  // (count, offset)
  std::uint32_t tkhd_width = 64;
  std::uint32_t tkhd_height = 48;
  Buf extra;  // more "trak" children, such as "edts"
};

inline Buf run_table(std::string_view type, const std::vector<std::pair<std::uint32_t, std::uint32_t>>& runs) {
  Buf b;
  put_u32(b, runs.size());
  for (const auto& [count, value] : runs) {
    put_u32(b, count);
    put_u32(b, value);
  }
  return full_box(type, 0, 0, b);
}

inline Buf track_box(const TrackSpec& t) {
  Buf tables = cat({stsd(t.code, t.entry), run_table("stts", t.stts), words_box("stsc", {1, 1, t.samples, 1}),
                    words_box("stsz", {1, t.samples}), words_box("stco", {1, 0})});
  // Without a ctts box, presentation times equal decode times.
  if (!t.ctts.empty()) put(tables, run_table("ctts", t.ctts));
  const Buf header = tkhd(t.id, t.enabled ? 1 : 0, t.tkhd_width, t.tkhd_height);
  return box("trak", cat({header, t.extra,
                          box("mdia", cat({mdhd(t.timescale), hdlr(t.handler), box("minf", box("stbl", tables))}))}));
}

inline Buf movie_file(const std::vector<TrackSpec>& tracks, std::uint32_t movie_timescale = 1000) {
  Buf moov = mvhd(movie_timescale, 0);
  for (const TrackSpec& t : tracks) put(moov, track_box(t));
  return cat({ftyp("isom"), box("moov", moov), box("mdat", Buf(64, 0))});
}

}  // namespace media_test
