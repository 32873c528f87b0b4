// The decoded picture's record beyond its planes: output order value, tag,
// IDR flag, aspect ratio and colour description, judged by ffprobe on MP4
// files that libx264 makes in the test.

#include <gtest/gtest.h>

#include <cstdio>
#include <map>
#include <sstream>

#include "davud/media/bitstream.h"
#include "h264_stream_tools.h"

namespace h264_picture_record_detail {

using namespace h264_test;
using davud_video::h264::Picture;
using davud_video::h264::decoder::Decoder;

// Compares what the decoder reports about each picture with what ffprobe reports about the same
// stream. The test encodes an MP4, copies its video unchanged to an Annex B file, and reads frames
// and packets from the MP4 through capture and probe. It then decodes one access unit per call,
// tagged with its index, and checks the k-th picture out against the k-th frame. A command that
// fails yields no text here, hence no rows, and the test stops at its row counts.
std::string capture(const std::string& cmd) {
  std::string out;
  FILE* pipe = popen((cmd + " 2>/dev/null").c_str(), "r");
  if (!pipe) return out;
  char buf[4096];
  while (size_t n = fread(buf, 1, sizeof buf, pipe)) out.append(buf, n);
  pclose(pipe);
  return out;
}

// ffprobe's compact lines "key=value|key=value", one map per line that has `first`.
std::vector<std::map<std::string, std::string>> probe(const std::string& cmd, const std::string& first) {
  std::vector<std::map<std::string, std::string>> rows;
  std::istringstream in(capture(cmd));
  for (std::string line; std::getline(in, line);) {
    // Only a match at the very start counts, so `first` must be the key ffprobe prints first on
    // the wanted lines.
    if (line.rfind(first + "=", 0) != 0) continue;
    auto& row = rows.emplace_back();
    std::istringstream fields(line);
    for (std::string kv; std::getline(fields, kv, '|');) {
      // Splits at the first equals sign, so a value may contain more of them; a field without one
      // is dropped.
      const auto eq = kv.find('=');
      if (eq != std::string::npos) row[kv.substr(0, eq)] = kv.substr(eq + 1);
    }
  }
  return rows;
}

// ffprobe's names of the colour codes used below; "unknown" is code 2 (unspecified).
int primaries_code(const std::string& s) {
  const std::map<std::string, int> m{{"bt709", 1}, {"unknown", 2}, {"bt470m", 4}, {"bt470bg", 5}, {"smpte170m", 6}};
  // A name missing from the table gives -1, which is no colour code, so it does not pass for
  // "unknown".
  return m.contains(s) ? m.at(s) : -1;
}
int transfer_code(const std::string& s) {
  const std::map<std::string, int> m{{"bt709", 1}, {"unknown", 2}, {"gamma22", 4}, {"gamma28", 5}, {"smpte170m", 6}};
  return m.contains(s) ? m.at(s) : -1;
}
int matrix_code(const std::string& s) {
  const std::map<std::string, int> m{{"gbr", 0}, {"bt709", 1}, {"unknown", 2}, {"fcc", 4}, {"bt470bg", 5}, {"smpte170m", 6}};
  return m.contains(s) ? m.at(s) : -1;
}
std::string sar_text(const Picture& p) {
  // A zero in either part means the ratio is unspecified, which the test writes as 0:1.
  if (p.sar_width == 0 || p.sar_height == 0) return "0:1";
  return std::to_string(p.sar_width) + ":" + std::to_string(p.sar_height);
}

// The name goes into the file names and the test's name, so it has to be unique and made of
// letters, digits and underscores.
struct RecordCase {
  const char* name;
  const char* filter;  // extra video filter, e.g. the sample aspect ratio
  const char* x264;
  int frames;
};

class PictureRecord : public ::testing::TestWithParam<RecordCase> {};

// Lets GoogleTest show the case by name rather than as raw bytes.
void PrintTo(const RecordCase& c, std::ostream* os) { *os << c.name; }

TEST_P(PictureRecord, MatchesFfprobe) {
  const RecordCase& c = GetParam();
  const std::string mp4 = tmp_path(std::string("record_") + c.name + ".mp4");
  const std::string raw = tmp_path(std::string("record_") + c.name + ".h264");
  std::string filter = "testsrc2=size=96x64:rate=25";
  if (*c.filter) filter += std::string(",") + c.filter;
  // aud=1 is needed because the split into access units below looks for delimiters.
  ASSERT_TRUE(h264_test::run("ffmpeg -nostdin -y -f lavfi -i " + filter + " -frames:v " + std::to_string(c.frames) +
                  " -pix_fmt yuv420p -c:v libx264 -x264-params 'aud=1:" + c.x264 + "' '" + mp4 + "'"))
      << "ffmpeg with libx264 is needed";
  // The stream is copied, not encoded again, so its access units keep the order of the MP4's
  // packets.
  ASSERT_TRUE(h264_test::run("ffmpeg -nostdin -y -i '" + mp4 + "' -c copy -bsf:v h264_mp4toannexb -f h264 '" + raw + "'"));

  // Frames are listed in presentation order, the packets below in decoding order. The picture's
  // tag links the two lists.
  const auto frames = probe("ffprobe -v error -select_streams v -show_frames -show_entries "
                            "frame=key_frame,pts,sample_aspect_ratio,color_range,color_primaries,color_transfer,"
                            "color_space -of compact=p=0 '" + mp4 + "'",
                            "key_frame");
  const auto packets = probe("ffprobe -v error -select_streams v -show_packets -show_entries packet=pts -of "
                             "compact=p=0 '" + mp4 + "'",
                             "pts");
  ASSERT_EQ(frames.size(), static_cast<size_t>(c.frames)) << "ffprobe is needed";
  ASSERT_EQ(packets.size(), static_cast<size_t>(c.frames));

  // One access unit per call, each tagged with its decoding index.
  // An access unit starts at a delimiter once the one before holds a slice
  // (the parameter sets put in front of the first delimiter stay with it).
  std::vector<std::vector<std::span<const uint8_t>>> aus(1);
  bool has_slice = false;
  // The spans in aus do not own their bytes, so this buffer has to outlive the decoding loop.
  const auto data = read_file(raw);
  for (auto n : davud_media::bitstream::annexb_nals(data)) {
    const int type = n[0] & 31;
    // The list begins with one empty unit, so the first delimiter opens no new one. For SPS, PPS,
    // delimiter, slice, delimiter, slice, the first four form unit 0 and the last two form unit 1.
    if (type == 9 && has_slice) aus.emplace_back(), has_slice = false;
    has_slice = has_slice || type == 1 || type == 5;
    aus.back().push_back(n);
  }
  ASSERT_EQ(aus.size(), static_cast<size_t>(c.frames));
  auto d = Decoder::with_threads(2);
  std::vector<Picture> pics;
  for (size_t i = 0; i < aus.size(); ++i) {
    std::vector<uint8_t> au;
    for (auto n : aus[i]) {
      // The spans begin at the NAL header byte, so each needs its start code put back.
      au.insert(au.end(), {0, 0, 0, 1});
      au.insert(au.end(), n.begin(), n.end());
    }
    auto r = d.decode(au, i);
    ASSERT_TRUE(r) << r.error().to_string();
    // With B pictures a call may return no picture or several, so the output is collected first
    // and compared afterwards.
    for (auto& p : *r) pics.push_back(std::move(p));
  }
  // Pictures still waiting for their turn in output order come out here; without this the count
  // below would fall short.
  for (auto& p : d.flush()) pics.push_back(std::move(p));
  ASSERT_EQ(pics.size(), frames.size());

  for (size_t k = 0; k < pics.size(); ++k) {
    const Picture& p = pics[k];
    const auto& f = frames[k];
    SCOPED_TRACE("output picture " + std::to_string(k));
    // The tag is used as an index next, so a wrong one must end the test first.
    ASSERT_LT(p.tag, packets.size());
    // The k-th picture out is the one ffmpeg presents k-th: its access unit carries that time.
    EXPECT_EQ(packets[p.tag].at("pts"), f.at("pts"));
    EXPECT_EQ(p.idr, f.at("key_frame") == "1");
    // The order count starts again at an IDR picture, so it is compared only with a predecessor in
    // the same sequence.
    if (k > 0 && !p.idr) {
      EXPECT_GT(p.poc, pics[k - 1].poc);
    }
    EXPECT_EQ(sar_text(p), f.at("sample_aspect_ratio") == "N/A" ? "0:1" : f.at("sample_aspect_ratio"));
    EXPECT_EQ(p.colour_primaries, primaries_code(f.at("color_primaries")));
    EXPECT_EQ(p.transfer_characteristic, transfer_code(f.at("color_transfer")));
    EXPECT_EQ(p.matrix_coefficients, matrix_code(f.at("color_space")));
    // Only "pc" means full range; an unknown range is expected to read as limited.
    EXPECT_EQ(p.full_range, f.at("color_range") == "pc");
    // Half the size rounded up: 96 gives 48, and an odd 71 would give 36.
    EXPECT_EQ(p.chroma_width, p.width - p.width / 2);
    EXPECT_EQ(p.chroma_height, p.height - p.height / 2);
    // The chroma rows are packed without padding, so for 96 x 64 each plane holds 48 x 32 = 1536
    // bytes.
    EXPECT_EQ(p.uv_stride, p.chroma_width);
    EXPECT_EQ(p.u.size(), size_t{p.chroma_width} * p.chroma_height);
  }
}

// keyint is below the frame count in each case, so every stream has a later IDR picture, where the
// order count restarts. 5/7 is not in the standard's table of aspect ratios and has to be written
// out as two numbers, while 4/3 and 10/11 have an index there.
const RecordCase kRecordCases[] = {
    {"plain", "", "keyint=4:bframes=0", 9},
    {"bt601_full_extended_sar", "setsar=5/7",
     "keyint=5:bframes=2:colorprim=bt470bg:transfer=smpte170m:colormatrix=smpte170m:fullrange=on", 12},
    {"bt709_limited_table_sar", "setsar=4/3", "keyint=6:bframes=3:b-pyramid=normal:colorprim=bt709:"
                                              "transfer=bt709:colormatrix=bt709:fullrange=off", 13},
    {"ntsc_colours_pyramid", "setsar=10/11",
     "keyint=8:bframes=3:b-pyramid=strict:colorprim=smpte170m:transfer=gamma28:colormatrix=fcc", 11},
};

INSTANTIATE_TEST_SUITE_P(H264, PictureRecord, ::testing::ValuesIn(kRecordCases),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace h264_picture_record_detail
