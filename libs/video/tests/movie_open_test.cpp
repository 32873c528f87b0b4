// Opening movies built box by box: the track chosen, the measured rate,
// duration and size, and the refusals.

#include <gtest/gtest.h>

#include "../../media/tests/movie_builder.h"
#include <cstdlib>
#include <fstream>
#include <functional>
#include <iterator>

#include "davud/video/movie.h"

namespace mv = davud_video::movie;
using namespace media_test;

namespace movie_open_test_detail {

// Hands back the expected unopened, so that a test can check either the movie or the wording of
// the refusal.
std::expected<mv::Movie, davud_video::VideoError> open(const Buf& bytes) {
  return mv::Movie::open_source(std::make_shared<const davud_media::source::MemorySource>(bytes));
}

// An enabled or disabled video track whose samples last 40 ticks each. At 1000 ticks a second,
// which the expected values below imply, that is 25 pictures a second.
TrackSpec video(std::uint32_t id, std::uint32_t samples, bool enabled = true) {
  TrackSpec t;
  t.id = id;
  t.samples = samples;
  t.enabled = enabled;
  t.stts = {{samples, 40}};
  return t;
}

}  // namespace movie_open_test_detail
using namespace movie_open_test_detail;

TEST(MovieOpen, ChoosesTheTrack) {
  TrackSpec sound = video(9, 4);
  sound.handler = "soun";
  sound.code = "sowt";
  sound.entry = audio_entry(0, 2, 16, 48000);
  // A sound track without samples. The time table is cleared too, so that it does not announce
  // samples the track lacks.
  TrackSpec silent = sound;
  silent.samples = 0;
  silent.stts.clear();
  struct Case {
    const char* name;
    std::vector<TrackSpec> tracks;
    // The zero-based place of the track in the file, not its id: in the first case the chosen
    // track has id 2 and place 1.
    std::uint64_t chosen;
    bool has_audio;
  };
  // An enabled track with samples wins over an earlier disabled one; with disabled tracks alone,
  // the first that has samples is taken. Tracks without samples count neither as video nor as
  // sound, but they still take up a place, which is why the third case expects 2.
  const Case cases[] = {
      {"enabled after disabled", {video(1, 3, false), video(2, 5)}, 1, false},
      {"only disabled", {video(1, 0, false), video(2, 3, false), video(3, 4, false)}, 1, false},
      {"empty video skipped", {video(1, 0), silent, video(2, 2)}, 2, false},
      {"sound with samples", {sound, video(2, 2)}, 1, true},
  };
  for (const Case& c : cases) {
    auto movie = open(movie_file(c.tracks));
    ASSERT_TRUE(movie) << c.name << ": " << movie.error().to_string();
    EXPECT_EQ(movie->track(), c.chosen) << c.name;
    EXPECT_EQ(movie->info().has_audio, c.has_audio) << c.name;
  }
  struct Refusal {
    const char* name;
    Buf bytes;
    std::string error;
  };
  // The sound track in the first refusal has samples, which does not make up for the empty video
  // track.
  const Refusal refusals[] = {
      {"only an empty video track", movie_file({video(1, 0), sound}), "the movie has no video track"},
      {"not a movie", Buf(100, 0), "not a readable movie: no moov box found"},
  };
  for (const Refusal& r : refusals) EXPECT_EQ(open(r.bytes).error().to_string(), r.error) << r.name;
}

