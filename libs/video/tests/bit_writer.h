#pragma once
// Writes H.264 syntax bit by bit for hand-made test streams.

#include <cstdint>
#include <vector>

namespace h264_test {

struct BitWriter {
  std::vector<uint8_t> bytes;
  int used = 8;
  void bit(unsigned b) {
    if (used == 8) {
      bytes.push_back(0);
      used = 0;
    }
    if (b) bytes.back() |= static_cast<uint8_t>(0x80 >> used);
    ++used;
  }
  void bits(uint32_t v, int n) {
    for (int i = n - 1; i >= 0; --i) bit((v >> i) & 1);
  }
  void ue(uint32_t v) {
    const uint64_t x = uint64_t{v} + 1;
    int len = 0;
    while ((x >> len) > 1) ++len;
    bits(0, len);
    for (int i = len; i >= 0; --i) bit((x >> i) & 1);
  }
  void se(int32_t v) { ue(v > 0 ? 2 * static_cast<uint32_t>(v) - 1 : 2 * static_cast<uint32_t>(-v)); }
  std::vector<uint8_t> finish() {
    bit(1);  // stop bit
    return bytes;
  }
};

// A NAL unit: header byte, then the RBSP with emulation prevention.
inline std::vector<uint8_t> nal_unit(uint8_t header, const std::vector<uint8_t>& rbsp) {
  std::vector<uint8_t> out = {header};
  int zeros = 0;
  for (uint8_t b : rbsp) {
    if (zeros >= 2 && b <= 3) {
      out.push_back(3);
      zeros = 0;
    }
    out.push_back(b);
    zeros = b == 0 ? zeros + 1 : 0;
  }
  return out;
}

}  // namespace h264_test
