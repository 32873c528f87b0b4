// Damaged streams decode to the same pictures every time: slices cut short
// or corrupted at many positions give pictures that depend on the stream
// alone, never on what the stack or the heap held before. Each damaged
// stream is decoded twice, with the stack below the decoder and every heap
// block it gets filled with one byte pattern and then with another, and on
// every instruction set.

#include <gtest/gtest.h>
#include <malloc.h>

#include <cstring>
#include <string>
#include <vector>

#include "davud/media/bitstream.h"
#include "h264_stream_tools.h"

namespace h264_damaged_stream_test {
namespace h264_damaged_stream_test_detail {

using namespace h264_test;
using davud_video::h264::decoder::Decoder;

using Units = std::vector<std::vector<uint8_t>>;

int nal_type(const std::vector<uint8_t>& n) { return n.empty() ? -1 : n[0] & 31; }

// Access units of a stream made with aud=1: each starts at a delimiter.
std::vector<Units> access_units(const std::vector<uint8_t>& stream) {
  std::vector<Units> aus;
  for (auto n : davud_media::bitstream::annexb_nals(stream)) {
    if ((n[0] & 31) == 9 || aus.empty()) aus.emplace_back();
    aus.back().emplace_back(n.begin(), n.end());
  }
  return aus;
}

std::vector<uint8_t> annexb(const Units& units) {
  std::vector<uint8_t> out;
  for (const auto& u : units) {
    out.insert(out.end(), {0, 0, 0, 1});
    out.insert(out.end(), u.begin(), u.end());
  }
  return out;
}

// Fills a large stretch of the stack below the caller with `pattern`, where
// the decoder's frames will lie when the caller calls it next.
[[gnu::noinline]] void paint_stack(uint8_t pattern) {
  uint8_t area[512 * 1024];
  std::memset(area, pattern, sizeof area);
  asm volatile("" : : "r"(area) : "memory");
}

// While alive, every heap block handed out holds ~pattern and every block
// freed is overwritten with `pattern`.
class HeapPattern {
 public:
  explicit HeapPattern(uint8_t pattern) { mallopt(M_PERTURB, pattern); }
  ~HeapPattern() { mallopt(M_PERTURB, 0); }
  HeapPattern(const HeapPattern&) = delete;
  HeapPattern& operator=(const HeapPattern&) = delete;
};

struct Decoded {
  size_t pictures = 0;
  std::vector<uint8_t> samples;
  bool operator==(const Decoded&) const = default;
};

// One access unit per call, as a demuxer hands them, on the calling thread;
// failing units are passed over as a player would.
[[gnu::noinline]] Decoded decode_with(const std::vector<std::vector<uint8_t>>& aus, uint8_t pattern,
                                      davud_video::SimdPath path) {
  Decoded out;
  const HeapPattern heap(pattern);
  auto d = Decoder::with_threads(1, path);
  for (size_t i = 0; i < aus.size(); ++i) {
    paint_stack(pattern);
    auto r = d.decode(aus[i], i);
    if (!r) continue;
    for (const auto& p : *r) append(out.samples, p), ++out.pictures;
  }
  paint_stack(pattern);
  for (const auto& p : d.flush()) append(out.samples, p), ++out.pictures;
  return out;
}

struct Damage {
  const char* kind;
  size_t at;  // bytes of the unit kept, or the byte inverted
};

// Cuts throughout the slice header (weight tables, reference list changes,
// marking) and inside the macroblocks, bytes inverted at some of them, and
// the slice lost, which leaves its picture part undecoded and later
// pictures without a reference.
std::vector<Damage> damages_of(size_t size) {
  std::vector<Damage> out{{"lost", 0}};
  for (size_t n = 2; n <= 14 && n < size; ++n) out.push_back({"cut to", n});
  for (size_t n : {size / 4, size / 2, 3 * size / 4, size - 1})
    if (n > 14 && n < size) out.push_back({"cut to", n});
  for (size_t n : {size_t{2}, size_t{4}, size_t{6}, size_t{9}, size / 3, 2 * size / 3})
    if (n > 0 && n < size) out.push_back({"inverted byte", n});
  return out;
}

std::vector<uint8_t> damaged(std::vector<uint8_t> unit, const Damage& d) {
  if (d.kind[0] == 'c') unit.resize(d.at);
  else if (d.kind[0] == 'l') unit.clear();
  else unit[d.at] ^= 0xFF;
  return unit;
}

struct StreamCase {
  const char* name;
  int frames;
  const char* x264;
};

// Explicit weights (fading in, so that they are coded), several slices and
// references, both direct modes, both entropy coders, the 8x8 transform,
// constrained intra prediction.
const StreamCase kCases[] = {
    {"cavlc_weighted_spatial", 7,
     "cabac=0:bframes=2:b-adapt=0:ref=3:weightp=2:weightb=1:slices=3:direct=spatial:8x8dct=1:keyint=7:scenecut=0"},
    {"cabac_weighted_temporal", 7,
     "cabac=1:bframes=2:b-adapt=0:b-pyramid=normal:ref=3:weightp=2:weightb=1:slices=2:direct=temporal:"
     "partitions=all:keyint=7:scenecut=0"},
    {"cavlc_constrained_intra", 7,
     "cabac=0:bframes=0:ref=4:constrained-intra=1:slices=4:weightp=1:partitions=all:keyint=7:scenecut=0"},
    {"cabac_spatial_pyramid", 7,
     "cabac=1:bframes=3:b-adapt=0:b-pyramid=normal:ref=4:direct=spatial:8x8dct=1:slices=3:keyint=7:scenecut=0"},
};

TEST(H264DamagedStreams, PicturesDependOnTheStreamAloneNotOnLeftoverMemory) {
  for (const StreamCase& c : kCases) {
    const std::string path = make_stream(c.name, 96, 64, c.frames, std::string("aud=1:") + c.x264, "-profile:v high",
                                         "fade=in:0:6");
    const auto aus = access_units(read_file(path));
    ASSERT_EQ(aus.size(), static_cast<size_t>(c.frames)) << c.name;
    std::vector<std::vector<uint8_t>> whole;
    for (const auto& au : aus) whole.push_back(annexb(au));
    size_t streams = 0, differing = 0;
    for (size_t a = 0; a < aus.size(); ++a) {
      for (size_t u = 0; u < aus[a].size(); ++u) {
        const int type = nal_type(aus[a][u]);
        if (type != 1 && type != 5) continue;
        for (const Damage& d : damages_of(aus[a][u].size())) {
          auto units = aus[a];
          units[u] = damaged(units[u], d);
          if (units[u].empty()) units.erase(units.begin() + static_cast<std::ptrdiff_t>(u));
          auto stream = whole;
          stream[a] = annexb(units);
          ++streams;
          const std::string where = std::string(c.name) + ": access unit " + std::to_string(a) + " unit " +
                                    std::to_string(u) + " " + d.kind + " " + std::to_string(d.at);
          const Decoded first = decode_with(stream, 0x11, davud_video::SimdPath::kBaseline);
          const Decoded second = decode_with(stream, 0xE4, davud_video::SimdPath::kBaseline);
          std::string fault;
          if (!(first == second)) fault = "the pictures change with the leftover memory";
          else if (davud_video::simd_path_available(davud_video::SimdPath::kAvx2) &&
                   !(decode_with(stream, 0x5A, davud_video::SimdPath::kAvx2) == first))
            fault = "the pictures change with the instruction set";
          if (!fault.empty() && ++differing <= 8) ADD_FAILURE() << where << ": " << fault;
        }
      }
    }
    EXPECT_EQ(differing, 0u) << c.name << ": of " << streams << " damaged streams";
    EXPECT_GT(streams, 100u) << c.name;
  }
}

}  // namespace h264_damaged_stream_test_detail
}  // namespace h264_damaged_stream_test
