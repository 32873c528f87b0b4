#pragma once

// Small helpers for building byte fixtures in the tests.

#include <cstdint>
#include <initializer_list>
#include <string_view>
#include <vector>

namespace media_test {

using Buf = std::vector<std::uint8_t>;

inline void put_u8(Buf& b, std::uint64_t v) { b.push_back(static_cast<std::uint8_t>(v)); }
inline void put_u16(Buf& b, std::uint64_t v) {
  put_u8(b, v >> 8);
  put_u8(b, v);
}
inline void put_u24(Buf& b, std::uint64_t v) {
  put_u8(b, v >> 16);
  put_u16(b, v);
}
inline void put_u32(Buf& b, std::uint64_t v) {
  put_u16(b, v >> 16);
  put_u16(b, v);
}
inline void put_u64(Buf& b, std::uint64_t v) {
  put_u32(b, v >> 32);
  put_u32(b, v);
}
inline void put_cc(Buf& b, std::string_view cc) {
  for (char c : cc) b.push_back(static_cast<std::uint8_t>(c));
}
inline void put(Buf& b, const Buf& more) { b.insert(b.end(), more.begin(), more.end()); }

// A box with a 32-bit size around the body.
inline Buf box(std::string_view type, const Buf& body) {
  Buf b;
  put_u32(b, 8 + body.size());
  put_cc(b, type);
  put(b, body);
  return b;
}
// A full box: version and flags, then the body.
inline Buf full_box(std::string_view type, std::uint8_t version, std::uint32_t flags, const Buf& body) {
  Buf inner;
  put_u8(inner, version);
  put_u24(inner, flags);
  put(inner, body);
  return box(type, inner);
}
inline Buf cat(std::initializer_list<Buf> parts) {
  Buf out;
  for (const Buf& p : parts) put(out, p);
  return out;
}

}  // namespace media_test

namespace media_test {

// The body of a video sample entry: reserved, data reference index 1, the
// fixed fields with the given size and compressor name, then the children.
inline Buf video_entry(std::uint16_t width, std::uint16_t height, const Buf& children = {},
                       std::uint8_t name_len = 0, std::string_view name = "") {
  Buf b(6, 0);
  put_u16(b, 1);
  put_u16(b, 0);           // version
  put_u16(b, 0);           // revision
  put_cc(b, "DAVU");       // vendor
  put_u32(b, 0);           // temporal quality
  put_u32(b, 512);         // spatial quality
  put_u16(b, width);
  put_u16(b, height);
  put_u32(b, 0x00480000);  // 72 dpi
  put_u32(b, 0x00480000);
  put_u32(b, 0);           // data size
  put_u16(b, 1);           // frame count
  Buf compressor(32, 0);
  compressor[0] = name_len;
  for (std::size_t i = 0; i < name.size() && i < 31; ++i) compressor[1 + i] = static_cast<std::uint8_t>(name[i]);
  put(b, compressor);
  put_u16(b, 24);
  put_u16(b, 0xFFFF);
  put(b, children);
  return b;
}

// The body of a sound sample entry with the given version; `extra` follows
// the 28 common bytes (version 1 or 2 fields), then the children.
inline Buf audio_entry(std::uint16_t version, std::uint16_t channels, std::uint16_t sample_size,
                       std::uint32_t rate, const Buf& extra = {}, const Buf& children = {}) {
  Buf b(6, 0);
  put_u16(b, 1);
  put_u16(b, version);
  put_u16(b, 0);
  put_u32(b, 0);
  put_u16(b, channels);
  put_u16(b, sample_size);
  put_u16(b, 0);
  put_u16(b, 0);
  put_u32(b, rate << 16);
  put(b, extra);
  put(b, children);
  return b;
}

inline Buf avcc_record(std::uint8_t profile, std::vector<Buf> sps, std::vector<Buf> pps, std::uint8_t length_byte = 0xFF) {
  Buf b{1, profile, 0, 31, length_byte, static_cast<std::uint8_t>(0xE0 | sps.size())};
  for (const Buf& s : sps) {
    put_u16(b, s.size());
    put(b, s);
  }
  put_u8(b, pps.size());
  for (const Buf& p : pps) {
    put_u16(b, p.size());
    put(b, p);
  }
  return b;
}

}  // namespace media_test
