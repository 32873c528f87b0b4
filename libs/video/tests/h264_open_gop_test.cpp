// Decoding that starts in the middle of a libx264 stream, at an I picture
// that is not an IDR (an open group of pictures) or at the IDR itself: every
// picture equals libavcodec's decoding of the same cut stream, picture by
// picture, and no error is reported.

#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>
#include <string>
#include <vector>

#include "h264_stream_tools.h"

namespace h264_open_gop_test_detail {

using namespace h264_test;
using Bytes = std::vector<uint8_t>;

// The stream split at its access unit delimiters (x264's aud=1), each unit
// keeping its start code.
std::vector<Bytes> access_units(const Bytes& data) {
  std::vector<size_t> starts;
  for (size_t i = 0; i + 3 < data.size(); ++i) {
    if (data[i] == 0 && data[i + 1] == 0 && data[i + 2] == 1 && (data[i + 3] & 31) == 9) {
      starts.push_back(i > 0 && data[i - 1] == 0 ? i - 1 : i);
    }
  }
  std::vector<Bytes> units;
  for (size_t k = 0; k < starts.size(); ++k) {
    const size_t end = k + 1 < starts.size() ? starts[k + 1] : data.size();
    units.emplace_back(data.begin() + static_cast<std::ptrdiff_t>(starts[k]),
                       data.begin() + static_cast<std::ptrdiff_t>(end));
  }
  return units;
}

// The bytes of the first access unit before its first slice: the delimiter,
// the parameter sets and x264's SEI.
Bytes stream_head(const Bytes& first) {
  for (size_t i = 0; i + 3 < first.size(); ++i) {
    const int type = first[i + 3] & 31;
    if (first[i] == 0 && first[i + 1] == 0 && first[i + 2] == 1 && (type == 1 || type == 5)) {
      return Bytes(first.begin(), first.begin() + static_cast<std::ptrdiff_t>(i > 0 && first[i - 1] == 0 ? i - 1 : i));
    }
  }
  return {};
}

std::vector<Bytes> frames_of(const Bytes& yuv, size_t frame_bytes) {
  std::vector<Bytes> frames;
  for (size_t at = 0; at + frame_bytes <= yuv.size(); at += frame_bytes) {
    frames.emplace_back(yuv.begin() + static_cast<std::ptrdiff_t>(at),
                        yuv.begin() + static_cast<std::ptrdiff_t>(at + frame_bytes));
  }
  return frames;
}

struct CutCase {
  const char* name;
  const char* x264;
  size_t first_unit;  // in decoding order
};

void PrintTo(const CutCase& c, std::ostream* os) { *os << c.name; }

class CutStreams : public ::testing::TestWithParam<CutCase> {};

TEST_P(CutStreams, EveryPictureEqualsLibavcodecOnTheSameCut) {
  const CutCase& c = GetParam();
  const int w = 176, h = 144, frames = 100;
  const std::string stream = make_stream(c.name, w, h, frames, std::string(c.x264) + ":aud=1");
  const auto units = access_units(read_file(stream));
  ASSERT_EQ(units.size(), static_cast<size_t>(frames));
  ASSERT_LT(c.first_unit, units.size());

  Bytes cut = stream_head(units[0]);
  ASSERT_FALSE(cut.empty());
  for (size_t k = c.first_unit; k < units.size(); ++k) cut.insert(cut.end(), units[k].begin(), units[k].end());
  const std::string cut_path = tmp_path(std::string(c.name) + ".cut.h264");
  std::ofstream(cut_path, std::ios::binary).write(reinterpret_cast<const char*>(cut.data()),
                                                  static_cast<std::streamsize>(cut.size()));
  const size_t frame_bytes = size_t{w} * h * 3 / 2;
  const auto theirs = frames_of(reference_yuv(cut_path), frame_bytes);
  ASSERT_FALSE(theirs.empty());

  auto decoder = davud_video::h264::decoder::Decoder::with_threads(1);
  std::vector<Bytes> ours;
  std::string errors;
  const auto take = [&](std::vector<davud_video::h264::Picture>& pictures) {
    for (const auto& p : pictures) {
      Bytes one;
      append(one, p);
      ours.push_back(std::move(one));
    }
  };
  const Bytes head = stream_head(units[0]);
  for (size_t k = c.first_unit; k < units.size(); ++k) {
    Bytes unit = k == c.first_unit && k != 0 ? head : Bytes{};
    unit.insert(unit.end(), units[k].begin(), units[k].end());
    auto pictures = decoder.decode(unit, k);
    if (!pictures) {
      errors += pictures.error().to_string() + "; ";
      continue;
    }
    take(*pictures);
  }
  auto rest = decoder.flush();
  take(rest);
  EXPECT_EQ(errors, "");
  ASSERT_EQ(ours.size(), theirs.size());
  std::string wrong;
  for (size_t i = 0; i < ours.size(); ++i) {
    if (ours[i] != theirs[i]) wrong += std::to_string(i) + " ";
  }
  EXPECT_EQ(wrong, "") << "pictures (in output order from the cut) that differ from libavcodec's";
}

// keyint 25 with three B pictures: the I pictures after the first are
// recovery points, not IDRs; the units named are each such an I (and the
// IDR at 0 as the plain case).
const CutCase kCutCases[] = {
    {"open_gop_from_idr", "keyint=25:bframes=3:open-gop=1", 0},
    {"open_gop_from_second_i", "keyint=25:bframes=3:open-gop=1", 24},
    {"open_gop_from_third_i", "keyint=25:bframes=3:open-gop=1", 50},
    {"open_gop_from_fourth_i", "keyint=25:bframes=3:open-gop=1", 74},
    {"open_gop_cavlc_from_third_i", "keyint=25:bframes=3:open-gop=1:cabac=0", 50},
};

INSTANTIATE_TEST_SUITE_P(H264, CutStreams, ::testing::ValuesIn(kCutCases),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace h264_open_gop_test_detail
