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
