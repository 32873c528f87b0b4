/*
 * Checks Movie on whole movie files: its information against ffprobe, Motion JPEG pictures against
 * djpeg, and its seeking, caching and fitting against pictures known in advance. Where the feeding
 * of H.264 samples matters, script_movie swaps in a scripted decoder after opening and before the
 * first picture is asked for. The test and all decoders made for that movie share one Script, so
 * its log of fed ids and decoder starts outlives a restart. An id travels from decode into the
 * luma of the picture, through the conversion to RGBA, and back out through marker.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <algorithm>
#include <set>

#include "../../media/tests/made_movies.h"
#include "davud/video/movie.h"

namespace mv = davud_video::movie;
namespace cd = davud_media::isobmff::codec;
using davud_media::isobmff::bytes::FourCc;
using Buf = std::vector<std::uint8_t>;

namespace movie_test_detail {

// Throws when the movie does not open, because the fatal assertions of GoogleTest work only in
// functions that return void.
mv::Movie open_movie(const std::filesystem::path& path) {
  auto file = davud_media::source::FileSource::open(path);
  EXPECT_TRUE(file);
  auto movie = mv::Movie::open_source(std::make_shared<const davud_media::source::FileSource>(std::move(*file)));
  if (!movie) throw std::runtime_error(movie.error().to_string());
  return std::move(*movie);
}

// Turns a rate such as "30000/1001" into 29.97. The text must hold a slash: without one both
// halves are the whole text and the result is 1.
double rate_of(const std::string& fraction) {
  const auto slash = fraction.find('/');
  return std::stod(fraction.substr(0, slash)) / std::stod(fraction.substr(slash + 1));
}

// A stand-in H.264 decoder driven by a script: every access unit becomes a
// 64 × 48 picture whose luma is its id, put out in id order once two are
// waiting (as B-frame reordering does); ids listed in `fail` are refused.
struct Script {
  // Ids in the order they were fed, across all decoders. An id is the place of the picture in
  // display order, not the number of its sample in the file.
  std::vector<std::uint64_t> fed;
  std::set<std::uint64_t> fail;
  int decoders = 0;
  std::vector<std::size_t> starts;  // where each decoder's feeding began in `fed`
};

class ScriptedH264 final : public mv::H264Decoding {
 public:
  explicit ScriptedH264(std::shared_ptr<Script> script) : script_(std::move(script)) {
    ++script_->decoders;
    // The present length of the log is the index at which this decoder's first id will land, so
    // fed[starts.back()] is the first sample the newest decoder received.
    script_->starts.push_back(script_->fed.size());
  }
  std::expected<void, std::string> configure_avcc(std::span<const std::uint8_t> record) override {
    // The record's content is not examined; an empty one is refused.
    if (record.empty()) return std::unexpected(std::string("no record"));
    return {};
  }
  std::expected<std::vector<davud_video::h264::Picture>, std::string> decode(std::span<const std::uint8_t>,
                                                                             std::uint64_t id) override {
    // Logged before the check for failure, so a refused sample counts as fed. It never joins the
    // waiting ids, and no picture comes out for it later.
    script_->fed.push_back(id);
    if (script_->fail.contains(id)) return std::unexpected("scripted failure at " + std::to_string(id));
    // The set keeps ids sorted. Fed 0, 2, 1, the third call finds three waiting and puts out 0,
    // while 1 and 2 stay until more samples come or flush is called.
    waiting_.insert(id);
    std::vector<davud_video::h264::Picture> out;
    while (waiting_.size() > 2) out.push_back(take());
    return out;
  }
  // Empties the set in id order; without it the last two pictures of a stream would never come
  // out.
  std::vector<davud_video::h264::Picture> flush() override {
    std::vector<davud_video::h264::Picture> out;
    while (!waiting_.empty()) out.push_back(take());
    return out;
  }

 private:
  // Needs at least one waiting id, which both callers check first.
  davud_video::h264::Picture take() {
    const std::uint64_t id = *waiting_.begin();
    waiting_.erase(waiting_.begin());
    davud_video::h264::Picture p;
    p.width = 64;
    p.height = 48;
    p.y_stride = 64;
    p.uv_stride = 32;
    p.chroma_width = 32;
    p.chroma_height = 24;
    // Id 8 becomes luma 96. The value fits in a byte up to id 23, which gives 246, enough for the
    // 10 pictures of the movie used here.
    p.y.assign(64 * 48, static_cast<std::uint8_t>(16 + id * 10));
    // 128 is neutral chroma, so the picture is grey and its red value equals its luma.
    p.u.assign(32 * 24, 128);
    p.v.assign(32 * 24, 128);
    p.tag = id;
    // Full range keeps the luma unscaled on its way to RGB; limited range would stretch it and
    // marker would read wrong ids.
    p.full_range = true;
    return p;
  }
  std::shared_ptr<Script> script_;
  std::set<std::uint64_t> waiting_;
};

std::shared_ptr<Script> script_movie(mv::Movie& movie) {
  auto script = std::make_shared<Script>();
  // The factory holds its own share of the script, so the log stays valid for decoders made after
  // the caller has dropped the returned pointer.
  movie.set_h264_factory([script](std::uint64_t) { return std::make_unique<ScriptedH264>(script); });
  return script;
}

// Undoes the luma of ScriptedH264: a red value of 96 gives (96 - 16) / 10 = 8.
std::uint64_t marker(const mv::Frame& f) { return (f.rgba[0] - 16) / 10; }

}  // namespace movie_test_detail
using namespace movie_test_detail;

TEST(MovieInfo, AgreesWithFfprobe) {
  struct Case {
    std::filesystem::path path;
    bool decodable;
    const char* detail;
  };
  const Case cases[] = {
      {made_movies::bframes_mp4(), true, "H.264 High"},
      {made_movies::quicktime_mov(), true, "H.264 High"},
      {made_movies::mjpeg_mov(), true, "Motion JPEG"},
      {made_movies::prores_mov(), true, "Apple ProRes 422 HQ"},
      {made_movies::hevc_mp4(), false, "HEVC"},
  };
  for (const Case& c : cases) {
    const mv::Movie movie = open_movie(c.path);
    // Counting packets makes ffprobe report nb_read_packets, which is compared with the number of
    // pictures below.
    const auto probe = made_movies::probe(c.path, "-show_streams -count_packets -select_streams v:0");
    const auto& s = probe["streams"][0];
    const mv::MovieInfo& info = movie.info();
    const std::string label = c.path.filename().string();
    EXPECT_EQ(info.width, s["width"].get<std::uint32_t>()) << label;
    EXPECT_EQ(info.height, s["height"].get<std::uint32_t>()) << label;
    // ffprobe writes the duration and the packet count as JSON strings, hence the conversions;
    // width and height are plain numbers.
    EXPECT_NEAR(info.duration, std::stod(s["duration"].get<std::string>()), 1e-6) << label;
    EXPECT_NEAR(info.frame_rate, rate_of(s["r_frame_rate"]), 1e-9) << label;
    EXPECT_EQ(info.frame_count, std::stoull(s["nb_read_packets"].get<std::string>())) << label;
    EXPECT_EQ(info.codec, s["codec_name"].get<std::string>()) << label;
    EXPECT_EQ(info.codec_detail, c.detail) << label;
    EXPECT_EQ(info.decodable, c.decodable) << label;
    EXPECT_TRUE(info.has_audio) << label;
  }
  const mv::Movie movie = open_movie(made_movies::bframes_mp4());
  EXPECT_NEAR(movie.info().pixel_aspect, 4.0 / 3.0, 1e-12);
  const auto json = mv::to_json(movie.info());
  std::vector<std::string> keys;
  for (auto it = json.begin(); it != json.end(); ++it) keys.push_back(it.key());
  // Comparing the lists checks the order of the keys as well as their names.
  EXPECT_EQ(keys, (std::vector<std::string>{"width", "height", "pixel_aspect", "duration", "frame_rate", "frame_count",
                                            "codec", "codec_detail", "decodable", "has_audio", "quicktime"}));
  EXPECT_TRUE(json["frame_count"].is_number_integer());
}

TEST(MovieInfo, CodecNaming) {
  const auto entry = [](cd::CodecConfig config) {
    cd::SampleEntry e;
    e.codec = std::move(config);
    return e;
  };
  const auto avc = [](std::uint8_t profile) {
    cd::AvcConfig a;
    a.profile = profile;
    return a;
  };
  // Follows the short codec name in the refusals below, as in "hevc pictures are not supported
  // yet".
  const std::string generic = " pictures are not supported yet (H.264, ProRes and Motion JPEG are)";
  struct Case {
    cd::CodecConfig config;
    const char* codec;
    std::string detail;
    std::string refusal;  // empty when decodable
  };
  // The code within a family matters, not just the family: mjpb is Motion JPEG but is refused,
  // where jpeg is accepted. An unlisted H.264 profile such as 118 shows a question mark, and an
  // unlisted ProRes code leaves the detail ending in a space; neither is refused at this point.
  const Case cases[] = {
      {avc(66), "h264", "H.264 Baseline", ""},
      {avc(77), "h264", "H.264 Main", ""},
      {avc(88), "h264", "H.264 Extended", ""},
      {avc(100), "h264", "H.264 High", ""},
      {avc(110), "h264", "H.264 High 10", "H.264 High 10 (only 8-bit 4:2:0 H.264 is supported)"},
      {avc(122), "h264", "H.264 High 4:2:2", "H.264 High 4:2:2 (only 8-bit 4:2:0 H.264 is supported)"},
      {avc(244), "h264", "H.264 High 4:4:4", "H.264 High 4:4:4 (only 8-bit 4:2:0 H.264 is supported)"},
      {avc(118), "h264", "H.264 ?", ""},
      {cd::ProRes{FourCc("apco")}, "prores", "Apple ProRes 422 Proxy", ""},
      {cd::ProRes{FourCc("apcs")}, "prores", "Apple ProRes 422 LT", ""},
      {cd::ProRes{FourCc("apcn")}, "prores", "Apple ProRes 422", ""},
      {cd::ProRes{FourCc("ap4h")}, "prores", "Apple ProRes 4444", ""},
      {cd::ProRes{FourCc("ap4x")}, "prores", "Apple ProRes 4444 XQ", ""},
      {cd::ProRes{FourCc("apcx")}, "prores", "Apple ProRes ", ""},
      {cd::MotionJpeg{FourCc("jpeg")}, "mjpeg", "Motion JPEG", ""},
      {cd::MotionJpeg{FourCc("mjpb")}, "mjpeg", "MJPEG", "mjpeg" + generic},
      {cd::HevcConfig{}, "hevc", "HEVC", "hevc" + generic},
      {cd::Av1Config{}, "av1", "AV1", "av1" + generic},
      {cd::VpcConfig{}, "vp9", "VP9", "vp9" + generic},
      {cd::Dnx{FourCc("AVdn")}, "dnxhd", "DNXHD", "dnxhd" + generic},
      {cd::ApvConfig{}, "apv", "APV", "apv" + generic},
      {cd::AacConfig{}, "aac", "AAC", "aac" + generic},
      {cd::MpegAudio{}, "mp3", "MP3", "mp3" + generic},
      {cd::PcmConfig{}, "pcm", "PCM", "pcm" + generic},
      {cd::Alac{}, "alac", "ALAC", "alac" + generic},
      {cd::OpusConfig{}, "opus", "OPUS", "opus" + generic},
      {cd::FlacConfig{}, "flac", "FLAC", "flac" + generic},
      {cd::Ac3{}, "ac3", "AC3", "ac3" + generic},
      {cd::Eac3{}, "eac3", "EAC3", "eac3" + generic},
      {cd::Timecode{}, "timecode", "TIMECODE", "timecode" + generic},
      {cd::Unknown{}, "unknown", "UNKNOWN", "unknown" + generic},
  };
  for (const Case& c : cases) {
    const cd::SampleEntry e = entry(c.config);
    const mv::CodecNaming n = mv::name_codec(&e);
    EXPECT_EQ(n.codec, c.codec) << c.detail;
    EXPECT_EQ(n.detail, c.detail);
    // get_if gives null when the decoding is something other than a refusal, which is compared as
    // an empty message.
    const auto* refused = std::get_if<mv::codec::Unsupported>(&n.decoding);
    EXPECT_EQ(refused ? refused->message : "", c.refusal) << c.detail;
  }
  // A track without any sample description is passed as a null pointer and gets its own message.
  const mv::CodecNaming none = mv::name_codec(nullptr);
  EXPECT_EQ(std::get<mv::codec::Unsupported>(none.decoding).message, "the video track has no sample description");
}

TEST(FrameAccess, MotionJpegEqualsDjpeg) {
  made_movies::require_tool("djpeg");
  mv::Movie movie = open_movie(made_movies::mjpeg_mov());
  for (std::uint64_t n = 0; n < movie.info().frame_count; ++n) {
    auto frame = movie.frame(n);
    ASSERT_TRUE(frame) << frame.error().to_string();
    // order() turns the picture number into its sample, whose stored bytes are a complete JPEG
    // that djpeg can read by itself.
    const auto sample = movie.read(movie.order()[n]);
    ASSERT_TRUE(sample);
    const std::filesystem::path jpg = std::filesystem::path(DAVUD_TEST_TMP) / (std::string("f") += std::to_string(n) + ".jpg");
    FILE* f = std::fopen(jpg.c_str(), "wb");
    std::fwrite(sample->data(), 1, sample->size(), f);
    std::fclose(f);
    int status = 0;
    const std::string ppm = made_movies::run("djpeg -ppm '" + jpg.string() + "'", &status);
    ASSERT_EQ(status, 0);
    // P6 header: magic, width, height, maxval, each followed by white space.
    std::size_t at = 0;
    for (int field = 0; field < 4; ++field) {
      // Moves to the byte after the separator; after the fourth field that is the first pixel
      // byte.
      at = ppm.find_first_of(" \n", at) + 1;
    }
    const std::string rgb = ppm.substr(at);
    ASSERT_EQ(rgb.size(), std::size_t{(*frame)->width} * (*frame)->height * 3);
    std::size_t differing = 0;
    for (std::size_t i = 0; i < rgb.size() / 3; ++i) {
      // Steps three bytes in djpeg's output and four in the frame, leaving out alpha. The cast
      // keeps bytes above 127 from comparing as negative numbers.
      for (int c = 0; c < 3; ++c) differing += static_cast<std::uint8_t>(rgb[i * 3 + c]) != (*frame)->rgba[i * 4 + c];
    }
    EXPECT_EQ(differing, 0u) << "picture " << n;
    EXPECT_EQ((*frame)->index, n);
    EXPECT_DOUBLE_EQ((*frame)->time, movie.times()[n]);
  }
  // One decode for each picture so far. The repeated request for picture 0 below must leave this
  // count as it is.
  EXPECT_EQ(movie.decoded(), movie.info().frame_count + 0);
  ASSERT_TRUE(movie.frame(0));
  EXPECT_EQ(movie.decoded(), movie.info().frame_count);  // the cache answered
}

TEST(FrameAccess, RunningH264DecoderFeedsEachSampleOnce) {
  mv::Movie movie = open_movie(made_movies::bframes_mp4());  // 10 pictures, sync samples 0 and 5
  auto script = script_movie(movie);
  for (std::uint64_t n = 0; n < 10; ++n) {
    auto frame = movie.frame(n);
    ASSERT_TRUE(frame) << frame.error().to_string();
    EXPECT_EQ(marker(**frame), n);
  }
  // Pictures come out later than their samples go in, so the decoder has to keep its state between
  // requests. Starting again for a picture would push the count above 10.
  EXPECT_EQ(script->fed.size(), 10u);
  EXPECT_EQ(script->decoders, 1);
}

TEST(FrameAccess, JumpsRestartAtTheSyncSample) {
  mv::Movie movie = open_movie(made_movies::bframes_mp4());
  auto script = script_movie(movie);
  // With room for one picture, picture 0 and its neighbours cannot stay cached, so the backward
  // jump at the end really has to decode again.
  movie.set_cache_frames(1);
  ASSERT_TRUE(movie.frame(0));
  ASSERT_EQ(script->decoders, 1);
  // A later group of pictures: a new decoder starting at its sync sample.
  auto later = movie.frame(8);
  ASSERT_TRUE(later);
  EXPECT_EQ(marker(**later), 8u);
  EXPECT_EQ(script->decoders, 2);
  // The log holds display places while 5 is a sample number, so positions() translates before the
  // comparison.
  EXPECT_EQ(script->fed[script->starts.back()], movie.positions()[5]);
  // An earlier picture no longer retained: start over at sample 0.
  auto earlier = movie.frame(1);
  ASSERT_TRUE(earlier);
  EXPECT_EQ(marker(**earlier), 1u);
  EXPECT_EQ(script->decoders, 3);
  EXPECT_EQ(script->fed[script->starts.back()], movie.positions()[0]);
}

TEST(FrameAccess, FailingSampleDoesNotStopDecoding) {
  mv::Movie movie = open_movie(made_movies::bframes_mp4());
  auto script = script_movie(movie);
  // Refuses the id of picture 3, so the request for it fails with the decoder's own message, while
  // picture 4 after it still has to arrive.
  script->fail = {3};
  auto missing = movie.frame(3);
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error().to_string(), "could not decode the picture: scripted failure at 3");
  auto after = movie.frame(4);
  ASSERT_TRUE(after) << after.error().to_string();
  EXPECT_EQ(marker(**after), 4u);

  mv::Movie plain = open_movie(made_movies::bframes_mp4());
  auto stand_in = plain.frame(0);  // the program's decoder until one is built in
  // Both outcomes are accepted here: a picture, or an error of the Decode kind.
  if (!stand_in) {
    EXPECT_EQ(stand_in.error().kind, davud_video::VideoErrorKind::Decode);
  }
}

TEST(FrameAccess, PositionsTimesAndCaches) {
  mv::Movie movie = open_movie(made_movies::bframes_mp4());
  script_movie(movie);
  const double rate = movie.info().frame_rate;
  for (std::uint64_t k = 0; k < movie.info().frame_count; ++k) {
    EXPECT_EQ(movie.frame_index_at(k / rate), k);
    // A time computed by division may land one step below the true start of a picture, and it
    // still has to select picture k and not k - 1. For k = 0 nextafter stays at 0.
    EXPECT_EQ(movie.frame_index_at(std::nextafter(k / rate, 0.0)), k);
  }
  // The duration itself is already outside: the last picture ends just before it. NaN has to be
  // refused as well, though it compares false with every bound.
  for (double t : {-1.0, std::nan(""), movie.info().duration, static_cast<double>(INFINITY)}) {
    auto f = movie.frame_at(t);
    ASSERT_FALSE(f);
    EXPECT_EQ(f.error().to_string(), "no picture at that time");
  }
  EXPECT_EQ(movie.frame(movie.info().frame_count).error().to_string(), "no picture at that time");
  // Negative zero equals zero, so it is a valid time, unlike -1.
  EXPECT_EQ(movie.frame_index_at(-0.0), 0u);
  struct Cap {
    std::uint64_t asked, got;
  };
  // Requests are held between 1 and 512 pictures; 7 lies within and is kept.
  for (const Cap c : {Cap{0, 1}, Cap{1000, 512}, Cap{7, 7}}) {
    movie.set_cache_frames(c.asked);
    EXPECT_EQ(movie.cache_frames(), c.got);
  }
}

// With a cache of one picture, each picture lets the one before go, and the
// next whole picture is converted into the pixels of a picture nobody holds
// any more: the pictures are those of a movie that lets none go, and a
// picture still held keeps its pixels. H.264 converts on the calling thread,
// ProRes in parallel.
TEST(FrameAccess, PicturesTheCacheLetsGoAreReusedOnlyWhenNobodyHoldsThem) {
  for (const auto& path : {made_movies::bframes_mp4(), made_movies::prores_mov()}) {
    mv::Movie plain = open_movie(path);
    const std::uint64_t count = std::min<std::uint64_t>(plain.info().frame_count, 8);
    // Room for all the compared pictures, so this movie never has to give up one and reuse its
    // pixels.
    plain.set_cache_frames(count);
    std::vector<Buf> expect;
    // Copies the pixels out, so the expected values cannot change with anything the movies do
    // later.
    for (std::uint64_t n = 0; n < count; ++n) expect.push_back((*plain.frame(n))->rgba);
    mv::Movie movie = open_movie(path);
    movie.set_cache_frames(1);
    // Stays alive through the loop. If its pixels were reused for a later picture, the comparison
    // after the loop would fail.
    const auto held = movie.frame(0);
    ASSERT_TRUE(held);
    for (std::uint64_t n = 1; n < count; ++n) {
      const auto f = movie.frame(n);
      ASSERT_TRUE(f);
      EXPECT_TRUE((*f)->rgba == expect[n]) << path << " picture " << n;
    }
    EXPECT_TRUE((*held)->rgba == expect[0]) << path;
    // Fitted pictures of the whole size are cached as well.
    const auto fitted = movie.frame_fitted(0, 10000, 10000);
    ASSERT_TRUE(fitted);
    EXPECT_TRUE((*fitted)->rgba == expect[0]) << path;
  }
}

TEST(FrameAccess, Thumbnails) {
  mv::Movie movie = open_movie(made_movies::bframes_mp4());  // 64 × 48 with pixel aspect 4/3
  auto script = script_movie(movie);
  auto a = movie.thumbnail_at(0.25, 24);  // picture 6, in the group that starts at 5
  auto b = movie.thumbnail_at(0.33, 24);
  ASSERT_TRUE(a && b) << (a ? "" : a.error().to_string());
  // Compares addresses, not pixels: both times fall in the group that starts at picture 5, and the
  // second request has to return the very same object.
  EXPECT_EQ(a->get(), b->get());
  EXPECT_EQ(marker(**a), 5u);
  // A height of 24 gives a box 24 * 64 / 48 * 4 / 3 = 42.7, so 43 wide. Fitting 64 x 48 into 43 x
  // 24 is limited by the height: half size, 32 x 24.
  EXPECT_EQ((*a)->width, 32u);  // box 43 × 24; the picture keeps its own proportions
  EXPECT_EQ((*a)->height, 24u);
  struct Case {
    std::uint32_t asked, height;
  };
  // A height of 2 is raised to 4. A height of 2000 is lowered to 1080, which still exceeds the
  // picture, so its own 48 remains.
  for (const Case c : {Case{2, 4}, Case{2000, 48}}) {  // clamped to 4–1080, never enlarged
    auto t = movie.thumbnail_at(0.0, c.asked);
    ASSERT_TRUE(t);
    EXPECT_EQ((*t)->height, c.height);
  }
}

// A picture converted straight into a box has the pixels of the whole
// picture fitted into it, for each codec, before and after the whole picture
// is cached.
TEST(Fitting, FittedFramesAreWholeFramesFitted) {
  struct Box {
    std::uint32_t w, h;
  };
  // Boxes limited by the width, one of exactly the H.264 picture's size, one larger than the
  // picture, and one of a single pixel.
  const std::vector<Box> boxes = {{30, 30}, {17, 50}, {64, 48}, {1000, 1000}, {1, 1}};
  for (const auto& path : {made_movies::bframes_mp4(), made_movies::prores_mov(), made_movies::mjpeg_mov()}) {
    SCOPED_TRACE(path.filename().string());
    mv::Movie whole = open_movie(path);
    // A separate movie, so that the whole pictures decoded for the comparison do not end up in the
    // cache under test.
    mv::Movie fitted = open_movie(path);
    const std::uint64_t count = whole.info().frame_count;
    ASSERT_GT(count, 1u);
    // The first pass asks for small boxes before the whole picture; the second fetches the whole
    // picture first, so the fitted ones can come from the cache. Both have to give the same bytes.
    for (const bool cached_first : {false, true}) {
      for (std::uint64_t n = 0; n < count; ++n) {
        auto full = whole.frame(n);
        ASSERT_TRUE(full) << full.error().to_string();
        if (cached_first) {
          ASSERT_TRUE(fitted.frame(n));
        }
        for (const Box b : boxes) {
          // The reference: the whole picture is converted first and then fitted in a separate
          // step.
          const mv::Frame expect = mv::Frame::fit(**full, b.w, b.h);
          auto got = fitted.frame_fitted(n, b.w, b.h);
          ASSERT_TRUE(got) << got.error().to_string();
          EXPECT_EQ((*got)->width, expect.width);
          EXPECT_EQ((*got)->height, expect.height);
          EXPECT_EQ((*got)->index, n);
          EXPECT_EQ((*got)->time, expect.time);
          EXPECT_TRUE((*got)->rgba == expect.rgba) << "picture " << n << " into " << b.w << " x " << b.h;
        }
      }
    }
    // count is one past the last picture, so the request is refused even though the box is valid.
    EXPECT_FALSE(fitted.frame_fitted(count, 10, 10));
  }
}

TEST(Fitting, FitSizeAndFrameFit) {
  struct Case {
    std::uint32_t w, h, bw, bh, ew, eh;
  };
  // 4096 x 1716 in 1920 x 1080 is limited by the width: 1716 * 1920 / 4096 = 804.4, so 804. 1440 x
  // 1080 in 160 x 90 is limited by the height: 1440 * 90 / 1080 = 120. A side never falls below 1,
  // as 10000 x 1 shows, and a size with a zero gives 1 x 1.
  const Case cases[] = {
      {1920, 1080, 1280, 1280, 1280, 720}, {1920, 1080, 3840, 2160, 1920, 1080}, {0, 1080, 100, 100, 1, 1},
      {3840, 2160, 1920, 1080, 1920, 1080}, {1280, 720, 1920, 1080, 1280, 720},   {4096, 1716, 1920, 1080, 1920, 804},
      {1920, 1080, 160, 90, 160, 90},       {1440, 1080, 160, 90, 120, 90},       {10000, 1, 10, 10, 10, 1},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(mv::fit_size(c.w, c.h, c.bw, c.bh), (std::pair<std::uint32_t, std::uint32_t>{c.ew, c.eh}))
        << c.w << "x" << c.h << " in " << c.bw << "x" << c.bh;
  }
  mv::Frame big;
  big.width = 4;
  big.height = 2;
  big.rgba.assign(4 * 2 * 4, 200);
  big.index = 7;
  big.time = 1.5;
  // The box is larger than the picture, so the pixels come back unchanged.
  const mv::Frame same = mv::Frame::fit(big, 10, 10);
  EXPECT_EQ(same.rgba, big.rgba);
  // The width limits: 4 x 2 becomes 2 x 1, not 2 x 2. Index and time pass to the smaller picture.
  const mv::Frame half = mv::Frame::fit(big, 2, 2);
  EXPECT_EQ(half.width, 2u);
  EXPECT_EQ(half.height, 1u);
  EXPECT_EQ(half.index, 7u);
  EXPECT_EQ(half.time, 1.5);
}

// A ProRes sample whose frame header disagrees with the track's size is
// refused with both sizes, before anything is decoded.
TEST(FrameAccess, ProResFrameSizeMustMatchTheTrack) {
  Buf bytes = made_movies::read_file(made_movies::prores_mov());
  const Buf code{'a', 'p', 'c', 'h'};
  // Finds the type code of the ProRes sample entry, whose fixed fields follow it.
  const auto at = std::search(bytes.begin(), bytes.end(), code.begin(), code.end());
  ASSERT_NE(at, bytes.end());
  // Skips the four letters, then 24 bytes of the entry: 8 that all sample entries share and 16 of
  // the video fields that stand before the width.
  const std::size_t width_at = static_cast<std::size_t>(at - bytes.begin()) + 4 + 24;
  // Reads the big-endian width before changing it, so the test stops if the code was found
  // somewhere other than in the sample entry.
  ASSERT_EQ((bytes[width_at] << 8) | bytes[width_at + 1], 64);
  bytes[width_at + 1] = 66;  // the entry now says 66 × 48
  // Opening succeeds and reports the changed width, because the mismatch shows when a sample is
  // compared with the track. The sample's own frame header still says 64 x 48.
  auto movie = mv::Movie::open_source(std::make_shared<const davud_media::source::MemorySource>(bytes));
  ASSERT_TRUE(movie) << movie.error().to_string();
  EXPECT_EQ(movie->info().width, 66u);
  auto frame = movie->frame(0);
  ASSERT_FALSE(frame);
  EXPECT_EQ(frame.error().to_string(), "could not decode the picture: 64x48 frame in a 66x48 track");
}