TEST(MovieOpen, RatesDurationsAndOrder) {
  struct Case {
    const char* name;
    TrackSpec track;
    double rate;
    double duration;
  };
  // Two samples last 1001 ticks and two last 1000, so neither duration is more common. The shorter
  // gives 30000 / 1000 = 30 pictures a second, while the length still adds up all four: 4002
  // ticks.
  TrackSpec tie = video(1, 4);
  tie.timescale = 30000;
  tie.stts = {{2, 1001}, {2, 1000}};
  // With one tick a second, three samples of 2 ticks last 6 s at half a picture a second.
  TrackSpec zero_ts = video(1, 3);
  zero_ts.timescale = 0;
  zero_ts.stts = {{3, 2}};
  // All samples decode at tick 0, and the composition offset alone moves the last one to tick
  // 2000, or 2 s. The rate then comes from the count: 10 pictures / 2 s = 5.
  TrackSpec still = video(1, 10);
  still.stts = {{10, 0}};
  still.ctts = {{9, 0}, {1, 2000}};
  // Without offsets there is no time span to divide by, so rate and duration are both expected to
  // be 0.
  TrackSpec flat = video(1, 10);
  flat.stts = {{10, 0}};
  TrackSpec late = video(1, 4);  // the edit starts 60 ticks into the media: the first picture at -0.06 s
  Buf elst;
  // One edit follows: its length of 1000, its start in the media at tick 60, and a playing speed
  // of 1.0 in 16.16 fixed point. Version 0 of the box stores length and start in 32 bits, so the
  // order and width of these words matter.
  put_u32(elst, 1);
  for (std::uint32_t w : {1000u, 60u, 0x10000u}) put_u32(elst, w);
  late.extra = box("edts", full_box("elst", 0, 0, elst));
  const Case cases[] = {
      {"tie goes to the shorter duration", tie, 30.0, 4002.0 / 30000},
      {"timescale 0 counts as 1", zero_ts, 0.5, 6.0},
      {"all durations 0 over 2 s", still, 5.0, 2.0},
      {"all durations 0 and no time", flat, 0.0, 0.0},
      {"negative edit offset", late, 25.0, 0.1 + 0.06},  // last end 0.1 s, earliest start -0.06 s
  };
  for (const Case& c : cases) {
    auto movie = open(movie_file({c.track}));
    ASSERT_TRUE(movie) << c.name << ": " << movie.error().to_string();
    EXPECT_DOUBLE_EQ(movie->info().frame_rate, c.rate) << c.name;
    EXPECT_NEAR(movie->info().duration, c.duration, 1e-12) << c.name;
  }
  TrackSpec repeats = video(1, 4);
  // Samples 0 and 2 share time 80 and keep their sample order, so picture 0 is sample 1 and
  // picture 1 is sample 0. order() leads from picture to sample and positions() back; swapping two
  // neighbours is its own inverse, hence the equal lists.
  repeats.ctts = {{1, 80}, {2, 0}, {1, 0}};  // cts 80, 40, 80, 120
  auto movie = open(movie_file({repeats}));
  ASSERT_TRUE(movie);
  EXPECT_EQ(movie->order(), (std::vector<std::uint64_t>{1, 0, 2, 3}));
  EXPECT_EQ(movie->positions(), (std::vector<std::uint64_t>{1, 0, 2, 3}));
}

TEST(MovieOpen, PictureSizeAspectAndLimits) {
  // The track header says 320 x 240, unlike any entry size below, so the reported size shows which
  // of the two was used.
  const auto with_entry = [](Buf entry, std::string code = "jpeg") {
    TrackSpec t = video(1, 2);
    t.entry = std::move(entry);
    t.code = std::move(code);
    t.tkhd_width = 320;
    t.tkhd_height = 240;
    return t;
  };
  struct Case {
    const char* name;
    TrackSpec track;
    std::uint32_t width, height;
    double aspect;
    std::string error;
  };
  // An entry width of 0 discards the entry's height as well: the result is 320 x 240, not 320 x
  // 48. A pasp of 4 to 3 gives 4 / 3, and one with a zero falls back to square pixels. The limit
  // is met exactly at 8192 x 8192 and passed by one column more.
  const Case cases[] = {
      {"entry size", with_entry(video_entry(64, 48)), 64, 48, 1.0, ""},
      {"entry width 0 takes the header's", with_entry(video_entry(0, 48)), 320, 240, 1.0, ""},
      {"pasp", with_entry(video_entry(64, 48, box("pasp", Buf{0, 0, 0, 4, 0, 0, 0, 3}))), 64, 48, 4.0 / 3, ""},
      {"pasp with a zero", with_entry(video_entry(64, 48, box("pasp", Buf{0, 0, 0, 4, 0, 0, 0, 0}))), 64, 48, 1.0, ""},
      {"8192 square", with_entry(video_entry(8192, 8192)), 8192, 8192, 1.0, ""},
      {"8193 x 8192", with_entry(video_entry(8193, 8192)), 0, 0, 0, "unsupported: 8193x8192 is larger than DAVUD decodes"},
  };
  for (const Case& c : cases) {
    auto movie = open(movie_file({c.track}));
    if (!c.error.empty()) {
      ASSERT_FALSE(movie) << c.name;
      EXPECT_EQ(movie.error().to_string(), c.error);
      continue;
    }
    ASSERT_TRUE(movie) << c.name << ": " << movie.error().to_string();
    EXPECT_EQ(movie->info().width, c.width) << c.name;
    EXPECT_EQ(movie->info().height, c.height) << c.name;
    EXPECT_DOUBLE_EQ(movie->info().pixel_aspect, c.aspect) << c.name;
  }
  // An unsupported profile does not stop the movie from opening: its information stays readable,
  // and the refusal comes when a picture is asked for.
  auto high444 = open(movie_file({with_entry(video_entry(64, 48, box("avcC", avcc_record(244, {{0x67}}, {{0x68}}))), "avc1")}));
  ASSERT_TRUE(high444);
  EXPECT_FALSE(high444->info().decodable);
  EXPECT_EQ(high444->info().codec, "h264");
  EXPECT_EQ(high444->info().codec_detail, "H.264 High 4:4:4");
  EXPECT_EQ(high444->frame(0).error().to_string(),
            "unsupported: H.264 High 4:4:4 (only 8-bit 4:2:0 H.264 is supported)");
}

namespace movie_open_test_detail {

Buf read_bytes(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>()};
}

// The offset of the avcC box (its size field) in an MP4 file.
std::size_t avcc_box(const Buf& file) {
  // Starts at 4 so that the size field before the letters lies inside the file. The result 0
  // stands for not found, which the caller checks before it changes bytes by this offset; an empty
  // file gives 0 too.
  for (std::size_t i = 4; i + 4 <= file.size(); ++i) {
    if (file[i] == 'a' && file[i + 1] == 'v' && file[i + 2] == 'c' && file[i + 3] == 'C') return i - 4;
  }
  return 0;
}

}  // namespace movie_open_test_detail

// An H.264 track whose configuration record is damaged opens as H.264 that
// cannot be decoded, and says what is wrong with the record in the H.264
// decoder's own words, not as an unknown kind of picture.
TEST(MovieOpen, DamagedAvcConfigurationIsNamed) {
  const std::string path = std::string(DAVUD_TEST_TMP) + "/avc.mp4";
  ASSERT_EQ(std::system(("ffmpeg -nostdin -y -loglevel error -f lavfi -i testsrc2=size=64x48:rate=25 -frames:v 3 "
                         "-pix_fmt yuv420p -c:v libx264 '" + path + "'")
                            .c_str()),
            0)
      << "ffmpeg with libx264 is needed";
  const Buf intact = read_bytes(path);
  const std::size_t box = avcc_box(intact);
  ASSERT_GT(box, 0u);
  // The record starts after the four-byte size and the four-byte type of the box.
  const std::size_t body = box + 8;
  struct Case {
    const char* name;
    std::function<void(Buf&)> damage;
    std::string message;     // empty: decodable
    std::string open_error;  // the sample table itself cannot be read
  };
  // Sizes are big-endian, so 0x7F in the third byte announces at least 32512 bytes, more than the
  // sample entry holds, while a last byte of 4 is less than the 8 bytes of the box header.
  // Changing the first letter of the type hides the box. In the record, the low five bits of byte
  // 5 count the parameter sets, so 0xFF announces 31.
  const Case cases[] = {
      {"intact", [](Buf&) {}, "", ""},
      {"box larger than its sample entry", [&](Buf& b) { b[box + 2] = 0x7F; }, "invalid bitstream: avcC truncated", ""},
      {"box shorter than its header", [&](Buf& b) { b[box + 2] = 0, b[box + 3] = 4; }, "invalid bitstream: avcC truncated", ""},
      {"no avcC box", [&](Buf& b) { b[box + 4] = 'x'; }, "invalid bitstream: avcC too short", ""},
      // A record that its box holds whole but that runs past its own end
      // fails the sample description, and opening names it.
      {"31 parameter sets announced", [&](Buf& b) { b[body + 5] = 0xFF; }, "",
       "not a readable movie: truncated data while reading avcC"},
  };
  for (const Case& c : cases) {
    Buf damaged = intact;
    c.damage(damaged);
    auto movie = open(damaged);
    if (!c.open_error.empty()) {
      ASSERT_FALSE(movie) << c.name;
      EXPECT_EQ(movie.error().to_string(), c.open_error) << c.name;
      continue;
    }
    ASSERT_TRUE(movie) << c.name << ": " << movie.error().to_string();
    EXPECT_EQ(movie->info().codec, "h264") << c.name;
    // The information has to agree with what frame(0) does below: decodable exactly when no
    // message is expected.
    EXPECT_EQ(movie->info().decodable, c.message.empty()) << c.name;
    auto frame = movie->frame(0);
    if (c.message.empty()) {
      EXPECT_TRUE(frame) << c.name << ": " << frame.error().to_string();
    } else {
      ASSERT_FALSE(frame) << c.name;
      EXPECT_EQ(frame.error().to_string(), "unsupported: " + c.message) << c.name;
    }
  }
}
